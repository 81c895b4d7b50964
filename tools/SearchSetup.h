// Shared by the bench and the tactics runner: a search of the position set up by SetupPosition through the
// engine's Think.
#pragma once

#include <cstdio>

#include "position/Types.h"

namespace zelkor::tools {

// Runs Think to `depth` with thinking lines going to `thinking` (null: none); returns the chosen move.
Move SearchToDepth(int depth, std::FILE* thinking);

}  // namespace zelkor::tools
