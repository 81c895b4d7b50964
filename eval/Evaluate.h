// Static evaluation of the working position, in hundredths of a pawn, for the side to move.
#pragma once

#include "position/Position.h"
#include "position/Types.h"

namespace zelkor {

int16_t Evaluate();

inline constexpr int PawnHashSize = 1 << 20;
// Each thread's own pawn hash table.
extern thread_local constinit uint32_t PawnHashTable[PawnHashSize];
// Clears the caller's table at once and every other thread's when it next calls CatchUpPawnHashClear.
void ClearPawnHashTable();
void CatchUpPawnHashClear();

// Entry layout: bits 0-15 score + PawnScoreBias (0 = empty), bits 20-31 the storing key's bits 20-31.
inline constexpr uint32_t PawnIndexMask = PawnHashSize - 1;
inline constexpr uint32_t PawnTagMask = 0xFFF00000;
inline constexpr int PawnScoreBias = 8190;

// Computes the pawn score of the working position and stores it in its entry.
int16_t StorePawnScore(uint32_t& entry);

// Pawn structure score from white's point of view, cached in the pawn hash table by PawnKey. The lookup is
// inline: the evaluation finds the score there at almost every call.
inline int16_t EvaluatePawns() {
  uint32_t& entry = PawnHashTable[PawnKey & PawnIndexMask];
  const uint32_t stored = entry & 0xFFFF;
  if (((entry ^ PawnKey) & PawnTagMask) == 0 && stored != 0) {
    return static_cast<int16_t>(static_cast<int>(stored) - PawnScoreBias);
  }
  return StorePawnScore(entry);
}

}  // namespace zelkor
