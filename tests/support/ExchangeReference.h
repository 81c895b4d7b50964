// The exchange evaluation in its plainest form: every attacker of both colours gathered first, then one loop
// of captures, with no shortcut. The engine's version answers some exchanges early; the tests hold it to
// this one on many real and random positions.
#pragma once

#include "position/Types.h"

namespace zelkor::testing {

int16_t ReferenceExchangeScore(PieceCode piece, Square from, Square to, Bitboard straightSliders,
                               Bitboard diagonalSliders);

}  // namespace zelkor::testing
