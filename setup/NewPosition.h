// Setting up a new position for play or conversion: the board, and everything that belonged to the
// previous game (search tables, killers, history, pawn cache), the book, and the EPD move check.
#pragma once

namespace zelkor {

// False when the text is not a usable position or its "bm"/"am" move cannot be read; the position must
// then not be searched or played on.
bool SetupPosition(const char* text, bool useBook);

}  // namespace zelkor
