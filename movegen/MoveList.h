// Move lists: the global move stack, the ordering-score scale, the history counters read by the picker,
// the rescoring of table move and killers, and the selection of the next move to search.
#pragma once

#include "position/Position.h"

namespace zelkor {

// Piece values for move ordering only, by piece code.
inline constexpr int16_t ExchangeValue[13] = {0, 100, 100, 310, 310, 315, 315, 500, 500, 950, 950, 2000, 2000};

// Score scale (higher is tried earlier).
inline constexpr int16_t ScoreTableMove = 30000;
inline constexpr int16_t ScoreKiller1 = -9998;
inline constexpr int16_t ScoreKiller2 = -9999;
inline constexpr int16_t ScoreQuiet = -30000;
inline constexpr int16_t ScoreCastleShort = -29000;
inline constexpr int16_t ScoreCastleLong = -29500;
inline constexpr int16_t ScoreEnPassant = -9500;
inline constexpr int16_t ScorePromoQueen = -9401;
inline constexpr int16_t ScoreHistoryModeBelow = -10000;

// Every node's list lies directly after its parent's; the deepest line of frames, each with the longest
// possible list, fits.
inline constexpr int MoveStackSize = MaxPly * MaxMoves;
extern MoveEntry MoveStack[MoveStackSize];

// [colour][from * 64 + to]: cutoff counters of the search, read by the picker's history mode.
extern uint32_t HistoryTable[2][4096];

// One node's move list as the search walks it: the list, the cursor, the moves to try first and the history
// keys of the picker's history mode. The search keeps one per ply inside its frame.
struct MoveOrdering {
  MoveEntry* MoveCursor;
  MoveEntry* MoveListEnd;  // null while the node's moves have not been generated
  Move TableMove;
  Move Killer1;
  Move Killer2;
  uint32_t OrderKeys[MaxMoves];
};

// Before the first pick of a root or interior node: the table move's entry gets 30000, Killer1's -9998,
// Killer2's -9999; moves not in the list change nothing.
void RescoreTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& ordering);

// The quiescence variant: the table move gets 30000, Killer1 gains 1500 and Killer2 1000.
void RaiseTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& ordering);

// Brings the entry to search next to ordering.MoveCursor (root and interior search). `historyMode` belongs to
// the node: false before its first pick, switched on once the best remaining score drops below -10000.
void PickNextMove(MoveOrdering& ordering, bool& historyMode);

// Score mode only (quiescence search).
void PickNextMoveByScore(MoveOrdering& ordering);

}  // namespace zelkor
