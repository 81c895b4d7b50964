// Square geometry seen from one colour's side, shared by the evaluation's per-colour terms.
#pragma once

#include "position/Tables.h"
#include "position/Types.h"

namespace zelkor {

// The square a piece of colour Us reads in a square table written from white's side: black pieces read
// the point-reflected square. Rows of the result count from the enemy's back rank.
template <Colour Us>
constexpr int Relative(int s) {
  return Us == White ? s : 63 - s;
}

// Indexed by colour, black first: the squares ahead of a pawn on three files and on its own file.
inline constexpr const Bitboard* FrontSpan[2] = {BlackFrontSpan, WhiteFrontSpan};
inline constexpr const Bitboard* FrontFile[2] = {BlackFrontFile, WhiteFrontFile};

}  // namespace zelkor
