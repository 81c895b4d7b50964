// The choices a front end passes on to the next search beyond its limits: the root moves it may play, the
// number of lines it reports and the number of threads that search. Main thread; StartSearch hands them on.
#include <algorithm>

#include "engine/Engine.h"
#include "movegen/Generate.h"
#include "movegen/MoveList.h"
#include "search/Search.h"

namespace zelkor {

namespace {

// The legal moves of the game position; returns one past the last.
Move* LegalGameMoves(Move (&legal)[MaxMoves]) {
  CheckState check;
  MoveEntry moves[MaxMoves];
  MoveEntry* end = GenerateLegalCandidates(moves, check);
  Move* out = legal;
  for (const MoveEntry* entry = moves; entry != end; ++entry) {
    if (IsLegalGameMove(entry->Move)) *out++ = entry->Move;
  }
  return out;
}

}  // namespace

void AllowAllRootMoves() { Control.excluded.count = 0; }

bool ExcludeRootMove(Move move) {
  if (!IsLegalGameMove(move)) return false;
  RootExclusions& excluded = Control.excluded;
  if (!excluded.Contains(move)) excluded.moves[excluded.count++] = move;
  return true;
}

bool IncludeRootMove(Move move) {
  if (!IsLegalGameMove(move)) return false;
  RootExclusions& excluded = Control.excluded;
  Move* end = std::remove(excluded.moves, excluded.moves + excluded.count, move);
  excluded.count = static_cast<int>(end - excluded.moves);
  return true;
}

void ExcludeAllRootMoves() {
  Move legal[MaxMoves];
  Move* end = LegalGameMoves(legal);
  RootExclusions& excluded = Control.excluded;
  excluded.count = static_cast<int>(end - legal);
  std::copy(legal, end, excluded.moves);
}

void RestrictRootMoves(const Move* allowed, int count) {
  Move legal[MaxMoves];
  Move* end = LegalGameMoves(legal);
  RootExclusions& excluded = Control.excluded;
  excluded.count = 0;
  for (const Move* move = legal; move != end; ++move) {
    if (std::find(allowed, allowed + count, *move) == allowed + count) excluded.moves[excluded.count++] = *move;
  }
}

bool EveryRootMoveExcluded() {
  if (Control.excluded.count == 0) return false;
  Move legal[MaxMoves];
  Move* end = LegalGameMoves(legal);
  return std::all_of(legal, end, [](Move move) { return Control.excluded.Contains(move); });
}

bool IsRootMoveAllowed(Move move) { return !Control.excluded.Contains(move); }

bool SetPrincipalLines(int64_t lines) {
  if (lines < 1 || lines > MostPrincipalLines) return false;
  Control.principalLines = static_cast<int>(lines);
  return true;
}

bool SetThreadCount(int64_t threads) {
  if (threads < 1 || threads > MostSearchThreads()) return false;
  Control.searchThreads = static_cast<int>(threads);
  return true;
}

}  // namespace zelkor
