// What the generators need to know about one colour, fixed at compile time so that each generator is
// written once and instantiated per colour without any colour test in its loops. Also the pieces shared by
// the generators: capture scoring and the two pawn-capture steps.
#pragma once

#include "movegen/Exchange.h"
#include "movegen/MoveList.h"
#include "position/Attacks.h"
#include "position/Tables.h"

namespace zelkor {

inline constexpr Bitboard FileAMask = 0x8080808080808080ULL;
inline constexpr Bitboard FileHMask = 0x0101010101010101ULL;
constexpr Bitboard RowMask(int row) { return 0xFFULL << (8 * (7 - row)); }

template <Colour Us>
struct SideTraits {
  static constexpr bool IsWhite = Us == White;
  static constexpr Colour Them = Opponent(Us);

  static constexpr PieceCode Pawn = PawnOf(Us);
  static constexpr PieceCode Knight = KnightOf(Us);
  static constexpr PieceCode Bishop = BishopOf(Us);
  static constexpr PieceCode Rook = RookOf(Us);
  static constexpr PieceCode Queen = QueenOf(Us);
  static constexpr PieceCode King = KingOf(Us);

  // A move's from-square is its to-square plus these offsets.
  static constexpr int PushFrom = IsWhite ? 8 : -8;
  static constexpr int DoublePushFrom = 2 * PushFrom;
  static constexpr int TowardsAFrom = IsWhite ? 9 : -7;  // capture towards file a
  static constexpr int TowardsHFrom = IsWhite ? 7 : -9;  // capture towards file h

  static constexpr Bitboard PromotionRow = RowMask(IsWhite ? 0 : 7);
  static constexpr Bitboard SeventhRow = RowMask(IsWhite ? 1 : 6);
  static constexpr Bitboard FirstPushRow = RowMask(IsWhite ? 5 : 2);  // where a double push passes

  static constexpr Bitboard Forward(Bitboard b) { return IsWhite ? b << 8 : b >> 8; }
  static constexpr Bitboard CaptureTowardsA(Bitboard pawns) {
    return IsWhite ? (pawns & ~FileAMask) << 9 : (pawns & ~FileAMask) >> 7;
  }
  static constexpr Bitboard CaptureTowardsH(Bitboard pawns) {
    return IsWhite ? (pawns & ~FileHMask) << 7 : (pawns & ~FileHMask) >> 9;
  }

  static constexpr uint16_t ShortRight = IsWhite ? RightWhiteShort : RightBlackShort;
  static constexpr uint16_t LongRight = IsWhite ? RightWhiteLong : RightBlackLong;
  static constexpr Move ShortCastle = IsWhite ? CastleWhiteShort : CastleBlackShort;
  static constexpr Move LongCastle = IsWhite ? CastleWhiteLong : CastleBlackLong;
  // f1 g1 / f8 g8 and b1 c1 d1 / b8 c8 d8
  static constexpr Bitboard ShortPath = IsWhite ? 0x06ULL : 0x06ULL << 56;
  static constexpr Bitboard LongPath = IsWhite ? 0x70ULL : 0x70ULL << 56;
};

inline void WriteEntry(MoveEntry*& out, int from, int to, MoveKind kind, int score) {
  *out++ = MoveEntry{static_cast<int16_t>(score), MakeMoveCode(from, to, kind)};
}

// The four promotions of one pawn move, queen first; `victimValue` is 0 for a push.
inline void WritePromotions(MoveEntry*& out, int from, int to, MoveKind queenKind, int victimValue) {
  WriteEntry(out, from, to, queenKind, ScorePromoQueen + victimValue);
  WriteEntry(out, from, to, queenKind + 1, ScorePromoKnight + victimValue);
  WriteEntry(out, from, to, queenKind + 2, ScorePromoRook + victimValue);
  WriteEntry(out, from, to, queenKind + 3, ScorePromoBishop + victimValue);
}

// A capture by a knight, bishop, rook, queen or king: cheap when the victim is worth about as much as the
// capturer or more, otherwise the exchange decides.
template <PieceCode Piece>
inline int CaptureScore(int from, int to, Bitboard straightSliders, Bitboard diagonalSliders) {
  constexpr int capturer = ExchangeValue[Piece];
  const int victim = ExchangeValue[Board[to]];
  if (victim >= capturer - EvenTradeMargin) return ScoreCapture + victim - capturer;
  return ExchangeScore(Piece, from, to, straightSliders, diagonalSliders);
}

inline Bitboard StraightSlidersNow() {
  return PieceSet[WhiteRook] | PieceSet[BlackRook] | PieceSet[WhiteQueen] | PieceSet[BlackQueen];
}
inline Bitboard DiagonalSlidersNow() {
  return PieceSet[WhiteBishop] | PieceSet[BlackBishop] | PieceSet[WhiteQueen] | PieceSet[BlackQueen];
}

// One direction of pawn captures, given the shifted pawn set: en passant first, then the capture-promotions,
// then the plain captures. Pawn captures are always kept, whatever their score.
template <Colour Us, int FromOffset>
inline MoveEntry* PawnCaptures(MoveEntry* out, Bitboard targets, Bitboard enemy, Bitboard enPassant) {
  using S = SideTraits<Us>;
  if (!targets) return out;
  if (targets & enPassant) {
    const int to = EnPassantSquare;
    WriteEntry(out, to + FromOffset, to, KindEnPassant, ScoreEnPassant);
  }
  targets &= enemy;
  for (Bitboard b = targets & S::PromotionRow; b; b &= b - 1) {
    const int to = SquareOfLowestBit(b);
    WritePromotions(out, to + FromOffset, to, KindCapPromoQueen, ExchangeValue[Board[to]]);
  }
  for (Bitboard b = targets & ~S::PromotionRow; b; b &= b - 1) {
    const int to = SquareOfLowestBit(b);
    WriteEntry(out, to + FromOffset, to, KindCapture, ScorePawnCapture + ExchangeValue[Board[to]]);
  }
  return out;
}

inline Bitboard EnPassantMaskNow() { return EnPassantSquare ? SquareMask[EnPassantSquare] : 0; }

}  // namespace zelkor
