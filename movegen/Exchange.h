// Static exchange evaluation of a move onto a square, as an ordering score: both sides keep capturing on the
// square with their cheapest piece, x-rays included. The generators call it for many captures, so the
// answers that one or two table lookups settle are given inline; the rest gathers every attacker.
#pragma once

#include "movegen/MoveList.h"
#include "position/Tables.h"

namespace zelkor {

// What a promotion by push counts as won, in centipawns.
inline constexpr int PushPromotionGain = 800;

// The evaluation's square value of a piece, read at the square itself for both colours, from the table that
// the material count selects.
inline constexpr const int16_t* const* SelectorOfKind[6] = {PawnTableByMaterial,   KnightTableByMaterial,
                                                            BishopTableByMaterial, RookTableByMaterial,
                                                            QueenTableByMaterial,  KingTableByMaterial};
inline int ExchangeSquareValue(PieceCode piece, int square) {
  return SelectorOfKind[(piece - 1) >> 1][MaterialIndex(TotalMaterial)][square];
}

// The score of a move that does not lose material: its balance, the positional term and, for a capture, the
// victim's square value.
inline int16_t NotLosingScore(int balance, int positional, int to) {
  const PieceCode victim = Board[to];
  return static_cast<int16_t>(balance + positional + (victim ? ExchangeSquareValue(victim, to) : 0) +
                              ScoreCapture);
}

// What a move puts into the exchange before any reply: the piece as it stands on `to` (a pawn promoting by
// push arrives as a queen), what the move wins at once and its square-value change.
struct ExchangeStart {
  PieceCode arriving;
  int gain;
  int positional;
};

inline ExchangeStart StartExchange(PieceCode piece, int from, int to) {
  ExchangeStart start{piece, ExchangeValue[Board[to]], 0};
  if (IsPawn(piece) && RowOf(to) == (ColourOf(piece) == White ? 0 : 7)) {
    start.gain += PushPromotionGain;
    start.arriving = QueenOf(ColourOf(piece));
  }
  start.positional = ExchangeSquareValue(start.arriving, to) - ExchangeSquareValue(piece, from);
  return start;
}

// The exchange in full, every attacker of both colours gathered; ExchangeScore calls it once the answers
// below are ruled out. `arriving` is the piece as it stands on `to`, `gain`
// what the move wins at once, `positional` its square-value change.
int16_t ResolveExchange(PieceCode piece, PieceCode arriving, int from, int to, Bitboard straightSliders,
                        Bitboard diagonalSliders, int gain, int positional);

// `piece` of the side to move goes from `from` to `to`; the two slider sets hold the rooks and queens, and
// the bishops and queens, of both colours.
inline int16_t ExchangeScore(PieceCode piece, int from, int to, Bitboard straightSliders, Bitboard diagonalSliders) {
  const Colour them = Opponent(SideToMove);
  const auto [arriving, gain, positional] = StartExchange(piece, from, to);

  // The opponent's cheapest reply often settles the exchange: a pawn (or, failing that, a knight) that wins
  // back more than the margin by recapturing ends it; a square that no enemy piece reaches is not defended.
  const Bitboard pawnDefenders = PawnAttacks[SideToMove][to] & PieceSet[PawnOf(them)];
  const Bitboard knightDefenders = KnightAttacks[to] & PieceSet[KnightOf(them)];
  if (pawnDefenders | knightDefenders) {
    if (piece == WhiteKing || piece == BlackKing) return ScoreDefendedKingCapture;
    const int recapturer = ExchangeValue[pawnDefenders ? PawnOf(them) : KnightOf(them)];
    const int balance = ExchangeValue[arriving] - gain;
    if (balance - recapturer > EvenTradeMargin)
      return static_cast<int16_t>(ScoreLosingExchange + positional + recapturer / 2 - balance);
  } else if (!(KingAttacks[to] & SquareMask[KingSquare[them]]) &&
             !(RookReach[to] & straightSliders & ColourSet[them]) &&
             !(BishopReach[to] & diagonalSliders & ColourSet[them])) {
    if (gain == 0) return static_cast<int16_t>(positional + ScoreEvenExchange);
    return NotLosingScore(gain, positional, to);
  }
  return ResolveExchange(piece, arriving, from, to, straightSliders, diagonalSliders, gain, positional);
}

}  // namespace zelkor
