// Shared by the bench and the tactics runner: a fresh search of one position through the engine's Think.
#pragma once

#include <cstdio>

#include "position/Types.h"

namespace zelkor::tools {

// Sets up `fen` with empty search tables (transposition table, pawn cache, killers, history), as a new game
// would. False when the text is not a usable position.
bool PrepareSearch(const char* fen);

// Runs Think to `depth` with thinking lines going to `thinking` (null: none); returns the chosen move.
Move SearchToDepth(int depth, std::FILE* thinking);

}  // namespace zelkor::tools
