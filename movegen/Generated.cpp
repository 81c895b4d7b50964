// Whether a move is among the generated ones: the check that every reader of outside moves makes before a
// move goes on the board.
#include <algorithm>

#include "movegen/Generate.h"

namespace zelkor {

bool ListHolds(const MoveEntry* first, const MoveEntry* end, Move move) {
  return std::any_of(first, end, [move](const MoveEntry& entry) { return entry.Move == move; });
}

bool IsGenerated(Move move) {
  MoveEntry list[MaxMoves];
  const MoveEntry* end = GenerateAllMoves[SideToMove](list);
  return ListHolds(list, end, move);
}

}  // namespace zelkor
