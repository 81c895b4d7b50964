// Whether a single move is possible by the movement rules alone (no king-safety test, never castling).
#pragma once

#include "position/Types.h"

namespace zelkor {

bool ValidateMove(Move move);

}  // namespace zelkor
