// Helpers shared by the search's own files.
#pragma once

#include <atomic>
#include <limits>

#include "position/MakeMove.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

// The stop flag and the node limit count only from iteration depth 3 on, so the first two iterations always
// finish.
inline bool StopHonoured() {
  return SearchControl.iterationDepth > 2 &&
         (stopRequested.load(std::memory_order_relaxed) ||
          SearchControl.nodeCount >= SearchControl.nodeLimit.load(std::memory_order_relaxed));
}

// A node's list starts where its parent's ends; the root's parent is the pondering frame.
inline MoveEntry* ListStart(const PlyFrame& frame) { return (&frame - 1)->MoveListEnd; }

// Fetches the table buckets of the positions after the listed moves, so that their probes find them in the
// cache.
inline void PrefetchChildren(const MoveEntry* first, const MoveEntry* end) {
  const Colour child = Opponent(SideToMove);
  for (const MoveEntry* e = first; e < end; ++e) PrefetchBucket(child, ProbableKeyAfter(e->Move));
}

// Probes the table for the current position and records the entry's move and depth in the frame (no move
// and depth 0 when nothing matches).
inline const TableEntry* ProbeIntoFrame(PlyFrame& frame) {
  const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
  frame.TableMove = entry != nullptr ? entry->move() : 0;
  frame.TableDepth = entry != nullptr ? static_cast<uint8_t>(entry->depth()) : 0;
  return entry;
}

// Records the score and bound of an entry deep enough to count, and returns the score.
inline int RecordTableScore(PlyFrame& frame, const TableEntry& entry) {
  frame.TableScore = static_cast<int16_t>(entry.score());
  frame.TableBound = entry.bound();
  return entry.score();
}

// Scores of any size may decide an interior node.
inline constexpr int NoScoreLimit = std::numeric_limits<int>::max();

// The table probe of the root and interior searches. Returns true with `score` set when an entry at least
// `depth` deep decides the node (exact, or a bound beyond the window), its score is below `decideBelow` and
// its move does not walk into a repetition. Otherwise a bound inside the window narrows it when `narrow`.
inline bool ProbeNode(PlyFrame& frame, int depth, int& alpha, int& beta, int& score, int decideBelow, bool narrow) {
  const TableEntry* entry = ProbeIntoFrame(frame);
  if (entry == nullptr || entry->depth() < depth) return false;
  score = RecordTableScore(frame, *entry);
  const uint32_t bound = entry->bound();
  const bool lower = bound == BoundLower;
  if (bound == BoundExact || (lower && score >= beta) || (!lower && score <= alpha)) {
    return score < decideBelow && RepetitionAfter(frame.TableMove) <= 0;
  }
  if (narrow && score > alpha && score < beta) (lower ? alpha : beta) = score;
  return false;
}

// A cutoff teaches the killers (quiet and castling moves only) and the history counters (every move).
inline void RecordCutoff(PlyFrame& frame, Colour side, Move move, int depth) {
  const MoveKind kind = KindOf(move);
  if ((kind == KindQuiet || kind >= KindCastleBlackShort) && move != frame.Killer1) {
    frame.Killer2 = frame.Killer1;
    frame.Killer1 = move;
  }
  HistoryTable[side][move & 0xFFF] += static_cast<uint32_t>(depth * depth);
}

}  // namespace zelkor
