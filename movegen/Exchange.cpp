// Static exchange evaluation: both sides keep capturing on the target square with their cheapest piece,
// x-rays included, and the balance becomes an ordering score. Runs inside the generators, so it works on
// bitboards and table lookups only.
#include "movegen/Exchange.h"

#include <algorithm>

#include "movegen/MoveList.h"
#include "position/Attacks.h"
#include "position/Tables.h"

namespace zelkor {

namespace {

// Pieces of the given kind that stand behind `square` on the lines through `to`: they join the exchange once
// the piece on `square` has captured. Found pieces leave `sliders`.
inline Bitboard Behind(Bitboard& sliders, int square, int to, const Bitboard* reach, Bitboard lineAttacks) {
  const Bitboard candidates = reach[square] & reach[to] & sliders;
  if (!candidates) return 0;
  const Bitboard found = candidates & lineAttacks;
  sliders &= ~found;
  return found;
}

}  // namespace

int16_t ResolveExchange(PieceCode piece, PieceCode arriving, int from, int to, Bitboard straightSliders,
                        Bitboard diagonalSliders, int gain, int positional) {
  const Colour them = Opponent(SideToMove);
  int swapList[40];
  swapList[0] = gain;

  const Bitboard pawns = PieceSet[WhitePawn] | PieceSet[BlackPawn];
  Bitboard attackers = (KnightAttacks[to] & (PieceSet[WhiteKnight] | PieceSet[BlackKnight])) |
                       (KingAttacks[to] & (SquareMask[KingSquare[Black]] | SquareMask[KingSquare[White]])) |
                       (BlackPawnAttacks[to] & PieceSet[WhitePawn]) |
                       (WhitePawnAttacks[to] & PieceSet[BlackPawn]);
  // The line lookups only where a slider stands on one of the lines.
  if (BishopReach[to] & diagonalSliders) attackers |= DiagonalAttacks(to) & diagonalSliders;
  if (RookReach[to] & straightSliders) attackers |= StraightAttacks(to) & straightSliders;
  // Pawns are skipped altogether when none of them takes part.
  int nextCode[2];
  nextCode[Black] = (attackers & pawns) ? BlackPawn : BlackKnight;
  nextCode[White] = (attackers & pawns) ? WhitePawn : WhiteKnight;
  attackers &= ~SquareMask[from];

  switch (piece) {
    case WhitePawn:
    case BlackPawn:
      diagonalSliders &= ~SquareMask[from];
      attackers |= Behind(diagonalSliders, from, to, BishopReach, DiagonalAttacks(from));
      break;
    case WhiteBishop:
    case BlackBishop:
      diagonalSliders &= ~SquareMask[from];
      attackers |= Behind(diagonalSliders, from, to, BishopReach, DiagonalAttacks(from));
      break;
    case WhiteRook:
    case BlackRook:
      straightSliders &= ~SquareMask[from];
      attackers |= Behind(straightSliders, from, to, RookReach, StraightAttacks(from));
      break;
    case WhiteQueen:
    case BlackQueen: {
      straightSliders &= ~SquareMask[from];
      diagonalSliders &= ~SquareMask[from];
      const Bitboard straight = Behind(straightSliders, from, to, RookReach, StraightAttacks(from));
      attackers |=
          straight ? straight : Behind(diagonalSliders, from, to, BishopReach, DiagonalAttacks(from));
      break;
    }
    case WhiteKing:
    case BlackKing:
      if (attackers & ColourSet[them]) return ScoreDefendedKingCapture;
      break;
    default:
      break;
  }
  Colour side = them;
  PieceCode onTo = arriving;
  if (!(attackers & ColourSet[side])) {
    if (swapList[0] == 0) return static_cast<int16_t>(positional + ScoreEvenExchange);
    return NotLosingScore(swapList[0], positional, to);
  }
  straightSliders &= ~attackers;
  diagonalSliders &= ~attackers;

  int i = 1;
  for (;;) {
    // The cheapest attacker of `side` still in the exchange; the king only when nothing else is left.
    PieceCode capturer = Empty;
    int square = 0;
    for (int code = nextCode[side]; code <= QueenOf(side); code += 2) {
      const Bitboard found = PieceSet[code] & attackers;
      if (found) {
        capturer = static_cast<PieceCode>(code);
        square = SquareOfLowestBit(found);
        break;
      }
    }
    if (capturer == Empty) {
      const Bitboard king = SquareMask[KingSquare[side]];
      if (attackers != king || !(KingAttacks[to] & king)) break;
      capturer = KingOf(side);
      square = KingSquare[side];
    }
    attackers &= ~SquareMask[square];
    nextCode[side] = capturer;

    swapList[i] = ExchangeValue[onTo] - swapList[i - 1];
    onTo = capturer;

    // The capturing side stays ahead even if it loses the capturer: no need to look further.
    if (swapList[i] - ExchangeValue[capturer] > EvenTradeMargin) {
      if (side == SideToMove) {
        if (swapList[0] == 0) return static_cast<int16_t>(positional + ScoreEvenExchange);
        return NotLosingScore(swapList[i - 2], positional, to);
      }
      return static_cast<int16_t>(ScoreLosingExchange + positional + ExchangeValue[capturer] / 2 - swapList[i]);
    }

    switch (capturer) {
      case WhitePawn:
      case BlackPawn:
      case WhiteBishop:
      case BlackBishop:
        attackers |= Behind(diagonalSliders, square, to, BishopReach, DiagonalAttacks(square));
        break;
      case WhiteRook:
      case BlackRook:
        attackers |= Behind(straightSliders, square, to, RookReach, StraightAttacks(square));
        break;
      case WhiteQueen:
      case BlackQueen: {
        // A revealed slider may be cheaper than the queen: let its kind be tried again.
        const Bitboard straight = Behind(straightSliders, square, to, RookReach, StraightAttacks(square));
        if (straight) {
          attackers |= straight;
          nextCode[Black] = std::min(nextCode[Black], int{BlackRook});
          nextCode[White] = std::min(nextCode[White], int{WhiteRook});
        } else {
          const Bitboard diagonal = Behind(diagonalSliders, square, to, BishopReach, DiagonalAttacks(square));
          if (diagonal) {
            attackers |= diagonal;
            nextCode[Black] = std::min(nextCode[Black], int{BlackBishop});
            nextCode[White] = std::min(nextCode[White], int{WhiteBishop});
          }
        }
        break;
      }
      default:
        break;
    }

    side = Opponent(side);
    ++i;
    if (!(attackers & ColourSet[side])) break;
  }

  for (int k = i - 1; k >= 1; --k) swapList[k - 1] = std::min(swapList[k - 1], -swapList[k]);
  const int balance = swapList[0];
  if (balance <= -EvenTradeMargin) return static_cast<int16_t>(balance + positional + ScoreLosingExchange);
  if (balance == 0) return static_cast<int16_t>(positional + ScoreEvenExchange);
  return NotLosingScore(balance, positional, to);
}

}  // namespace zelkor
