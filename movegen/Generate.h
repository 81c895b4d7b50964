// The three generators, one function per colour each, chosen by the side to move: index with SideToMove.
// Each writes from `out` and returns one past the last entry written (`out` itself when nothing).
#pragma once

#include "position/Attacks.h"

namespace zelkor {

using MoveGenerator = MoveEntry* (*)(MoveEntry* out);
using EvasionGenerator = MoveEntry* (*)(MoveEntry* out, const CheckState& check);

// Every pseudo-legal move, in the fixed order that the search's move ordering relies on.
extern const MoveGenerator GenerateAllMoves[2];

// Captures and queen promotions for the quiescence search (losing piece captures dropped).
extern const MoveGenerator GenerateCaptures[2];

// Moves that may answer a check; `check` holds ComputeCheckers' results for the position.
extern const EvasionGenerator GenerateEvasions[2];

// The generator the searches and readers use: evasions when in check, otherwise all moves. Fills `check`
// first.
MoveEntry* GenerateLegalCandidates(MoveEntry* out, CheckState& check);

// Whether the entries from `first` to `end` hold the move.
bool ListHolds(const MoveEntry* first, const MoveEntry* end, Move move);

// Whether the all-moves generator gives the move in the working position (pseudo-legal; no king test).
bool IsGenerated(Move move);

}  // namespace zelkor
