// Move-list storage and the selection of the next move to search.
#include "movegen/MoveList.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zelkor {

thread_local constinit MoveEntry MoveStack[MoveStackSize]{};
thread_local constinit uint32_t HistoryTable[2][4096];

void RescoreTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& ordering) {
  for (MoveEntry* e = first; e < end; ++e) {
    if (e->Move == ordering.TableMove) {
      e->Score = ScoreTableMove;
    } else if (e->Move == ordering.Killer1) {
      e->Score = ScoreKiller1;
    } else if (e->Move == ordering.Killer2) {
      e->Score = ScoreKiller2;
    }
  }
}

void RaiseTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& ordering) {
  for (MoveEntry* e = first; e < end; ++e) {
    if (e->Move == ordering.TableMove) {
      e->Score = ScoreTableMove;
    } else if (e->Move == ordering.Killer1) {
      e->Score = static_cast<int16_t>(e->Score + QuiescenceKiller1Raise);
    } else if (e->Move == ordering.Killer2) {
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

// An unsigned history key stored with its top bit flipped: signed comparisons of stored keys then order
// them as the unsigned keys, which plain x86-64 compares in fewer steps.
int32_t OrderKeyOf(uint32_t key) { return static_cast<int32_t>(key ^ 0x80000000u); }

// The keys run parallel to the entries and are placed by their distance from the list's end, which stays
// fixed while the cursor moves on: the entry at `end - n` has its key at OrderKeys[MaxMoves - n].
int32_t* KeyOf(MoveOrdering& ordering, const MoveEntry* e) {
  return ordering.OrderKeys + MaxMoves - (ordering.MoveListEnd - e);
}

// The greatest key from the cursor on (first of equals), swapped to the cursor with its entry. Finding the
// greatest value first and then its first place lets the compiler scan several keys at a time.
void BringBestKey(MoveOrdering& ordering) {
  MoveEntry* cursor = ordering.MoveCursor;
  int32_t* keys = KeyOf(ordering, cursor);
  const std::ptrdiff_t count = ordering.MoveListEnd - cursor;
  int32_t top = keys[0];
  for (std::ptrdiff_t k = 1; k < count; ++k) top = std::max(top, keys[k]);
  std::ptrdiff_t best = 0;
  while (keys[best] != top) ++best;
  std::swap(cursor[best], cursor[0]);
  std::swap(keys[best], keys[0]);
}

}  // namespace

void PickNextMove(MoveOrdering& ordering, bool& historyMode) {
  if (historyMode) {
    BringBestKey(ordering);
    return;
  }
  MoveEntry* cursor = ordering.MoveCursor;
  BringBestScore(cursor, ordering.MoveListEnd);
  if (cursor->Score >= ScoreHistoryModeBelow) return;

  // Only moves that capture nothing (or lose material) remain: from here on they are ordered by the
  // history counters, with the score as a small tie-breaker. The keys are computed once for the node.
  historyMode = true;
  const uint32_t* counters = HistoryTable[SideToMove];
  int32_t* keys = KeyOf(ordering, cursor);
  for (MoveEntry* e = cursor; e < ordering.MoveListEnd; ++e, ++keys) {
    *keys = OrderKeyOf(counters[e->Move & 0xFFF] + static_cast<uint32_t>(e->Score + HistoryKeyOffset));
  }
  BringBestKey(ordering);
}

void PickNextMoveByScore(MoveOrdering& ordering) { BringBestScore(ordering.MoveCursor, ordering.MoveListEnd); }

}  // namespace zelkor
