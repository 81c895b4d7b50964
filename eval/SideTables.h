// Square geometry seen from one colour's side and a small count, shared by the evaluation's terms.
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

// The number of set squares of a set that has at most three, cheaper than a full count.
constexpr int FewSquareCount(Bitboard b) {
  const Bitboard rest = b & (b - 1);
  return (b != 0) + (rest != 0) + ((rest & (rest - 1)) != 0);
}
static_assert(FewSquareCount(0) == 0 && FewSquareCount(0x8000000000000001ULL) == 2 && FewSquareCount(0x70) == 3);

}  // namespace zelkor
