/*
 * Keeps each thread's collected lines and root exclusions. It starts a line from a table move only
 * when that move is legal here, writes a line as text, and predicts the reply to a played move
 * from the last Think's line and the key recorded with it.
 */
#include <algorithm>

#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "position/MakeMove.h"
#include "search/SearchInternal.h"

namespace zelkor {

thread_local constinit PrincipalLine LineArray[MaxPly + 1]{};
thread_local constinit RootExclusions RootSkip{};

void SetTableLine(int ply, Move move) {
  PrincipalLine& line = LineArray[ply];
  line.length = 0;
  // Clearing first means a rejected move leaves an empty line, never a stale one.
  if (move == 0 || IsResultCode(move) || !IsGenerated(move) || !IsLegalMove(move)) return;
  line.moves[0] = move;
  line.length = 1;
}

void WriteLineText(char* buffer, const PrincipalLine& line) {
  char* out = buffer;
  *out = '\0';
  for (int i = 0; i < line.length; ++i) {
    // Each move is followed by a blank and a terminator, so an empty line gives an empty string.
    out = MoveToText(out, line.moves[i]);
    *out++ = ' ';
    *out = '\0';
  }
}

Move LineReply(Move played) {
  const PrincipalLine& line = SearchControl.line;
  // HistoryTop[-1] is read below, so at least one history entry must exist.
  if (line.length < 2 || line.moves[0] != played || HistoryTop == HistoryStack) return 0;
  const HistoryEntry& before = HistoryTop[-1];
  return before.MoveMade == played && before.Key == SearchControl.lineKey ? line.moves[1] : Move{0};
}

}  // namespace zelkor
