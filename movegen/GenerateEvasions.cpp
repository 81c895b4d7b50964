// Moves that may answer a check: captures of a single checker, interpositions on a sliding check's line
// and king steps. Pins and attacked king targets are left to the legality test after the make.
#include "movegen/Generate.h"
#include "movegen/SideTraits.h"

namespace zelkor {

namespace {

// Captures of the checker on `checker` by the pieces of one kind found on `capturers`, then that kind's
// interpositions onto `blocks` from every piece whose empty-board reach meets them.
template <PieceCode Piece, typename Attacks>
MoveEntry* CaptureOrBlock(MoveEntry* out, int checker, int checkerValue, Bitboard capturers, Bitboard blocks,
                          const Bitboard* reach, Attacks attacks) {
  // One score serves every capturer of this kind: the checker's value minus the capturer's. Taking
  // a rook with a knight therefore ranks above taking it with a queen.
  const int captureScore = ScoreCapture + checkerValue - ExchangeValue[Piece];
  for (; capturers; capturers &= capturers - 1)
    WriteEntry(out, SquareOfLowestBit(capturers), checker, KindCapture, captureScore);
  // An empty `blocks` means a contact or knight check, so only captures are possible.
  if (!blocks) return out;
  for (Bitboard pieces = PieceSet[Piece]; pieces; pieces &= pieces - 1) {
    const int from = SquareOfLowestBit(pieces);
    // The empty-board reach test skips the attack lookup for pieces that cannot reach any block
    // square. Blocking scores fall by the piece's value, so cheaper blockers are tried first.
    if (!(reach[from] & blocks)) continue;
    for (Bitboard b = attacks(from) & blocks; b; b &= b - 1)
      WriteEntry(out, from, SquareOfLowestBit(b), KindQuiet, ScoreQuiet - ExchangeValue[Piece]);
  }
  return out;
}

template <Colour Us>
MoveEntry* GenerateEvasionsFor(MoveEntry* out, const CheckState& check) {
  using S = SideTraits<Us>;
  const int king = KingSquare[Us];
  const Bitboard pawns = PieceSet[S::Pawn];
  Bitboard blocks = 0;

  // Clearing the lowest bit leaves nothing only when there is a single checker. In double check
  // this whole branch is skipped and only king steps remain.
  if (!(check.Checkers & (check.Checkers - 1))) {
    const int checker = SquareOfLowestBit(check.Checkers);
    const int checkerValue = ExchangeValue[Board[checker]];
    const Bitboard checkerMask = SquareMask[checker];

    // Only a checker coded from the bishop upwards that is not next to the king leaves squares to
    // interpose on.
    if (Board[checker] >= WhiteBishop && !(KingAttacks[king] & checkerMask)) {
      // The checker's rays, cut by the king's lines of the same kind, give the squares between
      // them. `KingStraightLines` being non-empty selects the straight case.
      blocks = check.KingStraightLines ? StraightAttacks(checker) & check.KingStraightLines
                                       : DiagonalAttacks(checker) & check.KingDiagonalLines;
    }

    // En passant takes the pawn that has just made a double step and gives check.
    const int ep = EnPassantSquare;
    // `ep + PushFrom` is the square of the pawn that has just double-stepped. En passant is only
    // an evasion when that pawn is the checker.
    if (ep && checker == ep + S::PushFrom) {
      // The file tests keep the diagonal offset from wrapping onto the far edge of the board.
      if (Board[ep + S::TowardsHFrom] == S::Pawn && FileOf(ep) != 0)
        WriteEntry(out, ep + S::TowardsHFrom, ep, KindEnPassant, ScoreEnPassant);
      if (Board[ep + S::TowardsAFrom] == S::Pawn && FileOf(ep) != 7)
        WriteEntry(out, ep + S::TowardsAFrom, ep, KindEnPassant, ScoreEnPassant);
    }

    // The opponent's pawn-attack pattern from the checker's square finds our pawns that can
    // capture it.
    if (PawnAttacks[S::Them][checker] & pawns) {
      const bool promotes = checkerMask & S::PromotionRow;
      const auto pawnTakes = [&](int from) {
        // The lookup says only that some pawn attacks the square, so each candidate square is
        // checked on its own.
        if (Board[from] != S::Pawn) return;
        if (promotes) {
          WritePromotions(out, from, checker, KindCapPromoQueen, checkerValue);
        } else {
          WriteEntry(out, from, checker, KindCapture, ScorePawnCapture + checkerValue);
        }
      };
      if (FileOf(checker) != 0) pawnTakes(checker + S::TowardsHFrom);
      if (FileOf(checker) != 7) pawnTakes(checker + S::TowardsAFrom);
    }

    // Each kind is skipped when the side has none of it. Capturers are found by looking back from
    // the checker's square.
    if (PieceSet[S::Knight]) {
      out =
          CaptureOrBlock<S::Knight>(out, checker, checkerValue, KnightAttacks[checker] & PieceSet[S::Knight],
                                    blocks, KnightAttacks, [](int s) { return KnightAttacks[s]; });
    }
    if (PieceSet[S::Bishop]) {
      const Bitboard bishops = PieceSet[S::Bishop];
      // The reach test avoids the slider lookup when no bishop stands on the checker's diagonals.
      const Bitboard capturers = (BishopReach[checker] & bishops) ? DiagonalAttacks(checker) & bishops : 0;
      out = CaptureOrBlock<S::Bishop>(out, checker, checkerValue, capturers, blocks, BishopReach,
                                      [](int s) { return DiagonalAttacks(s); });
    }
    if (PieceSet[S::Rook]) {
      const Bitboard rooks = PieceSet[S::Rook];
      const Bitboard capturers = (RookReach[checker] & rooks) ? StraightAttacks(checker) & rooks : 0;
      out = CaptureOrBlock<S::Rook>(out, checker, checkerValue, capturers, blocks, RookReach,
                                    [](int s) { return StraightAttacks(s); });
    }
    if (PieceSet[S::Queen]) {
      const Bitboard queens = PieceSet[S::Queen];
      const Bitboard capturers =
          (QueenReach[checker] & queens) ? (StraightAttacks(checker) | DiagonalAttacks(checker)) & queens : 0;
      out = CaptureOrBlock<S::Queen>(out, checker, checkerValue, capturers, blocks, QueenReach,
                                     [](int s) { return StraightAttacks(s) | DiagonalAttacks(s); });
    }

    // Pawns only interpose by pushing, because the block squares are empty. Double steps come
    // first, then promotions, then single pushes.
    if (blocks) {
      const Bitboard pushes = S::Forward(pawns) & ~Occupied;
      for (Bitboard b = S::Forward(pushes & S::FirstPushRow) & ~Occupied & blocks; b; b &= b - 1) {
        const int to = SquareOfLowestBit(b);
        WriteEntry(out, to + S::DoublePushFrom, to, KindQuiet, ScoreQuiet);
      }
      for (Bitboard b = pushes & blocks & S::PromotionRow; b; b &= b - 1) {
        const int to = SquareOfLowestBit(b);
        WritePromotions(out, to + S::PushFrom, to, KindPromoQueen, 0);
      }
      for (Bitboard b = pushes & blocks & ~S::PromotionRow; b; b &= b - 1) {
        const int to = SquareOfLowestBit(b);
        WriteEntry(out, to + S::PushFrom, to, KindQuiet, ScoreQuiet);
      }
    }
  }

  // King steps, in double check the only ones; never along the checking line towards the checker.
  const Bitboard enemy = ColourSet[S::Them];
  // Squares next to the enemy king, own pieces and the interposition squares are removed.
  const Bitboard targets = KingAttacks[king] & ~KingAttacks[KingSquare[S::Them]] & ~ColourSet[Us] & ~blocks;
  // The slider sets are read only when a king capture exists, because only CaptureScore uses them.
  if (targets & enemy) {
    const Bitboard straight = StraightSlidersNow();
    const Bitboard diagonal = DiagonalSlidersNow();
    for (Bitboard b = targets & enemy; b; b &= b - 1) {
      const int to = SquareOfLowestBit(b);
      WriteEntry(out, king, to, KindCapture, CaptureScore<S::King>(king, to, straight, diagonal));
    }
  }
  for (Bitboard b = targets & ~enemy; b; b &= b - 1)
    WriteEntry(out, king, SquareOfLowestBit(b), KindQuiet, ScoreQuiet);
  return out;
}

}  // namespace

// Indexed by SideToMove in the same colour order as the other generators.
const EvasionGenerator GenerateEvasions[2] = {GenerateEvasionsFor<Black>, GenerateEvasionsFor<White>};

}  // namespace zelkor
