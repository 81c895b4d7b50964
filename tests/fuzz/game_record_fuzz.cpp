// Any bytes as a game record file: the index, the PGN writer and the position-file writer must neither crash
// nor read past a record, and a damaged move must not disturb the position.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "FuzzSupport.h"
#include "games/GameRecord.h"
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
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    std::istringstream file(bytes);
    GameIndex index;
    index.Load(file);
  } catch (const GameFileError&) {
  }
  std::istringstream file(bytes);
  std::ostringstream pgn, positions;
  try {
    while (ReadGameRecord(record, file)) {
      WritePgnGame(record, pgn);
      try {
        WriteDbGame(record, positions, 0);
      } catch (const GameFileError&) {
      }
      if (PositionKey != start || HistoryTop != HistoryStack) __builtin_trap();
    }
  } catch (const GameFileError&) {
  }
  if (PositionKey != start || HistoryTop != HistoryStack) __builtin_trap();
  return 0;
}
