// Move-list storage and the selection of the next move to search.
#include "movegen/MoveList.h"

#include <cstddef>
#include <utility>

namespace zelkor {

MoveEntry MoveStack[MoveStackSize];
uint32_t HistoryTable[2][4096];

void RescoreTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& frame) {
  for (MoveEntry* e = first; e < end; ++e) {
    if (e->Move == frame.TableMove) {
      e->Score = ScoreTableMove;
    } else if (e->Move == frame.Killer1) {
      e->Score = ScoreKiller1;
    } else if (e->Move == frame.Killer2) {
      e->Score = ScoreKiller2;
    }
  }
}

void RaiseTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& frame) {
  for (MoveEntry* e = first; e < end; ++e) {
    if (e->Move == frame.TableMove) {
      e->Score = ScoreTableMove;
    } else if (e->Move == frame.Killer1) {
      e->Score = static_cast<int16_t>(e->Score + QuiescenceKiller1Raise);
    } else if (e->Move == frame.Killer2) {
      e->Score = static_cast<int16_t>(e->Score + QuiescenceKiller2Raise);
    }
  }
}

namespace {

// The greatest score from the cursor on, the nearest of equals, swapped to the cursor.
void BringBestScore(MoveEntry* cursor, MoveEntry* end) {
  MoveEntry* best = cursor;
  for (MoveEntry* e = cursor + 1; e < end; ++e) {
    if (e->Score > best->Score) best = e;
  }
  std::swap(*best, *cursor);
}

// The keys run parallel to the entries and are placed by their distance from the list's end, which stays
// fixed while the cursor moves on: the entry at `end - n` has its key at OrderKeys[MaxMoves - n].
uint32_t* KeyOf(MoveOrdering& frame, const MoveEntry* e) {
  return frame.OrderKeys + MaxMoves - (frame.MoveListEnd - e);
}

// The greatest key from the cursor on (unsigned, first of equals), swapped to the cursor with its entry.
void BringBestKey(MoveOrdering& frame) {
  MoveEntry* cursor = frame.MoveCursor;
  uint32_t* keys = KeyOf(frame, cursor);
  const std::ptrdiff_t count = frame.MoveListEnd - cursor;
  std::ptrdiff_t best = 0;
  for (std::ptrdiff_t k = 1; k < count; ++k) {
    if (keys[k] > keys[best]) best = k;
  }
  std::swap(cursor[best], cursor[0]);
  std::swap(keys[best], keys[0]);
}

}  // namespace

void PickNextMove(MoveOrdering& frame, bool& historyMode) {
  if (historyMode) {
    BringBestKey(frame);
    return;
  }
  MoveEntry* cursor = frame.MoveCursor;
  BringBestScore(cursor, frame.MoveListEnd);
  if (cursor->Score >= ScoreHistoryModeBelow) return;

  // Only moves that capture nothing (or lose material) remain: from here on they are ordered by the
  // history counters, with the score as a small tie-breaker. The keys are computed once for the node.
  historyMode = true;
  const uint32_t* counters = HistoryTable[SideToMove];
  uint32_t* keys = KeyOf(frame, cursor);
  for (MoveEntry* e = cursor; e < frame.MoveListEnd; ++e, ++keys) {
    *keys = counters[e->Move & 0xFFF] + static_cast<uint32_t>(e->Score + HistoryKeyOffset);
  }
  BringBestKey(frame);
}

void PickNextMoveByScore(MoveOrdering& frame) { BringBestScore(frame.MoveCursor, frame.MoveListEnd); }

}  // namespace zelkor
