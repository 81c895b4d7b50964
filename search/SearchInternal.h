// Helpers shared by the search's own files.
#pragma once

#include <atomic>

#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

// The stop flag counts only from iteration depth 3 on, so the first two iterations always finish.
inline bool StopHonoured() {
  return SearchControl.iterationDepth > 2 && stopRequested.load(std::memory_order_relaxed);
}

// A node's list starts where its parent's ends; the root's parent is the pondering frame.
inline MoveEntry* ListStart(const PlyFrame& frame) { return (&frame - 1)->MoveListEnd; }

// A cutoff teaches the killers (quiet and castling moves only) and the history counters (every move).
inline void RecordCutoff(PlyFrame& frame, Colour side, Move move, int depth) {
  const unsigned kind = KindOf(move);
  if ((kind == KindQuiet || kind >= KindCastleBlackShort) && move != frame.Killer1) {
    frame.Killer2 = frame.Killer1;
    frame.Killer1 = move;
  }
  HistoryTable[side][move & 0xFFF] += static_cast<uint32_t>(depth * depth);
}

}  // namespace zelkor
