// Check, attack and draw tests on the working position; none of them changes it.
#pragma once

#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor {

// Rook-line and bishop-line attacks from a square on the current occupancy.
inline Bitboard StraightAttacks(int s) {
  return RankAttacksFrom(s, Occupied) | FileAttacksFrom(s, OccupiedByFile);
}
inline Bitboard DiagonalAttacks(int s) {
  return DiagA1H8AttacksFrom(s, OccupiedDiagA1H8) | DiagA8H1AttacksFrom(s, OccupiedDiagA8H1);
}

// True when a piece of `attackers` other than its king attacks square s on the current occupancy.
bool SquareAttackedBy(int s, Colour attackers);

// The side to move's check situation, the evasion generator's input. The lines are only meaningful when a
// slider gives check: they are computed only where one could.
struct CheckState {
  Bitboard Checkers;           // enemy pieces giving check
  Bitboard KingStraightLines;  // rank and file lines seen from the own king
  Bitboard KingDiagonalLines;  // diagonal lines seen from the own king
};

// Fills the check state for the side to move.
void ComputeCheckers(CheckState& check);

// True when the king of `colour` is attacked now; for a castling move also when the path it crossed is
// attacked or touched by the enemy king. Called after MakeMove with the colour that moved.
bool KingAttacked(Move move, Colour colour);

// The side to move's pieces that alone stand between its king and an enemy rook, bishop or queen on the
// same line: moving one of them off that line may expose the king.
Bitboard PinnedPieces();

// True when the king of the side to move may step to the neighbouring square `to` (empty or holding an enemy
// piece): no enemy piece attacks it once the king has left its own square.
bool KingStepSafe(int to);

// ResultNoMaterial, ResultFiftyMoves, ResultRepetition (after `repeats` earlier occurrences) or 0.
Move DrawResult(int repeats);

// 0, 1 or 2: whether a quiet move not yet made would repeat a position or near the fifty-move limit.
int RepetitionAfter(Move move);

}  // namespace zelkor
