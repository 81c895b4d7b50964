// The first four FEN fields of the working position.
#include <cstring>

#include "notation/Notation.h"
#include "position/Position.h"

namespace zelkor {

namespace {

// The placement text of the eight squares of one rank, a-file first; returns its length (1 to 8). Without
// branches: each character is written and kept or overwritten, since whether a square is empty is
// unpredictable and mispredictions cost more than the stores. Writes up to 9 characters.
int WriteRank(const PieceCode* squares, char* out) {
  char* const start = out;
  int emptyRun = 0;
  for (int file = 0; file < 8; ++file) {
    const bool empty = squares[file] == Empty;
    *out = static_cast<char>('0' + emptyRun);
    out += !empty && emptyRun != 0;
    *out = PieceLetters[squares[file]];
    out += !empty;
    emptyRun = (emptyRun + 1) * empty;
  }
  *out = static_cast<char>('0' + emptyRun);
  out += emptyRun != 0;
  return static_cast<int>(out - start);
}

// Side to move, castling rights and en-passant square, each after a separator; returns the end.
char* WriteStateFields(char* out, char separator) {
  *out++ = separator;
  *out++ = SideToMove == White ? 'w' : 'b';
  *out++ = separator;
  const char* const rightLetters = "KQkq";
  constexpr uint16_t rightFlags[4] = {RightWhiteShort, RightWhiteLong, RightBlackShort, RightBlackLong};
  const char* const rightsStart = out;
  for (int i = 0; i < 4; ++i) {
    if (CastlingRights & rightFlags[i]) *out++ = rightLetters[i];
  }
  if (out == rightsStart) *out++ = '-';
  *out++ = separator;
  if (EnPassantSquare == 0) {
    *out++ = '-';
  } else {
    out = WriteSquare(out, EnPassantSquare);
  }
  return out;
}

}  // namespace

void PositionToFen(char* buffer) {
  char* out = buffer;
  for (int rank = 0; rank < 8; ++rank) {
    if (rank != 0) *out++ = '/';
    out += WriteRank(Board + 8 * rank, out);
  }
  *WriteStateFields(out, ' ') = '\0';
}

char* FenFieldWriter::Write(char* out, char separator) {
  for (int rank = 0; rank < 8; ++rank) {
    uint64_t squares;
    std::memcpy(&squares, Board + 8 * rank, sizeof squares);
    if (squares != rankSquares_[rank]) {
      rankSquares_[rank] = squares;
      rankLength_[rank] = static_cast<uint8_t>(WriteRank(Board + 8 * rank, rankText_[rank]));
    }
    if (rank != 0) *out++ = '/';
    std::memcpy(out, rankText_[rank], 8);
    out += rankLength_[rank];
  }
  return WriteStateFields(out, separator);
}

}  // namespace zelkor
