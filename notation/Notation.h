// Move text in coordinate notation, the FEN writer, and the forgiving SAN reader.
#pragma once

#include "position/Types.h"

namespace zelkor {

// The square named by a file letter and a rank digit at `text`; -1 when they are none. The digit is read
// only after a file letter, so a word that ends early is never read past its end.
constexpr int SquareOfText(const char* text) {
  if (text[0] < 'a' || text[0] > 'h') return -1;
  if (text[1] < '1' || text[1] > '8') return -1;
  return (text[0] - 'a') + 8 * ('8' - text[1]);
}

// Whether a word begins with two squares, as coordinate move text does: such a word that names no move is an
// illegal move, not some other command.
constexpr bool BeginsWithSquares(const char* text) {
  return SquareOfText(text) >= 0 && SquareOfText(text + 2) >= 0;
}

// Writes the two characters of a square; returns the position after them.
constexpr char* WriteSquare(char* out, int square) {
  out[0] = static_cast<char>('a' + FileOf(square));
  out[1] = static_cast<char>('8' - RowOf(square));
  return out + 2;
}

// Room for the longest move text, e7e8q, and its NUL.
constexpr int MoveTextSize = 6;

// Writes e2e4 / e7e8q (castling as the king's move); the buffer holds at least MoveTextSize characters.
// Returns a pointer to the terminating NUL.
char* MoveToText(char* buffer, Move move);

// The move a coordinate text names in the game snapshot / in the working position; 0 when the text is not
// move text. No legality test.
Move ParseGameMove(const char* text);
Move ParseBoardMove(const char* text);

// The first four FEN fields of the working position; the buffer holds at least 82 characters.
void PositionToFen(char* buffer);

// The same four fields for a long run of positions a move or two apart (the position file), with a chosen
// separator between the fields and no NUL: each rank's text is kept and rebuilt only when its squares have
// changed, which a move does to one or two ranks. Returns the end; the buffer holds 88 characters.
class FenFieldWriter {
 public:
  char* Write(char* out, char separator);

 private:
  uint64_t rankSquares_[8] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};  // as last written
  char rankText_[8][16] = {};  // at most 8 characters, and room for the writer's one beyond
  uint8_t rankLength_[8] = {};
};

// A move in SAN (or coordinates) for the working position; 0 when unreadable, impossible or ambiguous.
Move ParseSan(const char* word);
Move ResolveSanMove(const char* text, Square to, Bitboard mask);
// The promotion kind a letter names, plain or capturing; 0 for other characters.
MoveKind PromotionKindQuiet(char letter);
MoveKind PromotionKindCapture(char letter);

}  // namespace zelkor
