// Make and unmake. Make updates every representation incrementally; unmake copies the occupancy sets,
// keys and en-passant square back from the undo record's snapshot and rebuilds only the rest.
#pragma once

#include "position/Position.h"

namespace zelkor {

// Plays a move (never a kind-3 code) from the position saved in `undo`; writes MovedPieceSet,
// CapturedPiece and MaterialDelta into it. No legality test.
void MakeMove(Move move, UndoRecord& undo);

// Takes back the same move; SavePositionSnapshot(undo) must have run before the make.
void UnmakeMove(Move move, UndoRecord& undo);

void MakeNullMove(UndoRecord& undo);
void UnmakeNullMove(UndoRecord& undo);

// Keeps the key history clear of its end for a game of any length: when the game has used most of the
// stack, the entries that no repetition or fifty-move test can reach any more are dropped. Called between
// game moves only, never while a search line stands on the stack.
void MakeHistoryRoom();

}  // namespace zelkor
