// Move text in coordinate notation, the FEN writer, and the forgiving SAN reader.
#pragma once

#include "position/Types.h"

namespace zelkor {

// Writes e2e4 / e7e8q (castling as the king's move); the buffer holds at least 6 characters. Returns a
// pointer to the terminating NUL.
char* MoveToText(char* buffer, Move move);

// The move a coordinate text names in the game snapshot / in the working position; 0 when the text is not
// move text. No legality test.
Move ParseGameMove(const char* text);
Move ParseBoardMove(const char* text);

// The first four FEN fields of the working position; the buffer holds at least 82 characters.
void PositionToFen(char* buffer);

// A move in SAN (or coordinates) for the working position; 0 when unreadable, impossible or ambiguous.
Move ParseSan(const char* word);
Move ResolveSanMove(const char* text, Square to, Bitboard mask);
unsigned PromotionKindQuiet(char letter);    // kind x 4096, 0 for other characters
unsigned PromotionKindCapture(char letter);  // kind x 4096, 0 for other characters

}  // namespace zelkor
