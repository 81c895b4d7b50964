// Any bytes as a PGN file: the reader must neither crash nor overrun a buffer, and must give back the
// start position after every game, whatever it raised.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "FuzzSupport.h"
#include "games/Pgn.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "setup/NewPosition.h"

using namespace zelkor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceEngineOutput();
  InitTables();
  SetupPosition(StartPositionText, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static GameRecord record;
  const HashKey start = PositionKey;
  PgnStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
  SkipBetweenGames(stream);
  while (stream.Good()) {
    try {
      uint16_t result = ReadPgnGame(record, stream);
      if (result != 0 && (PlyCount(record.header) == 0 || PlyCount(record.header) > MaxGamePlies)) __builtin_trap();
    } catch (const GameFileError&) {
      if (PositionKey != start) __builtin_trap();
      break;
    }
    if (PositionKey != start || HistoryTop != HistoryStack) __builtin_trap();
    SkipBetweenGames(stream);
  }
  return 0;
}
