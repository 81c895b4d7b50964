// The opening book: lines of moves from the start position, loaded into the transposition table.
#pragma once

#include <string>

#include "position/Types.h"

namespace zelkor {

inline constexpr const char* BookFileName = "Zelkor.book";
inline constexpr int MaxBookLine = 64;

// The book to load: BookFileName in the working directory when there is such a file, else the one in the
// installation's data folder, else BookFileName again (and the loader reports it missing).
std::string BookPath();

// Replays every line of the book on the start position and stores its positions as book entries, the
// randomly chosen line last. True only when the chosen line was stored and the file was consistent.
bool LoadBook(const char* fileName);

// The same with the line drawn from a generator seeded with `seed` instead of the time in seconds.
bool LoadBook(const char* fileName, unsigned seed);

// Makes the moves (each checked against the generated moves), then takes them back storing a book entry
// for each position on the way. The position is unchanged afterwards either way.
bool ReplayBookLine(const Move* moves, int count);

}  // namespace zelkor
