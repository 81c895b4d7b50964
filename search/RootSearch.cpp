#include <utility>

#include "movegen/Generate.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "search/SearchInternal.h"

namespace zelkor {

namespace {

// Scores of a root entry at or beyond this never end the root search: a mate found once is confirmed.
constexpr int RootTableScoreLimit = 8000;

// Before the root's list exists, its first entry is the result only through the table: another thread may
// have stored the entry after this search began, so the entry's move, when it is one to play, becomes it.
bool TableDecidesFirstIteration(Move move, int score) {
  if (!IsResultCode(move) && (move == 0 || !IsGenerated(move) || !IsLegalMove(move))) return false;
  MoveStack[0] = MoveEntry{static_cast<int16_t>(score), move};
  return true;
}

}  // namespace

int RootSearch(int alpha, int beta) {
  PlyFrame& frame = *RootFrame();
  const Colour side = SideToMove;
  const int depth = static_cast<int>(ThreadSearch.iterationDepth);
  int score = 0;
  // The window is narrowed only while no failed aspiration window is being re-searched.
  const bool narrow = ThreadSearch.aspirationState == 0;
  // A search that leaves root moves out neither takes the root's result from the table nor stores its own:
  // both are about every move.
  const bool restricted = RootSkip.count > 0;
  ClearLine(0);
  if (restricted) {
    TableEntry entry;
    ProbeIntoFrame(frame, entry);
  } else if (ProbeNode(frame, 0, depth, alpha, beta, score, RootTableScoreLimit, narrow) &&
             (frame.MoveListEnd != nullptr || TableDecidesFirstIteration(frame.TableMove, score))) {
    if (score > alpha && score < beta) SetTableLine(0, frame.TableMove);
    return score;
  }

  MoveEntry* const first = MoveStack;
  if (frame.MoveListEnd == nullptr) {
    frame.MoveListEnd = frame.Checkers != 0 ? GenerateEvasions[side](first, frame) : GenerateAllMoves[side](first);
  }
  SavePositionSnapshot(frame);
  RescoreTableAndKillers(first, frame.MoveListEnd, frame);

  PlyFrame& child = *(&frame + 1);
  int best = NoScore;
  MoveEntry* bestEntry = nullptr;
  uint32_t bound = BoundUpper;
  bool historyMode = false;
  for (frame.MoveCursor = first; frame.MoveCursor < frame.MoveListEnd; ++frame.MoveCursor) {
    PickNextMove(frame, historyMode);
    const Move move = frame.MoveCursor->Move;
    if (restricted && RootSkip.Contains(move)) continue;
    CountNode();
    MakeMove(move, frame);
    ClearLine(1);
    if (KingAttacked(move, side)) {
      score = NoScore;
    } else if (DrawResult(2) != 0) {
      score = 0;
    } else {
      child.MoveListEnd = nullptr;
      if (bound == BoundUpper) {
        score = -Search(depth - 1, 1, -beta, -alpha, true);
      } else {
        score = -Search(depth - 1, 1, -alpha - 1, -alpha, true);
        if (score > alpha && score < beta) score = -Search(depth - 1, 1, -beta, -alpha, true);
      }
    }
    UnmakeMove(move, frame);
    if (StopHonoured()) return best;
    frame.MoveCursor->Score = static_cast<int16_t>(score);
    if (score > best) {
      best = score;
      bestEntry = frame.MoveCursor;
      if (score > alpha) {
        // A cutoff's line too begins with its move: an interrupted re-search may play it.
        ExtendLine(0, move);
        if (score >= beta) {
          RecordCutoff(frame, side, move, depth);
          if (!restricted) StoreResult(0, move, depth, BoundLower, score);
          std::swap(*bestEntry, *first);
          return score;
        }
        alpha = score;
        bound = BoundExact;
      }
    }
  }

  if (bestEntry == nullptr) {
    const bool mated = frame.Checkers != 0;
    const Move result = mated ? ResultMated : ResultStalemate;
    best = mated ? -MateScore : 0;
    *first = MoveEntry{static_cast<int16_t>(best), result};
    if (!restricted) StoreResult(0, result, depth, BoundExact, best);
    return best;
  }
  if (!restricted) StoreResult(0, bestEntry->Move, depth, bound, best);
  std::swap(*bestEntry, *first);
  return best;
}

}  // namespace zelkor
