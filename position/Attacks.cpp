#include "position/Attacks.h"

#include "position/MakeMove.h"

namespace zelkor {

namespace {

template <Colour Attackers>
bool AttackedBy(int s) {
  constexpr Colour Defenders = Opponent(Attackers);
  if (KnightAttacks[s] & PieceSet[KnightOf(Attackers)]) return true;
  if (PawnAttacks[Defenders][s] & PieceSet[PawnOf(Attackers)]) return true;
  const Bitboard straight = PieceSet[RookOf(Attackers)] | PieceSet[QueenOf(Attackers)];
  const Bitboard diagonal = PieceSet[BishopOf(Attackers)] | PieceSet[QueenOf(Attackers)];
  if (!(QueenReach[s] & (straight | diagonal))) return false;
  if ((RookReach[s] & straight) && (StraightAttacks(s) & straight)) return true;
  return (BishopReach[s] & diagonal) && (DiagonalAttacks(s) & diagonal);
}

// Squares the castling king stood on or crossed (the first is tested first), and the squares the enemy
// king must not touch: the neighbours of the crossed and destination squares. Indexed by kind - 12.
struct CastlingPath {
  Square crossed[2];
  Bitboard enemyKingSquares;
};
constexpr CastlingPath CastlingPaths[4] = {
    {{4, 5}, SquareBit(12) | SquareBit(13) | SquareBit(14) | SquareBit(15) | SquareBit(4) | SquareBit(5) |
                 SquareBit(6) | SquareBit(7)},
    {{60, 61}, SquareBit(52) | SquareBit(53) | SquareBit(54) | SquareBit(55) | SquareBit(60) | SquareBit(61) |
                   SquareBit(62) | SquareBit(63)},
    {{4, 3}, SquareBit(9) | SquareBit(10) | SquareBit(11) | SquareBit(1) | SquareBit(2) | SquareBit(3)},
    {{60, 59}, SquareBit(49) | SquareBit(50) | SquareBit(51) | SquareBit(57) | SquareBit(58) | SquareBit(59)},
};

template <Colour Us>
bool KingAttackedAs(Move move) {
  constexpr Colour Them = Opponent(Us);
  if (AttackedBy<Them>(KingSquare[Us])) return true;
  const MoveKind kind = KindOf(move);
  if (kind < KindCastleBlackShort) return false;
  const CastlingPath& path = CastlingPaths[kind - KindCastleBlackShort];
  return AttackedBy<Them>(path.crossed[0]) || AttackedBy<Them>(path.crossed[1]) ||
         (SquareBit(KingSquare[Them]) & path.enemyKingSquares) != 0;
}

// Rook and bishop moves from square s on the occupancy without the piece on `removed`.
Bitboard StraightAttacksWithout(int s, int removed) {
  return RankAttacksFrom(s, Occupied ^ SquareMask[removed]) |
         FileAttacksFrom(s, OccupiedByFile ^ SquareMaskByFile[removed]);
}
Bitboard DiagonalAttacksWithout(int s, int removed) {
  return DiagA1H8AttacksFrom(s, OccupiedDiagA1H8 ^ SquareMaskDiagA1H8[removed]) |
         DiagA8H1AttacksFrom(s, OccupiedDiagA8H1 ^ SquareMaskDiagA8H1[removed]);
}

// Sliders on a line with the king see more once a piece of ours between them leaves its square; with that
// piece taken off the occupancy, an enemy slider newly in sight pins it. `seen`: the king's lines on the
// board; `through(s)`: the same lines without the piece on s.
template <typename Through>
Bitboard PinnedOnLines(Bitboard seen, Bitboard own, Bitboard sliders, Through through) {
  Bitboard pinned = 0;
  for (Bitboard b = seen & own; b; b &= b - 1) {
    const int s = SquareOfLowestBit(b);
    if (through(s) & ~seen & sliders) pinned |= SquareMask[s];
  }
  return pinned;
}

template <Colour Us>
Bitboard PinnedPiecesAs() {
  constexpr Colour Them = Opponent(Us);
  const int king = KingSquare[Us];
  const Bitboard straight = PieceSet[RookOf(Them)] | PieceSet[QueenOf(Them)];
  const Bitboard diagonal = PieceSet[BishopOf(Them)] | PieceSet[QueenOf(Them)];
  Bitboard pinned = 0;
  if (RookReach[king] & straight) {
    pinned |= PinnedOnLines(StraightAttacks(king), ColourSet[Us], straight,
                            [king](int s) { return StraightAttacksWithout(king, s); });
  }
  if (BishopReach[king] & diagonal) {
    pinned |= PinnedOnLines(DiagonalAttacks(king), ColourSet[Us], diagonal,
                            [king](int s) { return DiagonalAttacksWithout(king, s); });
  }
  return pinned;
}

// Like AttackedBy<Them>(to), but on the occupancy without our king, and with the enemy king counted.
template <Colour Us>
bool KingStepSafeAs(int to) {
  constexpr Colour Them = Opponent(Us);
  const int king = KingSquare[Us];
  if (KnightAttacks[to] & PieceSet[KnightOf(Them)]) return false;
  if (PawnAttacks[Us][to] & PieceSet[PawnOf(Them)]) return false;
  if (KingAttacks[to] & SquareMask[KingSquare[Them]]) return false;
  const Bitboard straight = PieceSet[RookOf(Them)] | PieceSet[QueenOf(Them)];
  const Bitboard diagonal = PieceSet[BishopOf(Them)] | PieceSet[QueenOf(Them)];
  if ((RookReach[to] & straight) && (StraightAttacksWithout(to, king) & straight)) return false;
  return !((BishopReach[to] & diagonal) && (DiagonalAttacksWithout(to, king) & diagonal));
}

template <Colour Us>
void ComputeCheckersAs(CheckState& check) {
  constexpr Colour Them = Opponent(Us);
  const int king = KingSquare[Us];
  const Bitboard straight = PieceSet[RookOf(Them)] | PieceSet[QueenOf(Them)];
  const Bitboard diagonal = PieceSet[BishopOf(Them)] | PieceSet[QueenOf(Them)];
  Bitboard checkers = 0;
  if (QueenReach[king] & (straight | diagonal)) {
    if (RookReach[king] & straight) {
      check.KingStraightLines = StraightAttacks(king);
      checkers = check.KingStraightLines & straight;
    }
    if (BishopReach[king] & diagonal) {
      if (checkers == 0) check.KingStraightLines = 0;
      check.KingDiagonalLines = DiagonalAttacks(king);
      checkers |= check.KingDiagonalLines & diagonal;
    }
  }
  checkers |= KnightAttacks[king] & PieceSet[KnightOf(Them)];
  checkers |= PawnAttacks[Us][king] & PieceSet[PawnOf(Them)];
  check.Checkers = checkers;
}

constexpr bool (*AttackedByColour[2])(int) = {AttackedBy<Black>, AttackedBy<White>};
constexpr bool (*KingAttackedByColour[2])(Move) = {KingAttackedAs<Black>, KingAttackedAs<White>};
constexpr void (*ComputeCheckersByColour[2])(CheckState&) = {ComputeCheckersAs<Black>, ComputeCheckersAs<White>};
constexpr Bitboard (*PinnedPiecesByColour[2])() = {PinnedPiecesAs<Black>, PinnedPiecesAs<White>};
constexpr bool (*KingStepSafeByColour[2])(int) = {KingStepSafeAs<Black>, KingStepSafeAs<White>};

// Counts earlier occurrences of the current entry's key among the positions with the same side to move
// that no irreversible move separates from it, stopping once `wanted` are found.
// The walk also stops at the bottom of the stack, which a game shifted down by MakeHistoryRoom may reach.
int EarlierOccurrences(int wanted) {
  const HashKey key = HistoryTop->Key;
  int index = static_cast<int>(HistoryTop - HistoryStack) - 4;
  int found = 0;
  for (int n = index >= 0 ? HistoryStack[index].ReversibleCount : -1; n >= 0 && index >= 0; n -= 2, index -= 2) {
    if (HistoryStack[index].Key == key && ++found == wanted) break;
  }
  return found;
}

constexpr int FiftyMoveLimit = 100;
// A quiet move within this many plies of the fifty-move limit is treated like a first repetition.
constexpr int FiftyMoveWarning = 76;

}  // namespace

bool SquareAttackedBy(int s, Colour attackers) { return AttackedByColour[attackers](s); }

void ComputeCheckers(CheckState& check) { ComputeCheckersByColour[SideToMove](check); }

bool KingAttacked(Move move, Colour colour) { return KingAttackedByColour[colour](move); }

Bitboard PinnedPieces() { return PinnedPiecesByColour[SideToMove](); }

bool KingStepSafe(int to) { return KingStepSafeByColour[SideToMove](to); }

Move DrawResult(int repeats) {
  if (TotalMaterial < 4 && (PieceSet[WhitePawn] | PieceSet[BlackPawn]) == 0) return ResultNoMaterial;
  const int count = HistoryTop->ReversibleCount;
  if (count < 4) return 0;
  if (count >= FiftyMoveLimit) return ResultFiftyMoves;
  return repeats > 0 && EarlierOccurrences(repeats) == repeats ? ResultRepetition : 0;
}

int RepetitionAfter(Move move) {
  const int from = FromSquare(move);
  const PieceCode piece = Board[from];
  if (KindOf(move) != KindQuiet || piece == Empty || IsPawn(piece)) return 0;
  const uint16_t count = static_cast<uint16_t>(HistoryTop->ReversibleCount + 1);
  HistoryEntry* entry = ++HistoryTop;
  entry->ReversibleCount = count;
  entry->Key = ProbableKeyAfter(move);
  int result = 0;
  if (count >= FiftyMoveLimit) result = 2;
  else if (count >= FiftyMoveWarning) result = 1;
  else if (count >= 4) result = EarlierOccurrences(2);
  --HistoryTop;
  return result;
}

}  // namespace zelkor
