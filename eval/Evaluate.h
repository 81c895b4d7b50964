// Static evaluation of the working position, in hundredths of a pawn, for the side to move.
#pragma once

#include "position/Types.h"

namespace zelkor {

int16_t Evaluate();

// Pawn structure score from white's point of view, cached in the pawn hash table by PawnKey.
int16_t EvaluatePawns();

inline constexpr int PawnHashSize = 1 << 20;
extern uint32_t PawnHashTable[PawnHashSize];
void ClearPawnHashTable();

}  // namespace zelkor
