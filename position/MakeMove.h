// Make and unmake. Make updates every representation incrementally; unmake copies the occupancy sets,
// keys and en-passant square back from the frame's snapshot and rebuilds only the rest.
#pragma once

#include "position/Position.h"

namespace zelkor {

// Plays a move (never a kind-3 code) from the position saved in `frame`; writes MovedPieceSet,
// CapturedPiece and MaterialDelta into it. No legality test.
void MakeMove(Move move, PlyFrame& frame);

// Takes back the same move; SavePositionSnapshot(frame) must have run before the make.
void UnmakeMove(Move move, PlyFrame& frame);

void MakeNullMove(PlyFrame& frame);
void UnmakeNullMove(PlyFrame& frame);

// Keeps the key history clear of its end for a game of any length: when the game has used most of the
// stack, the entries that no repetition or fifty-move test can reach any more are dropped. Called between
// game moves only, never while a search line stands on the stack.
void MakeHistoryRoom();

}  // namespace zelkor
