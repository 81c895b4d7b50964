#include "movegen/Perft.h"

#include "movegen/Generate.h"
#include "movegen/MoveList.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Tables.h"

namespace zelkor {

namespace {

// What one ply of the count needs: the check state for the generator and the undo record.
struct PerftPly : CheckState, UndoRecord {};
PerftPly PerftFrames[MaxPly];

// The legal moves of the last ply, counted without making them where a cheap test decides: a king step
// needs its target unattacked, a piece pinned to its king, en passant and castling are made and tested.
// Any other candidate is legal: not in check, it exposes nothing; in check, the generator only gives
// moves that take the single checker or block its line.
uint64_t CountLegalMoves(const MoveEntry* list, const MoveEntry* end) {
  const int king = KingSquare[SideToMove];
  const Bitboard pinned = PinnedPieces();
  uint64_t legal = 0;
  for (const MoveEntry* e = list; e < end; ++e) {
    const Move move = e->Move;
    const MoveKind kind = KindOf(move);
    const int from = FromSquare(move);
    if (from == king && kind <= KindCapture) {
      legal += KingStepSafe(ToSquare(move));
    } else if (kind == KindEnPassant || kind >= KindCastleBlackShort || (pinned & SquareMask[from])) {
      legal += IsLegalMove(move);
    } else {
      ++legal;
    }
  }
  return legal;
}

uint64_t CountLeaves(int depth, PerftPly* frame, MoveEntry* list, PerftRootMove onRootMove) {
  MoveEntry* const end = GenerateLegalCandidates(list, *frame);
  if (depth == 1 && !onRootMove) return CountLegalMoves(list, end);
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
