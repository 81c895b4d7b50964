// Helpers shared by the search's own files.
#pragma once

#include <atomic>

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
