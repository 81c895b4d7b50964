// The first four FEN fields of the working position.
#include "notation/Notation.h"
#include "position/Position.h"

namespace zelkor {

namespace {

char* WriteCount(char* out, int count) {
  if (count != 0) *out++ = static_cast<char>('0' + count);
  return out;
}

}  // namespace

void PositionToFen(char* buffer) {
  char* out = buffer;
  int emptyRun = 0;
  for (int square = 0; square < 64; ++square) {
    if (square != 0 && FileOf(square) == 0) {
      out = WriteCount(out, emptyRun);
      emptyRun = 0;
      *out++ = '/';
    }
    const PieceCode piece = Board[square];
    if (piece == Empty) {
      ++emptyRun;
    } else {
      out = WriteCount(out, emptyRun);
      emptyRun = 0;
      *out++ = PieceLetters[piece];
    }
  }
  out = WriteCount(out, emptyRun);

  *out++ = ' ';
  *out++ = SideToMove == White ? 'w' : 'b';
  *out++ = ' ';
  const char* const rightLetters = "KQkq";
  constexpr uint16_t rightFlags[4] = {RightWhiteShort, RightWhiteLong, RightBlackShort, RightBlackLong};
  const char* const rightsStart = out;
  for (int i = 0; i < 4; ++i) {
    if (CastlingRights & rightFlags[i]) *out++ = rightLetters[i];
  }
  if (out == rightsStart) *out++ = '-';
  *out++ = ' ';
  if (EnPassantSquare == 0) {
    *out++ = '-';
  } else {
    out = WriteSquare(out, EnPassantSquare);
  }
  *out = '\0';
}

}  // namespace zelkor
