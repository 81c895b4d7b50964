// Any bytes as the text of "setboard" (a FEN record, optionally with an EPD "bm"/"am" move): the setup must
// neither crash nor read past the text, and a position it accepts must be whole and playable: every
// representation agrees, and every generated move makes and unmakes back to the same position.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "position/Consistency.h"
#include "position/MakeMove.h"
#include "position/Tables.h"
#include "setup/NewPosition.h"

using namespace zelkor;
using fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceEngineOutput();
  InitTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly as long as the input, so that any read past its end is caught.
  const std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = '\0';
  if (!SetupPosition(text.get(), false)) return 0;

  std::string problem = CheckPositionConsistency();
  Check(problem.empty(), "accepted position is inconsistent:", problem);
  Check(KingSquare[Black] < 64 && KingSquare[White] < 64, "accepted position without a king");
  char before[100];
  PositionToFen(before);
  const HashKey key = PositionKey;

  static UndoRecord undo;
  MoveEntry moves[MaxMoves];
  MoveEntry* end = GenerateAllMoves[SideToMove](moves);
  for (MoveEntry* entry = moves; entry != end; ++entry) {
    SavePositionSnapshot(undo);
    MakeMove(entry->Move, undo);
    problem = CheckPositionConsistency();
    Check(problem.empty(), "a generated move breaks the position:", problem);
    UnmakeMove(entry->Move, undo);
    char after[100];
    PositionToFen(after);
    Check(std::strcmp(before, after) == 0 && key == PositionKey, "unmake does not restore", after);
  }
  return 0;
}
