// Every pseudo-legal move with its ordering score. The order is part of the engine's behaviour: equal
// scores are searched in generation order, so the steps below must not be reordered.
#include "movegen/Generate.h"
#include "movegen/SideTraits.h"

namespace zelkor {

namespace {

// All moves of the pieces of one kind: each piece's captures, then its quiet moves.
template <PieceCode Piece, typename Attacks>
MoveEntry* PieceMoves(MoveEntry* out, Bitboard pieces, Bitboard enemy, Bitboard straightSliders,
                      Bitboard diagonalSliders, Attacks attacks) {
  // Each pass takes the piece on the lowest set square and then clears that bit, so pieces of a
  // kind are handled from the lowest square upwards.
  for (; pieces; pieces &= pieces - 1) {
    const int from = SquareOfLowestBit(pieces);
    // Squares held by the mover's own pieces are removed. `enemy` then splits what remains:
    // captures get an exchange score, and the other moves get the flat quiet score.
    const Bitboard targets = attacks(from) & ~ColourSet[ColourOf(Piece)];
    for (Bitboard b = targets & enemy; b; b &= b - 1) {
      const int to = SquareOfLowestBit(b);
      WriteEntry(out, from, to, KindCapture, CaptureScore<Piece>(from, to, straightSliders, diagonalSliders));
    }
    for (Bitboard b = targets & ~enemy; b; b &= b - 1)
      WriteEntry(out, from, SquareOfLowestBit(b), KindQuiet, ScoreQuiet);
  }
  return out;
}

// Fixed sequence: pawn captures towards the A side, then towards the H side, then knights, queens,
// rooks and bishops, then pawn pushes, the king, and castling last.
template <Colour Us>
MoveEntry* GenerateAllFor(MoveEntry* out) {
  using S = SideTraits<Us>;
  const Bitboard enemy = ColourSet[S::Them];
  const Bitboard pawns = PieceSet[S::Pawn];
  // The slider sets and the en passant mask are read once per node and shared by every capture
  // score below.
  const Bitboard straight = StraightSlidersNow();
  const Bitboard diagonal = DiagonalSlidersNow();
  const Bitboard enPassant = EnPassantMaskNow();

  out = PawnCaptures<Us, S::TowardsAFrom>(out, S::CaptureTowardsA(pawns), enemy, enPassant);
  out = PawnCaptures<Us, S::TowardsHFrom>(out, S::CaptureTowardsH(pawns), enemy, enPassant);

  out = PieceMoves<S::Knight>(out, PieceSet[S::Knight], enemy, straight, diagonal,
                              [](int s) { return KnightAttacks[s]; });
  out = PieceMoves<S::Queen>(out, PieceSet[S::Queen], enemy, straight, diagonal,
                             [](int s) { return StraightAttacks(s) | DiagonalAttacks(s); });
  out = PieceMoves<S::Rook>(out, PieceSet[S::Rook], enemy, straight, diagonal,
                            [](int s) { return StraightAttacks(s); });
  out = PieceMoves<S::Bishop>(out, PieceSet[S::Bishop], enemy, straight, diagonal,
                              [](int s) { return DiagonalAttacks(s); });

  // `pushes` holds the empty squares one step ahead of the pawns, and all three push loops build
  // on it.
  const Bitboard pushes = S::Forward(pawns) & ~Occupied;
  if (pushes) {
    // Pushes onto the promotion row are written as promotions with score 0, ahead of the other
    // pushes.
    for (Bitboard b = pushes & S::PromotionRow; b; b &= b - 1) {
      const int to = SquareOfLowestBit(b);
      WritePromotions(out, to + S::PushFrom, to, KindPromoQueen, 0);
    }
    // Double steps are built from `pushes`, so a pawn whose first square is occupied never gets
    // one. The second square must also be empty.
    for (Bitboard b = S::Forward(pushes & S::FirstPushRow) & ~Occupied; b; b &= b - 1) {
      const int to = SquareOfLowestBit(b);
      WriteEntry(out, to + S::DoublePushFrom, to, KindQuiet, ScoreQuiet);
    }
    // Promotion-row squares are excluded here because the first loop has already written them.
    for (Bitboard b = pushes & ~S::PromotionRow; b; b &= b - 1) {
      const int to = SquareOfLowestBit(b);
      WriteEntry(out, to + S::PushFrom, to, KindQuiet, ScoreQuiet);
    }
  }

  const int king = KingSquare[Us];
  // Squares next to the enemy king are removed, since the two kings may never stand side by side.
  // Other attacked squares stay in.
  const Bitboard kingTargets = KingAttacks[king] & ~KingAttacks[KingSquare[S::Them]] & ~ColourSet[Us];
  for (Bitboard b = kingTargets & enemy; b; b &= b - 1) {
    const int to = SquareOfLowestBit(b);
    WriteEntry(out, king, to, KindCapture, CaptureScore<S::King>(king, to, straight, diagonal));
  }
  for (Bitboard b = kingTargets & ~enemy; b; b &= b - 1)
    WriteEntry(out, king, SquareOfLowestBit(b), KindQuiet, ScoreQuiet);

  // Only the rights and the empty squares between king and rook: attacked squares are the legality test's.
  if (CastlingRights) {
    // Castling entries carry a ready-made move and a fixed score from the side's traits instead of
    // going through WriteEntry.
    if ((CastlingRights & S::ShortRight) && !(Occupied & S::ShortPath))
      *out++ = MoveEntry{ScoreCastleShort, S::ShortCastle};
    if ((CastlingRights & S::LongRight) && !(Occupied & S::LongPath))
      *out++ = MoveEntry{ScoreCastleLong, S::LongCastle};
  }
  return out;
}

}  // namespace

// Indexed by SideToMove, with the Black generator at 0 and the White generator at 1.
const MoveGenerator GenerateAllMoves[2] = {GenerateAllFor<Black>, GenerateAllFor<White>};

MoveEntry* GenerateLegalCandidates(MoveEntry* out, CheckState& check) {
  // `check` must be filled before the branch, because the evasion generator reads its checkers and
  // line masks.
  ComputeCheckers(check);
  return check.Checkers ? GenerateEvasions[SideToMove](out, check) : GenerateAllMoves[SideToMove](out);
}

}  // namespace zelkor
