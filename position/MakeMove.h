// Make and unmake. Make updates every representation incrementally; unmake copies the occupancy sets,
// keys and en-passant square back from the undo record's snapshot and rebuilds only the rest.
#pragma once

#include "position/Attacks.h"
#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor {

// Plays a move (never a kind-3 code) from the position saved in `undo`; writes MovedPieceSet,
// CapturedPiece and MaterialDelta into it. No legality test.
void MakeMove(Move move, UndoRecord& undo);

// Takes back the same move; SavePositionSnapshot(undo) must have run before the make.
void UnmakeMove(Move move, UndoRecord& undo);

// The key after `move` as the moving piece, its victim and the cleared en-passant square tell it: exact for
// most moves, not for castling, promotions, en passant and moves that change castling rights or allow en
// passant. Cheap enough to fetch the next position's table entry before the move is made.
inline HashKey ProbableKeyAfter(Move move) {
  const Square from = FromSquare(move);
  const Square to = ToSquare(move);
  const PieceCode mover = Board[from];
  const PieceCode victim = Board[to];
  HashKey key = PositionKey ^ ZobristTable[mover][from] ^ ZobristTable[mover][to];
  if (victim != Empty) key ^= ZobristTable[victim][to];
  if (EnPassantSquare != 0) key ^= ZobristTable[Empty][EnPassantSquare];
  return key;
}

void MakeNullMove(UndoRecord& undo);
void UnmakeNullMove(UndoRecord& undo);

// The legality test of a generated move: make it, then ask whether the mover's king (and a castling king's
// path) is attacked. Plays the move and returns whether the king is safe; the move stays made either way.
inline bool MakeMoveKeepsKingSafe(Move move, UndoRecord& undo) {
  const Colour mover = SideToMove;
  MakeMove(move, undo);
  return !KingAttacked(move, mover);
}

// Plays a generated move only when it is legal; an illegal one is taken back at once. Whether it was played.
inline bool MakeMoveIfLegal(Move move, UndoRecord& undo) {
  if (MakeMoveKeepsKingSafe(move, undo)) return true;
  UnmakeMove(move, undo);
  return false;
}

// Whether a generated move is legal; the position is as before afterwards. Needs one free entry of the key
// history.
inline bool IsLegalMove(Move move) {
  UndoRecord undo;
  SavePositionSnapshot(undo);
  if (!MakeMoveIfLegal(move, undo)) return false;
  UnmakeMove(move, undo);
  return true;
}

// Counts beyond the fifty-move limit only need to stay beyond it; capping them keeps the 16-bit count
// from wrapping in an endless game (and a FEN's count within it).
inline constexpr uint16_t ReversibleCountCap = 1000;

// Keeps the key history clear of its end for a game of any length: when the game has used most of the
// stack, the entries that no repetition or fifty-move test can reach any more are dropped. Called between
// game moves only, never while a search line stands on the stack.
void MakeHistoryRoom();

}  // namespace zelkor
