// Coordinate move text: e2e4, e7e8q, castling as the king's move.
#include "notation/Notation.h"
#include "position/Position.h"

namespace zelkor {

namespace {

// Promotion letter by move kind; castling kinds never reach the lookup.
constexpr char PromotionLetterByKind[12] = {0, 0, 0, 0, 'q', 'n', 'r', 'b', 'q', 'n', 'r', 'b'};

constexpr const char* CastlingText[4] = {"e8g8", "e1g1", "e8c8", "e1c1"};

// What stands after the four square characters when no promotion letter does: the end of the word.
bool EndsWord(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The position a coordinate text is read against: the game snapshot or the working position.
struct CoordinateContext {
  const PieceCode* board;
  uint16_t rights;
  Square enPassant;
  bool upperCasePromotion;
};

Move ParseCoordinates(const char* text, const CoordinateContext& context) {
  const int from = SquareOfText(text);
  if (from < 0) return 0;
  const int to = SquareOfText(text + 2);
  // A square to itself is never a move; read as one it would capture the mover's own piece.
  if (to < 0 || to == from) return 0;

  // After the squares: the end of the word, or one promotion letter and then the end. Anything else, a
  // letter that names no piece included, is no move: read as a plain move it could drop what the sender
  // meant.
  const char fifth = text[4];
  MoveKind promotion = 0;
  if (!EndsWord(fifth)) {
    const bool letterAllowed = context.upperCasePromotion || (fifth >= 'a' && fifth <= 'z');
    promotion = letterAllowed ? PromotionKindQuiet(fifth) : 0;
    if (promotion == 0 || !EndsWord(text[5])) return 0;
  }

  const PieceCode mover = context.board[from];
  // Only a pawn (or what the sender takes for one on an empty square) promotes: a promotion letter on any
  // other move, castling included, makes the text no move at all.
  if (promotion != 0 && mover != Empty && !IsPawn(mover)) return 0;

  if (context.rights != 0 && promotion == 0) {
    if (from == 4 && to == 2 && (context.rights & RightBlackLong)) return CastleBlackLong;
    if (from == 4 && to == 6 && (context.rights & RightBlackShort)) return CastleBlackShort;
    if (from == 60 && to == 58 && (context.rights & RightWhiteLong)) return CastleWhiteLong;
    if (from == 60 && to == 62 && (context.rights & RightWhiteShort)) return CastleWhiteShort;
  }

  const bool targetOccupied = context.board[to] != Empty;
  if (promotion != 0) return MakeMoveCode(from, to, targetOccupied ? PromotionKindCapture(fifth) : promotion);
  if ((mover == Empty || IsPawn(mover)) && context.enPassant != 0 && context.enPassant == to) {
    return MakeMoveCode(from, to, KindEnPassant);
  }
  return MakeMoveCode(from, to, targetOccupied ? KindCapture : KindQuiet);
}

}  // namespace

char* MoveToText(char* buffer, Move move) {
  const MoveKind kind = KindOf(move);
  if (kind >= KindCastleBlackShort) {
    const char* text = CastlingText[kind - KindCastleBlackShort];
    for (int i = 0; i < 4; ++i) buffer[i] = text[i];
    buffer[4] = '\0';
    return buffer + 4;
  }
  char* end = WriteSquare(WriteSquare(buffer, FromSquare(move)), ToSquare(move));
  if (PromotionLetterByKind[kind] != '\0') *end++ = PromotionLetterByKind[kind];
  *end = '\0';
  return end;
}

Move ParseGameMove(const char* text) {
  return ParseCoordinates(
      text, {GameSnapshot.GameBoard, GameSnapshot.GameRights, GameSnapshot.GameEnPassant, false});
}

Move ParseBoardMove(const char* text) {
  return ParseCoordinates(text, {Board, CastlingRights, EnPassantSquare, true});
}

}  // namespace zelkor
