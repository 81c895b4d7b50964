// Perft: the number of leaves of the legal move tree, counted with the generators, make/unmake and the
// king test exactly as the searches use them; the last ply's moves are counted by the cheaper pin and
// king-step tests instead. A check of all of these together and a speed measure.
#pragma once

#include <cstdint>

#include "position/Types.h"

namespace zelkor {

// Called once per legal root move, in generation order, with the leaves below it.
using PerftRootMove = void (*)(Move move, uint64_t leaves);

// Leaves `depth` plies below the working position (1 at depth 0), which is left as it was. Uses the
// move stack of the search, so it must not run while a search does. depth <= MaxPly.
uint64_t Perft(int depth, PerftRootMove onRootMove = nullptr);

}  // namespace zelkor
