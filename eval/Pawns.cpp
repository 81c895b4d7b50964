// Pawn structure: material, square values, passed, doubled, isolated and attacked pawns, cached by pawn key.
#include <algorithm>
#include <iterator>

#include "eval/Evaluate.h"
#include "eval/SideTables.h"
#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor {

uint32_t PawnHashTable[PawnHashSize];

void ClearPawnHashTable() { std::fill(std::begin(PawnHashTable), std::end(PawnHashTable), 0u); }

namespace {

// Entry layout: bits 0-15 score + 8190 (0 = empty), bits 20-31 the storing key's bits 20-31.
constexpr uint32_t PawnIndexMask = PawnHashSize - 1;
constexpr uint32_t PawnTagMask = 0xFFF00000;
constexpr int PawnScoreBias = 8190;

// One side's pawns, from that side's point of view.
template <Colour Us>
int PawnTerms(const int16_t* table) {
  constexpr Colour Them = Opponent(Us);
  const Bitboard own = PieceSet[PawnOf(Us)];
  const Bitboard enemy = PieceSet[PawnOf(Them)];
  int score = 0;
  for (Bitboard pawns = own; pawns; pawns &= pawns - 1) {
    const int s = SquareOfLowestBit(pawns);
    const int r = Relative<Us>(s);
    score += PawnCentipawns + table[r];

    const bool doubled = (FileOthers[s] & own) != 0;
    // Of a doubled passed pair only the front pawn counts as passed.
    const bool passed = (FrontSpan[Us][s] & enemy) == 0 && (FrontFile[Us][s] & own) == 0;
    const bool isolated = (AdjacentFiles[s] & own) == 0;
    score -= 8 * doubled;
    score += passed * 16 * (7 - RowOf(r));
    score -= isolated * (18 + 6 * ((FrontFile[Us][s] & enemy) == 0));

    const int attackers = SquareCount(PawnAttacks[Us][s] & enemy);
    const int defenders = SquareCount(PawnAttacks[Them][s] & own);
    const bool exposed = !isolated && !passed && r >= 16 && attackers != 0;
    score -= exposed * 8 * (1 + attackers - defenders);
  }
  return score;
}

}  // namespace

int16_t EvaluatePawns() {
  uint32_t& entry = PawnHashTable[PawnKey & PawnIndexMask];
  const uint32_t stored = entry & 0xFFFF;
  if (((entry ^ PawnKey) & PawnTagMask) == 0 && stored != 0) {
    return static_cast<int16_t>(static_cast<int>(stored) - PawnScoreBias);
  }
  const int16_t* table = PawnTableByMaterial[MaterialIndex(TotalMaterial)];
  const auto score = static_cast<int16_t>(PawnTerms<White>(table) - PawnTerms<Black>(table));
  entry = static_cast<uint16_t>(score + PawnScoreBias) | (PawnKey & PawnTagMask);
  return score;
}

}  // namespace zelkor
