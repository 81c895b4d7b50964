/*
 * Searches captures below the main search, or every evasion when in check, until the position is
 * quiet. A table probe may end the node or narrow its window first. Out of check, the static
 * evaluation is a stand-pat floor. Each child is made and then scored by recursion, by evaluation
 * once the depth or ply limit is reached, or as a draw once little material and no pawns are left,
 * before it is unmade. Results go back into the table, and a move that fails high becomes the
 * frame's first killer.
 */
#include "eval/Evaluate.h"
#include "movegen/Generate.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "search/SearchInternal.h"

namespace zelkor {

namespace {

// The capture sequence ends here: the position after the last capture is scored by the evaluation.
constexpr int DeepestQuiescenceDepth = -8;
// Stopping the recursion at this ply keeps RootFrame()[ply + 1] inside the frame array, which
// holds MaxPly frames after the pondering frame.
constexpr int LastPly = MaxPly - 1;

// Any matching entry decides or narrows the node, whatever its depth. A book entry carries a move but no
// score of its own, so only its move is used.
bool ProbeQuiescence(PlyFrame& frame, int ply, int& alpha, int& beta, int& score) {
  TableEntry entry;
  if (!ProbeIntoFrame(frame, entry) || IsBookEntry(entry)) return false;
  score = RecordTableScore(frame, entry, ply);
  switch (entry.bound()) {
    case BoundExact:
      return true;
    case BoundLower:
      if (score >= beta) return true;
      if (score > alpha) alpha = score;
      return false;
    // An upper bound at or below alpha fails low.
    default:
      if (score <= alpha) return true;
      if (score < beta) beta = score;
      return false;
  }
}

}  // namespace

int Quiescence(int depth, int ply, int alpha, int beta) {
  PlyFrame& frame = RootFrame()[ply];
  const Colour side = SideToMove;
  int score = 0;
  if (ProbeQuiescence(frame, ply, alpha, beta, score)) return score;

  ComputeCheckers(frame);
  const bool inCheck = frame.Checkers != 0;
  MoveEntry* const first = ListStart(frame);
  int best = NoScore;
  if (inCheck) {
    // In check there is no stand-pat, so best stays NoScore and a position with no legal evasion
    // can be told apart afterwards.
    frame.MoveListEnd = GenerateEvasions[side](first, frame);
  } else {
    // Standing pat: the side to move may decline every capture.
    best = Evaluate();
    if (best > alpha) {
      if (best >= beta) return best;
      alpha = best;
    }
    frame.MoveListEnd = GenerateCaptures[side](first);
  }
  PrefetchChildren(first, frame.MoveListEnd);
  SavePositionSnapshot(frame);
  RaiseTableAndKillers(first, frame.MoveListEnd, frame);

  const bool lastCapture = depth <= DeepestQuiescenceDepth || ply >= LastPly;
  Move bestMove = 0;
  uint32_t bound = BoundUpper;
  for (frame.MoveCursor = first; frame.MoveCursor < frame.MoveListEnd; ++frame.MoveCursor) {
    PickNextMoveByScore(frame);
    const Move move = frame.MoveCursor->Move;
    MakeMove(move, frame);
    // A move that leaves its own king attacked gets NoScore, which never beats best.
    if (KingAttacked(move, side)) {
      score = NoScore;
    } else if (lastCapture) {
      score = -Evaluate();
    } else if (TotalMaterial < 4 && PawnCount[Black] + PawnCount[White] == 0) {
      score = 0;
    } else {
      score = -Quiescence(depth - 1, ply + 1, -beta, -alpha);
    }
    UnmakeMove(move, frame);
    frame.MoveCursor->Score = static_cast<int16_t>(score);
    if (score > best) {
      if (score > alpha) {
        if (score >= beta) {
          // This keeps Killer1 and Killer2 from holding the same move.
          if (move != frame.Killer1) {
            frame.Killer2 = frame.Killer1;
            frame.Killer1 = move;
          }
          // The bound is stored at depth 0 because only captures were tried.
          StoreResult(ply, move, 0, BoundLower, score);
          return score;
        }
        alpha = score;
        bound = BoundExact;
      }
      best = score;
      bestMove = move;
    }
  }

  if (inCheck) {
    if (best == NoScore) {
      // With no legal evasion the side is mated here: ply 3 gives 3 - MateScore. ScoreForTable
      // stores -MateScore, which reads back at ply 5 as 5 - MateScore.
      best = ply - MateScore;
      StoreResult(ply, ResultMated, 0, BoundExact, best);
      return best;
    }
    // Evasions cover every legal move, so they are stored one deeper than captures.
    StoreResult(ply, bestMove, 1, bound, best);
  } else if (bestMove != 0) {
    // Out of check, if no capture beat the stand-pat, nothing is stored.
    StoreResult(ply, bestMove, 0, bound, best);
  }
  return best;
}

}  // namespace zelkor
