// Captures and queen promotions for the quiescence search. Piece captures and promotions that the exchange
// scores as losing (below -10000) are dropped here, so the search never makes them.
#include "movegen/Generate.h"
#include "movegen/SideTraits.h"

namespace zelkor {

namespace {

// Writes in place and advances only when the score clears the boundary: a dropped entry is overwritten by
// the next one.
inline void KeepIfNotLosing(MoveEntry*& out, int from, int to, MoveKind kind, int score) {
  *out = MoveEntry{static_cast<int16_t>(score), MakeMoveCode(from, to, kind)};
  out += score >= ScoreHistoryModeBelow;
}

template <PieceCode Piece, typename Attacks>
MoveEntry* PieceCaptures(MoveEntry* out, Bitboard pieces, Bitboard enemy, Bitboard straightSliders,
                         Bitboard diagonalSliders, Attacks attacks) {
  for (; pieces; pieces &= pieces - 1) {
    const int from = SquareOfLowestBit(pieces);
    for (Bitboard b = attacks(from) & enemy; b; b &= b - 1) {
      const int to = SquareOfLowestBit(b);
      KeepIfNotLosing(out, from, to, KindCapture,
                      CaptureScore<Piece>(from, to, straightSliders, diagonalSliders));
    }
  }
  return out;
}

template <Colour Us>
MoveEntry* GenerateCapturesFor(MoveEntry* out) {
  using S = SideTraits<Us>;
  const Bitboard enemy = ColourSet[S::Them];
  const Bitboard pawns = PieceSet[S::Pawn];
  const Bitboard straight = StraightSlidersNow();
  const Bitboard diagonal = DiagonalSlidersNow();

  out = PawnCaptures<Us, S::TowardsAFrom>(out, S::CaptureTowardsA(pawns), enemy, EnPassantMaskNow());
  out = PawnCaptures<Us, S::TowardsHFrom>(out, S::CaptureTowardsH(pawns), enemy, EnPassantMaskNow());

  // The exchange counts the pushed pawn as a queen arriving on the square.
  for (Bitboard b = S::Forward(pawns & S::SeventhRow) & ~Occupied; b; b &= b - 1) {
    const int to = SquareOfLowestBit(b);
    const int from = to + S::PushFrom;
    KeepIfNotLosing(out, from, to, KindPromoQueen, ExchangeScore(S::Pawn, from, to, straight, diagonal));
  }

  out = PieceCaptures<S::Knight>(out, PieceSet[S::Knight], enemy, straight, diagonal,
                                 [](int s) { return KnightAttacks[s]; });
  out = PieceCaptures<S::Bishop>(out, PieceSet[S::Bishop], enemy, straight, diagonal,
                                 [](int s) { return DiagonalAttacks(s); });
  out = PieceCaptures<S::Rook>(out, PieceSet[S::Rook], enemy, straight, diagonal,
                               [](int s) { return StraightAttacks(s); });
  out = PieceCaptures<S::Queen>(out, PieceSet[S::Queen], enemy, straight, diagonal,
                                [](int s) { return StraightAttacks(s) | DiagonalAttacks(s); });

  const int king = KingSquare[Us];
  for (Bitboard b = KingAttacks[king] & ~KingAttacks[KingSquare[S::Them]] & enemy; b; b &= b - 1) {
    const int to = SquareOfLowestBit(b);
    KeepIfNotLosing(out, king, to, KindCapture, CaptureScore<S::King>(king, to, straight, diagonal));
  }
  return out;
}

}  // namespace

const MoveGenerator GenerateCaptures[2] = {GenerateCapturesFor<Black>, GenerateCapturesFor<White>};

}  // namespace zelkor
