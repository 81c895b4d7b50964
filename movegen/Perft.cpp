#include "movegen/Perft.h"

#include "movegen/Generate.h"
#include "movegen/MoveList.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"

namespace zelkor {

namespace {

// What one ply of the count needs: the check state for the generator and the undo record.
struct PerftPly : CheckState, UndoRecord {};
PerftPly PerftFrames[MaxPly];

uint64_t CountLeaves(int depth, PerftPly* frame, MoveEntry* list, PerftRootMove onRootMove) {
  MoveEntry* const end = GenerateLegalCandidates(list, *frame);
  SavePositionSnapshot(*frame);
  uint64_t leaves = 0;
  for (const MoveEntry* e = list; e < end; ++e) {
    const Move move = e->Move;
    if (!MakeMoveIfLegal(move, *frame)) continue;
    const uint64_t below = depth > 1 ? CountLeaves(depth - 1, frame + 1, end, nullptr) : 1;
    leaves += below;
    if (onRootMove) onRootMove(move, below);
    UnmakeMove(move, *frame);
  }
  return leaves;
}

}  // namespace

uint64_t Perft(int depth, PerftRootMove onRootMove) {
  if (depth <= 0) return 1;
  return CountLeaves(depth, PerftFrames, MoveStack, onRootMove);
}

}  // namespace zelkor
