// Reading a position from FEN/EPD text into the working position, and the plain-text board dump.
#pragma once

#include "position/Position.h"

namespace zelkor {

// An EPD "bm" or "am" operation found after the position fields.
struct EpdOperation {
  char kind = 0;       // 'a' for "am", 'b' for "bm", 0 when there is none
  char moveText[10] = {};  // at most 9 characters
};

// Replaces the working position by the one in `text` (placement, side, castling, en passant, then an
// optional EPD operation) and resets the history stack and the game snapshot. Returns false for text that
// cannot be read and for positions the engine cannot play safely (see the implementation); the position
// must then not be used.
bool SetupBoard(const char* text, EpdOperation* operation = nullptr);

// The standard start position as setup text.
inline constexpr const char* StartPositionText = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Writes the 64 squares to standard output, rank 8 first.
void PrintBoard(const PieceCode squares[64]);

}  // namespace zelkor
