#include "support/ExchangeReference.h"

#include <algorithm>

#include "movegen/MoveList.h"
#include "position/Attacks.h"
#include "position/Tables.h"

namespace zelkor::testing {

namespace {

// The evaluation's square-table selectors by piece kind (pawn, knight, bishop, rook, queen, king).
const int16_t* const* const SelectorOfKind[6] = {PawnTableByMaterial,   KnightTableByMaterial,
                                                 BishopTableByMaterial, RookTableByMaterial,
                                                 QueenTableByMaterial,  KingTableByMaterial};

// What a promotion by push counts as won, in centipawns.
constexpr int PushPromotionGain = 800;

// Rank 1 for black, rank 8 for white.
constexpr Bitboard PromotionRow[2] = {0xFFULL, 0xFFULL << 56};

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

int16_t ReferenceExchangeScore(PieceCode piece, Square from, Square to, Bitboard straightSliders,
                               Bitboard diagonalSliders) {
  const int material = MaterialIndex(TotalMaterial);
  const auto squareValue = [material](PieceCode p, int s) {
    return SelectorOfKind[(p - 1) >> 1][material][s];
  };

  const PieceCode victim = Board[to];
  // The square value of the victim counts only where the capture is not refuted.
  const int victimTerm = victim ? squareValue(victim, to) : 0;
  int swapList[40];
  swapList[0] = ExchangeValue[victim];
  int pos = -squareValue(piece, from);

  const Bitboard pawns = PieceSet[WhitePawn] | PieceSet[BlackPawn];
  Bitboard attackers = (DiagonalAttacks(to) & diagonalSliders) | (StraightAttacks(to) & straightSliders) |
                       (KnightAttacks[to] & (PieceSet[WhiteKnight] | PieceSet[BlackKnight])) |
                       (KingAttacks[to] & (SquareMask[KingSquare[Black]] | SquareMask[KingSquare[White]])) |
                       (BlackPawnAttacks[to] & PieceSet[WhitePawn]) |
                       (WhitePawnAttacks[to] & PieceSet[BlackPawn]);
  // Pawns are skipped altogether when none of them takes part.
  int nextCode[2];
  nextCode[Black] = (attackers & pawns) ? BlackPawn : BlackKnight;
  nextCode[White] = (attackers & pawns) ? WhitePawn : WhiteKnight;
  attackers &= ~SquareMask[from];

  const Colour them = Opponent(SideToMove);
  switch (piece) {
    case WhitePawn:
    case BlackPawn:
      // A promotion by push: the pawn arrives as a queen.
      if (SquareMask[to] & PromotionRow[ColourOf(piece)]) {
        swapList[0] += PushPromotionGain;
        piece = QueenOf(ColourOf(piece));
      }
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
  pos += squareValue(piece, to);

  Colour side = them;
  PieceCode onTo = piece;
  if (!(attackers & ColourSet[side])) {
    if (swapList[0] == 0) return static_cast<int16_t>(pos + ScoreEvenExchange);
    return static_cast<int16_t>(swapList[0] + pos + victimTerm + ScoreCapture);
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
        if (swapList[0] == 0) return static_cast<int16_t>(pos + ScoreEvenExchange);
        return static_cast<int16_t>(swapList[i - 2] + pos + victimTerm + ScoreCapture);
      }
      return static_cast<int16_t>(ScoreLosingExchange + pos + ExchangeValue[capturer] / 2 - swapList[i]);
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
  const int gain = swapList[0];
  if (gain <= -EvenTradeMargin) return static_cast<int16_t>(gain + pos + ScoreLosingExchange);
  if (gain == 0) return static_cast<int16_t>(pos + ScoreEvenExchange);
  return static_cast<int16_t>(gain + pos + victimTerm + ScoreCapture);
}

}  // namespace zelkor::testing
