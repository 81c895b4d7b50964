// The forgiving SAN reader: decorations are dropped, the piece is found by looking back from the target
// square, and only a choice between several pieces of one kind is settled by trying the moves.
#include "movegen/SideTraits.h"
#include "movegen/Validate.h"
#include "notation/Notation.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Tables.h"

namespace zelkor {

namespace {

// Longer words are cut to this many characters before the decorations go.
constexpr int SanCopyLength = 9;

constexpr bool IsDecoration(char c) {
  return c == 'x' || c == '+' || c == '#' || c == '!' || c == '?' || c == '=' || c == '-';
}

constexpr bool IsFileLetter(char c) { return c >= 'a' && c <= 'h'; }
constexpr bool IsRankDigit(char c) { return c >= '1' && c <= '8'; }
constexpr bool IsOnBoard(int square) { return square >= 0 && square < 64; }

constexpr Bitboard FileMask(char letter) { return 0x8080808080808080ULL >> (letter - 'a'); }
constexpr Bitboard RankMask(char digit) { return 0xFFULL << (8 * (digit - '1')); }
constexpr Bitboard WholeBoard = ~0ULL;

bool IsWord(const char* san, char first, char second, char third = '\0') {
  return san[0] == first && san[1] == second && san[2] == third;
}
bool IsShortCastlingWord(const char* san) { return IsWord(san, 'O', 'O') || IsWord(san, '0', '0'); }
bool IsLongCastlingWord(const char* san) { return IsWord(san, 'O', 'O', 'O') || IsWord(san, '0', '0', '0'); }

// Whether no piece stands between two squares of one rank, file or diagonal.
bool LineIsClear(int from, int to) {
  const int fileStep = (FileOf(to) > FileOf(from)) - (FileOf(to) < FileOf(from));
  const int rowStep = (RowOf(to) > RowOf(from)) - (RowOf(to) < RowOf(from));
  const int step = 8 * rowStep + fileStep;
  for (int s = from + step; s != to; s += step) {
    if (Board[s] != Empty) return false;
  }
  return true;
}

// The sliders among `onLines` (those on the empty board's lines through `to`) that attack `to`. Mostly there
// is at most one, and the squares between settle it: the large attack tables' cache misses were the greater
// part of a collection's SAN reading.
template <typename Attacks>
Bitboard SlidersAttacking(Bitboard onLines, int to, Attacks attacks) {
  if ((onLines & (onLines - 1)) != 0) return onLines & attacks();
  return onLines != 0 && LineIsClear(SquareOfLowestBit(onLines), to) ? onLines : 0;
}

template <Colour Us>
Move Resolve(char letter, Square to, Bitboard mask) {
  MoveKind kind = Board[to] != Empty ? KindCapture : KindQuiet;
  Bitboard candidates = 0;
  switch (letter) {
    case 'N': candidates = KnightAttacks[to] & PieceSet[KnightOf(Us)] & mask; break;
    case 'B':
      candidates = SlidersAttacking(BishopReach[to] & PieceSet[BishopOf(Us)] & mask, to,
                                    [to] { return DiagonalAttacks(to); });
      break;
    case 'R':
      candidates = SlidersAttacking(RookReach[to] & PieceSet[RookOf(Us)] & mask, to,
                                    [to] { return StraightAttacks(to); });
      break;
    case 'Q':
      candidates = SlidersAttacking(QueenReach[to] & PieceSet[QueenOf(Us)] & mask, to,
                                    [to] { return DiagonalAttacks(to) | StraightAttacks(to); });
      break;
    case 'K':
      // Whether the king reaches the square is left to the caller's check against the generated moves.
      if (!IsOnBoard(KingSquare[Us])) return 0;
      return MakeMoveCode(KingSquare[Us], to, kind);
    default:
      if (!IsFileLetter(letter)) return 0;
      // Our pawns that capture onto `to` stand where an enemy pawn on `to` would attack.
      candidates = PawnAttacks[SideTraits<Us>::Them][to] & PieceSet[PawnOf(Us)] & FileMask(letter);
      kind = Board[to] != Empty ? KindCapture : KindEnPassant;
      break;
  }
  if (candidates == 0) return 0;
  if ((candidates & (candidates - 1)) == 0) return MakeMoveCode(SquareOfLowestBit(candidates), to, kind);

  // Several pieces of the kind see the square: keep the ones whose move is possible and leaves the king
  // safe. Trying a move needs one free entry of the key history.
  if (HistoryTop >= HistoryStack + HistorySize - 1) return 0;
  Move found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const Move move = MakeMoveCode(SquareOfLowestBit(candidates), to, kind);
    if (!ValidateMove(move) || !IsLegalMove(move)) continue;
    if (found != 0) return 0;
    found = move;
  }
  return found;
}

// san holds `length` characters without decorations.
template <Colour Us>
Move ReadSan(const char* san, int length) {
  using S = SideTraits<Us>;
  switch (length) {
    case 2: {
      if (IsShortCastlingWord(san)) return (CastlingRights & S::ShortRight) ? S::ShortCastle : 0;
      const int to = SquareOfText(san);
      if (to < 0) return 0;
      int from = to + S::PushFrom;
      if (!IsOnBoard(from)) return 0;
      if (!IsPawn(Board[from])) from += S::PushFrom;  // the double step
      if (!IsOnBoard(from)) return 0;
      return MakeMoveCode(from, to, KindQuiet);
    }
    case 3: {
      if (IsLongCastlingWord(san)) return (CastlingRights & S::LongRight) ? S::LongCastle : 0;
      if (const MoveKind promotion = PromotionKindQuiet(san[2])) {
        const int to = SquareOfText(san);
        const int from = to + S::PushFrom;
        if (to < 0 || !IsOnBoard(from)) return 0;
        return MakeMoveCode(from, to, promotion);
      }
      const int to = SquareOfText(san + 1);
      if (to < 0) return 0;
      return Resolve<Us>(san[0], static_cast<Square>(to), WholeBoard);
    }
    case 4: {
      if (const MoveKind promotion = PromotionKindQuiet(san[3])) {
        const int to = SquareOfText(san + 1);
        if (to < 0 || !IsFileLetter(san[0])) return 0;
        const int from = to + (san[0] < san[1] ? S::TowardsHFrom : S::TowardsAFrom);
        if (!IsOnBoard(from)) return 0;
        const MoveKind kind = Board[to] != Empty ? PromotionKindCapture(san[3]) : promotion;
        return MakeMoveCode(from, to, kind);
      }
      if (const Move move = ParseBoardMove(san)) return move;
      const int to = SquareOfText(san + 2);
      if (to < 0) return 0;
      Bitboard mask = 0;
      if (IsFileLetter(san[1])) mask = FileMask(san[1]);
      if (IsRankDigit(san[1])) mask = RankMask(san[1]);
      if (mask == 0) return 0;
      return Resolve<Us>(san[0], static_cast<Square>(to), mask);
    }
    case 5:
      if (const Move move = ParseBoardMove(san + 1)) return move;
      return ParseBoardMove(san);
    default:
      return 0;
  }
}

constexpr Move (*ReadSanBySide[2])(const char*, int) = {ReadSan<Black>, ReadSan<White>};
constexpr Move (*ResolveBySide[2])(char, Square, Bitboard) = {Resolve<Black>, Resolve<White>};

}  // namespace

MoveKind PromotionKindQuiet(char letter) {
  switch (letter) {
    case 'Q': case 'q': return KindPromoQueen;
    case 'N': case 'n': return KindPromoKnight;
    case 'R': case 'r': return KindPromoRook;
    case 'B': case 'b': return KindPromoBishop;
    default: return 0;
  }
}

MoveKind PromotionKindCapture(char letter) {
  const MoveKind quiet = PromotionKindQuiet(letter);
  return quiet == 0 ? 0 : quiet + (KindCapPromoQueen - KindPromoQueen);
}

Move ResolveSanMove(const char* text, Square to, Bitboard mask) {
  if (!IsOnBoard(to)) return 0;
  return ResolveBySide[SideToMove & 1](text[0], to, mask);
}

Move ParseSan(const char* word) {
  char san[SanCopyLength + 1];
  int length = 0;
  for (int i = 0; i < SanCopyLength && word[i] != '\0'; ++i) {
    if (!IsDecoration(word[i])) san[length++] = word[i];
  }
  san[length] = '\0';
  return ReadSanBySide[SideToMove & 1](san, length);
}

}  // namespace zelkor
