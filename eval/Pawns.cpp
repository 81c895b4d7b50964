// Pawn structure: material, square values, passed, doubled, isolated and attacked pawns, cached by pawn key.
#include <algorithm>
#include <atomic>
#include <iterator>

#include "eval/Evaluate.h"
#include "eval/SideTables.h"
#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor {

thread_local constinit uint32_t PawnHashTable[PawnHashSize];

namespace {

std::atomic<uint32_t> pawnHashClears{0};
thread_local constinit uint32_t pawnHashClearsSeen = 0;

}  // namespace

void CatchUpPawnHashClear() {
  const uint32_t clears = pawnHashClears.load(std::memory_order_acquire);
  if (clears == pawnHashClearsSeen) return;
  pawnHashClearsSeen = clears;
  std::fill(std::begin(PawnHashTable), std::end(PawnHashTable), 0u);
}

void ClearPawnHashTable() {
  pawnHashClears.fetch_add(1, std::memory_order_acq_rel);
  CatchUpPawnHashClear();
}

namespace {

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

    // Attacked: only a pawn neither isolated nor passed, below the seventh rank.
    if (isolated || passed || r < 16) continue;
    const Bitboard attackers = PawnAttacks[Us][s] & enemy;
    if (attackers == 0) continue;
    const Bitboard defenders = PawnAttacks[Them][s] & own;
    score -= 8 * (1 + FewSquareCount(attackers) - FewSquareCount(defenders));
  }
  return score;
}

}  // namespace

int16_t StorePawnScore(uint32_t& entry) {
  const int16_t* table = PawnTableByMaterial[MaterialIndex(TotalMaterial)];
  const auto score = static_cast<int16_t>(PawnTerms<White>(table) - PawnTerms<Black>(table));
  entry = static_cast<uint16_t>(score + PawnScoreBias) | (PawnKey & PawnTagMask);
  return score;
}

}  // namespace zelkor
