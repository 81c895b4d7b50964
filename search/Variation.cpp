#include <algorithm>
#include <cstring>

#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "position/MakeMove.h"
#include "search/SearchInternal.h"

namespace zelkor {

namespace {

// The closing text of a line that ends in a result code.
const char* ClosingText(Move code) {
  switch (code) {
    case ResultRepetition:
      return "1/2 - 1/2 (repetition)";
    case ResultMated:
      return "# ";
    case ResultStalemate:
      return "1/2 - 1/2 (stalemate)";
    case NullMove:
      return "NULL";
    default:
      return "ERROR";
  }
}

// How many moves the walk may make from the current position: one frame and one key-history entry each.
int MovesWithinBounds(int depth) {
  const auto framesLeft = (FrameArray + 1 + MaxPly) - SearchControl.currentFrame;
  const auto historyLeft = (HistoryStack + HistorySize - 1) - HistoryTop;
  return static_cast<int>(std::min<std::ptrdiff_t>({depth, MaxPvMoves, framesLeft, historyLeft}));
}

}  // namespace

void ReadPrincipalVariation(char* buffer, int depth) {
  const int limit = MovesWithinBounds(depth);
  PlyFrame* const start = SearchControl.currentFrame;
  char* out = buffer;
  *out = '\0';
  Move line[MaxPvMoves];
  int made = 0;
  while (made < limit) {
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    const Move move = entry != nullptr ? entry->move() : 0;
    if (IsResultCode(move)) {
      std::strcpy(out, ClosingText(move));
      break;
    }
    // An empty entry, or a move that does not fit the position (a key collision), ends the line.
    if (move == 0 || !IsGenerated(move)) {
      std::strcpy(out, "NOE ");
      break;
    }
    out = MoveToText(out, move);
    *out++ = ' ';
    *out = '\0';
    PlyFrame& frame = *SearchControl.currentFrame;
    SavePositionSnapshot(frame);
    MakeMove(move, frame);
    line[made++] = move;
    ++SearchControl.currentFrame;
  }
  while (made > 0) {
    --SearchControl.currentFrame;
    UnmakeMove(line[--made], *SearchControl.currentFrame);
  }
  SearchControl.currentFrame = start;
}

}  // namespace zelkor
