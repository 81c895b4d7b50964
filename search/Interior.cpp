#include "movegen/Generate.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "search/SearchInternal.h"

namespace zelkor {

namespace {

// Children of a node at this ply or deeper go straight to the quiescence search, which keeps the line
// inside the frame array.
constexpr int LastInteriorParentPly = 127;

// The null move: the opponent moves twice; a score still at beta lets the node fail high at once. A node
// without a list lends the child an empty one so that the child's list starts where this one will.
int NullMoveScore(PlyFrame& frame, int depth, int ply, int beta, int reduction) {
  const bool hadList = frame.MoveListEnd != nullptr;
  if (!hadList) frame.MoveListEnd = ListStart(frame);
  MakeNullMove(frame);
  (&frame + 1)->MoveListEnd = nullptr;
  const int score = depth > reduction + 1 ? -Search(depth - reduction - 1, ply + 1, -beta, 1 - beta, false)
                                          : -Quiescence(0, ply + 1, -beta, 1 - beta);
  UnmakeNullMove(frame);
  if (!hadList) frame.MoveListEnd = nullptr;
  return score;
}

}  // namespace

int Search(int depth, int ply, int alpha, int beta, bool nullAllowed) {
  PlyFrame& frame = RootFrame()[ply];
  const Colour side = SideToMove;
  int score = 0;
  ClearLine(ply);
  if (ProbeNode(frame, ply, depth, alpha, beta, score, NoScoreLimit, true)) {
    if (score > alpha && score < beta) SetTableLine(ply, frame.TableMove);
    return score;
  }

  ComputeCheckers(frame);
  const bool inCheck = frame.Checkers != 0;

  if (nullAllowed && !inCheck) {
    if (const int reduction = NullMoveReduction(depth, PieceMaterial[side]); reduction != 0) {
      score = NullMoveScore(frame, depth, ply, beta, reduction);
      if (StopHonoured()) return NoScore;
      if (score >= beta) return score;
    }
  }

  // Internal iterative deepening fills the frame's list with searched scores and finds a table move.
  if (frame.TableDepth < depth - 2) {
    Search(depth - 2, ply, alpha, beta, nullAllowed);
    if (TableEntry entry; ReadTable(side, PositionKey, entry)) frame.TableMove = entry.move();
  }

  // A second check against the same side on one path extends by one ply.
  int extension = 0;
  if (inCheck) extension = ThreadSearch.checkCount[side]++ > 0 ? 1 : 0;
  const int checkStep = inCheck ? 1 : 0;

  MoveEntry* const first = ListStart(frame);
  if (frame.MoveListEnd == nullptr) {
    frame.MoveListEnd = inCheck ? GenerateEvasions[side](first, frame) : GenerateAllMoves[side](first);
  }
  SavePositionSnapshot(frame);
  RescoreTableAndKillers(first, frame.MoveListEnd, frame);

  PlyFrame& child = *(&frame + 1);
  const int childDepth = depth + extension - 1;
  const bool toQuiescence = depth + extension <= 1 || ply >= LastInteriorParentPly;
  // The children of the last interior ply are many and cheap, so all their buckets are fetched at once;
  // deeper children each get theirs as they are picked.
  if (toQuiescence) PrefetchChildren(first, frame.MoveListEnd);
  int best = NoScore;
  Move bestMove = 0;
  uint32_t bound = BoundUpper;
  bool historyMode = false;
  ClearLine(ply);  // the internal iterative deepening may have left one
  for (frame.MoveCursor = first; frame.MoveCursor < frame.MoveListEnd; ++frame.MoveCursor) {
    PickNextMove(frame, historyMode);
    const Move move = frame.MoveCursor->Move;
    if (!toQuiescence) PrefetchBucket(Opponent(side), ProbableKeyAfter(move));
    CountNode();
    MakeMove(move, frame);
    ClearLine(ply + 1);
    if (KingAttacked(move, side)) {
      score = NoScore;
    } else if (DrawResult(1) != 0) {
      score = 0;
    } else {
      child.MoveListEnd = nullptr;
      if (toQuiescence) {
        score = -Quiescence(0, ply + 1, -beta, -alpha);
      } else if (bound == BoundUpper) {
        score = -Search(childDepth, ply + 1, -beta, -alpha, true);
      } else {
        score = -Search(childDepth, ply + 1, -alpha - 1, -alpha, true);
        if (score > alpha && score < beta) score = -Search(childDepth, ply + 1, -beta, -alpha, true);
      }
    }
    UnmakeMove(move, frame);
    if (StopHonoured()) {
      ThreadSearch.checkCount[side] -= checkStep;
      return best;
    }
    frame.MoveCursor->Score = static_cast<int16_t>(score);
    if (score > best) {
      if (score > alpha) {
        if (score >= beta) {
          ThreadSearch.checkCount[side] -= checkStep;
          RecordCutoff(frame, side, move, depth);
          StoreResult(ply, move, depth, BoundLower, score);
          return score;
        }
        alpha = score;
        bound = BoundExact;
        ExtendLine(ply, move);
      }
      best = score;
      bestMove = move;
    }
  }
  ThreadSearch.checkCount[side] -= checkStep;

  if (best == NoScore) {
    if (inCheck) {
      best = ply - MateScore;
      StoreResult(ply, ResultMated, depth, BoundExact, best);
      return best;
    }
    StoreResult(ply, ResultStalemate, depth, BoundExact, 0);
    return 0;
  }
  // No move raised alpha, which a bound from the table may have raised: the best move found still begins
  // the line, should the parent take it.
  if (LineArray[ply].length == 0) {
    LineArray[ply].moves[0] = bestMove;
    LineArray[ply].length = 1;
  }
  StoreResult(ply, bestMove, depth, bound, best);
  return best;
}

}  // namespace zelkor
