// Constant tables, built once by InitTables before any position exists and read-only afterwards: attack
// tables by occupancy byte, leaper and pawn attacks, masks, the evaluation's square tables and their
// selection by material, and the Zobrist keys.
#pragma once

#include <bit>

#include "position/Types.h"

namespace zelkor {

// Builds every table below, in dependency order. Safe to call more than once.
void InitTables();

// The square of the least significant set bit (the set square nearest h1); b must not be 0. Loops that
// pop squares with it visit h1 first and a8 last, which fixes the order of generated moves.
inline Square SquareOfLowestBit(Bitboard b) { return static_cast<Square>(63 - std::countr_zero(b)); }

// The number of set squares. Written out because the plain x86-64 target the programs are built for has no
// population-count instruction, and std::popcount then calls a library routine: this inlines to a dozen
// register operations instead.
constexpr int SquareCount(Bitboard b) {
  b -= (b >> 1) & 0x5555555555555555ULL;
  b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
  b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((b * 0x0101010101010101ULL) >> 56);
}
static_assert(SquareCount(0) == 0 && SquareCount(~Bitboard{0}) == 64 && SquareCount(0x8000000000000001ULL) == 2);

// Single-square masks in the ordinary and the three rotated bit orders.
extern Bitboard SquareMask[64];
extern Bitboard SquareMaskByFile[64];
extern Bitboard SquareMaskDiagA1H8[64];
extern Bitboard SquareMaskDiagA8H1[64];

extern Bitboard KingAttacks[64];
extern Bitboard KnightAttacks[64];
extern Bitboard WhitePawnAttacks[64];
extern Bitboard BlackPawnAttacks[64];

// Indexed by colour, black first: the squares a pawn of that colour on s attacks, which are also the squares
// from which pawns of the other colour attack s.
inline constexpr const Bitboard* PawnAttacks[2] = {BlackPawnAttacks, WhitePawnAttacks};

// Sliding attacks by square and occupancy byte of the line.
extern Bitboard RankAttacks[64][256];
extern Bitboard FileAttacks[64][256];
extern Bitboard DiagA1H8Attacks[64][256];
extern Bitboard DiagA8H1Attacks[64][256];

extern uint8_t DiagA1H8Shift[64];
extern uint8_t DiagA1H8Mask[64];
extern uint8_t DiagA8H1Shift[64];
extern uint8_t DiagA8H1Mask[64];

extern Bitboard RookReach[64];
extern Bitboard BishopReach[64];
extern Bitboard QueenReach[64];

extern Bitboard FileOthers[64];
extern Bitboard AdjacentFiles[64];
extern Bitboard WhiteFrontSpan[64];
extern Bitboard BlackFrontSpan[64];
extern Bitboard WhiteFrontFile[64];
extern Bitboard BlackFrontFile[64];

extern Bitboard EnPassantByFile[64];
extern Bitboard EnPassantDiagA1H8[64];
extern Bitboard EnPassantDiagA8H1[64];

// The evaluation's square tables (values from white's side, first row = rank 8), chosen by TotalMaterial.
using SquareTable = int16_t[64];
inline constexpr int MaterialSelectorSize = 192;
extern const int16_t* KingTableByMaterial[MaterialSelectorSize];
extern const int16_t* PawnTableByMaterial[MaterialSelectorSize];
extern const int16_t* KnightTableByMaterial[MaterialSelectorSize];
extern const int16_t* BishopTableByMaterial[MaterialSelectorSize];
extern const int16_t* RookTableByMaterial[MaterialSelectorSize];
extern const int16_t* QueenTableByMaterial[MaterialSelectorSize];

// The sixteen tables the selectors point into, numbered as in the selection: King 0..3, Pawn 0..3, the
// others 0 (71 and above) and 1.
extern const SquareTable KingTables[4];
extern const SquareTable PawnTables[4];
extern const SquareTable KnightTables[2];
extern const SquareTable BishopTables[2];
extern const SquareTable RookTables[2];
extern const SquareTable QueenTables[2];

// Selector index for a material count; counts above the selectors' range use the opening tables.
inline int MaterialIndex(unsigned totalMaterial) {
  return totalMaterial < MaterialSelectorSize ? static_cast<int>(totalMaterial) : MaterialSelectorSize - 1;
}

// [piece code][square]; row 0 holds the en-passant squares (16..23, 40..47) and the castling rights
// (62, 58, 6, 2: the king's square after that castling).
extern HashKey ZobristTable[13][64];

// XOR of the row-0 entries of every right in a set of castling rights (indexed by the flags).
extern HashKey CastlingRightsKey[32];

// Rotations of an ordinary bitboard into the three rotated orders. Slow; setup and start-up only.
Bitboard RotateByFile(Bitboard b);
Bitboard RotateDiagA1H8(Bitboard b);
Bitboard RotateDiagA8H1(Bitboard b);

// Occupancy lookups on the current rotated sets.
inline Bitboard RankAttacksFrom(int s, Bitboard occupied) {
  return RankAttacks[s][(occupied >> (8 * (7 - RowOf(s)))) & 0xFF];
}
inline Bitboard FileAttacksFrom(int s, Bitboard occupiedByFile) {
  return FileAttacks[s][(occupiedByFile >> (8 * FileOf(s))) & 0xFF];
}
inline Bitboard DiagA1H8AttacksFrom(int s, Bitboard occupiedDiagA1H8) {
  return DiagA1H8Attacks[s][(occupiedDiagA1H8 >> DiagA1H8Shift[s]) & DiagA1H8Mask[s]];
}
inline Bitboard DiagA8H1AttacksFrom(int s, Bitboard occupiedDiagA8H1) {
  return DiagA8H1Attacks[s][(occupiedDiagA8H1 >> DiagA8H1Shift[s]) & DiagA8H1Mask[s]];
}

}  // namespace zelkor
