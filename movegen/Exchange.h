// Static exchange evaluation of a move onto a square, as an ordering score.
#pragma once

#include "position/Types.h"

namespace zelkor {

int16_t ExchangeScore(PieceCode piece, Square from, Square to, Bitboard straightSliders,
                      Bitboard diagonalSliders);

}  // namespace zelkor
