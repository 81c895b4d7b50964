// Movement-rule check of a single move for the side to move; the king-safety test comes after the make.
#include "movegen/Validate.h"

#include "position/Attacks.h"
#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor {

namespace {

// The pawn on `from` (of the side to move) captures diagonally onto `to`. `towardsA` and `towardsH` are
// the from-square offsets of the two capture directions.
bool PawnCaptureShape(int from, int to, int towardsA, int towardsH) {
  return (from == to + towardsH && FileOf(to) != 0) || (from == to + towardsA && FileOf(to) != 7);
}

bool PawnMovePossible(int from, int to, MoveKind kind, bool toEmpty, bool toEnemy) {
  const bool white = SideToMove == White;
  const int push = white ? 8 : -8;
  const int lastRow = white ? 0 : 7;
  const bool capture = white ? PawnCaptureShape(from, to, 9, 7) : PawnCaptureShape(from, to, -7, -9);
  const bool promotes = RowOf(to) == lastRow;
  switch (kind) {
    case KindQuiet:
      return toEmpty && !promotes &&
             (from == to + push ||
              (from == to + 2 * push && RowOf(to) == (white ? 4 : 3) && Board[to + push] == Empty));
    case KindCapture:
      // A pawn that reaches the last row must promote.
      return capture && toEnemy && !promotes;
    case KindEnPassant:
      return EnPassantSquare != 0 && to == EnPassantSquare && capture;
    case KindPromoQueen:
    case KindPromoKnight:
    case KindPromoRook:
    case KindPromoBishop:
      return promotes && from == to + push && toEmpty;
    case KindCapPromoQueen:
    case KindCapPromoKnight:
    case KindCapPromoRook:
    case KindCapPromoBishop:
      return promotes && capture && toEnemy;
    default:
      return false;
  }
}

}  // namespace

bool ValidateMove(Move move) {
  const int from = FromSquare(move);
  const int to = ToSquare(move);
  const MoveKind kind = KindOf(move);
  const PieceCode piece = Board[from];
  if (piece == Empty || ColourOf(piece) != SideToMove) return false;

  const bool toEmpty = Board[to] == Empty;
  const bool toEnemy = (ColourSet[Opponent(SideToMove)] & SquareMask[to]) != 0;
  if (IsPawn(piece)) return PawnMovePossible(from, to, kind, toEmpty, toEnemy);

  // Pieces other than pawns only move quietly or capture.
  if (kind != KindQuiet && kind != KindCapture) return false;
  if (kind == KindQuiet ? !toEmpty : !toEnemy) return false;

  Bitboard reach = 0;
  switch (piece) {
    case WhiteKnight:
    case BlackKnight:
      reach = KnightAttacks[from];
      break;
    case WhiteBishop:
    case BlackBishop:
      reach = DiagonalAttacks(from);
      break;
    case WhiteRook:
    case BlackRook:
      reach = StraightAttacks(from);
      break;
    case WhiteQueen:
    case BlackQueen:
      reach = StraightAttacks(from) | DiagonalAttacks(from);
      break;
    default:
      reach = from == KingSquare[SideToMove] ? KingAttacks[from] : 0;
      break;
  }
  return (reach & SquareMask[to]) != 0;
}

}  // namespace zelkor
