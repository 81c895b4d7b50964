// Move lists: the global move stack, the ordering-score scale, the history counters read by the picker,
// the rescoring of table move and killers, and the selection of the next move to search.
#pragma once

#include "position/Position.h"

namespace zelkor {

// Piece values for move ordering only, by piece code.
inline constexpr int16_t ExchangeValue[13] = {0,
                                              PawnCentipawns,   PawnCentipawns,
                                              KnightCentipawns, KnightCentipawns,
                                              BishopCentipawns, BishopCentipawns,
                                              RookCentipawns,   RookCentipawns,
                                              QueenCentipawns,  QueenCentipawns,
                                              KingCentipawns,   KingCentipawns};

// Score scale (higher is tried earlier). From ScoreHistoryModeBelow down stand the moves that capture
// nothing, castling, under-promotions, interpositions and captures that lose material.
inline constexpr int16_t ScoreTableMove = 30000;
inline constexpr int16_t ScoreKiller1 = -9998;
inline constexpr int16_t ScoreKiller2 = -9999;
inline constexpr int16_t ScorePromoQueen = -9401;   // plus the victim's value for a capture
inline constexpr int16_t ScoreCapture = -9500;      // plus victim minus capturer, for a capture that keeps material
inline constexpr int16_t ScoreEnPassant = ScoreCapture;
inline constexpr int16_t ScorePawnCapture = -9600;  // plus the victim: ScoreCapture with a pawn as the capturer
inline constexpr int16_t ScoreHistoryModeBelow = -10000;
inline constexpr int16_t ScoreCastleShort = -29000;
inline constexpr int16_t ScoreCastleLong = -29500;
inline constexpr int16_t ScoreEvenExchange = -29985;  // plus the moving piece's square-table gain
inline constexpr int16_t ScoreQuiet = -30000;
inline constexpr int16_t ScoreLosingExchange = ScoreQuiet;  // plus the (negative) balance of the exchange
inline constexpr int16_t ScorePromoKnight = -30005;         // under-promotions: plus the victim for a capture
inline constexpr int16_t ScorePromoRook = -30025;
inline constexpr int16_t ScorePromoBishop = -30050;
inline constexpr int16_t ScoreDefendedKingCapture = -32767;
static_assert(ScorePawnCapture == ScoreCapture - PawnCentipawns);

// A material difference within this many centipawns counts as an even trade when captures are scored.
inline constexpr int EvenTradeMargin = 50;

// The quiescence search raises its killers' scores by these instead of replacing them.
inline constexpr int QuiescenceKiller1Raise = 1500;
inline constexpr int QuiescenceKiller2Raise = 1000;

// History mode orders by counter + score + HistoryKeyOffset, an unsigned sum in which every score counts
// as positive.
inline constexpr int HistoryKeyOffset = 33000;
static_assert(ScoreDefendedKingCapture + HistoryKeyOffset > 0);

// Every node's list lies directly after its parent's; the deepest line of frames, each with the longest
// possible list, fits.
inline constexpr int MoveStackSize = MaxPly * MaxMoves;
extern thread_local constinit MoveEntry MoveStack[MoveStackSize];

// [colour][from * 64 + to]: cutoff counters of the search, read by the picker's history mode.
extern thread_local constinit uint32_t HistoryTable[2][4096];

// One node's move list as the search walks it: the list, the cursor, the moves to try first and the history
// keys of the picker's history mode. The search keeps one per ply inside its frame.
struct MoveOrdering {
  MoveEntry* MoveCursor;
  MoveEntry* MoveListEnd;  // null while the node's moves have not been generated
  Move TableMove;
  Move Killer1;
  Move Killer2;
  int32_t OrderKeys[MaxMoves];  // unsigned keys stored with the top bit flipped, compared signed
};

// Before the first pick of a root or interior node: the table move's entry gets ScoreTableMove, Killer1's
// ScoreKiller1, Killer2's ScoreKiller2; moves not in the list change nothing.
void RescoreTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& ordering);

// The quiescence variant: the table move gets ScoreTableMove, the killers gain their raises.
void RaiseTableAndKillers(MoveEntry* first, MoveEntry* end, const MoveOrdering& ordering);

// Brings the entry to search next to ordering.MoveCursor (root and interior search). `historyMode` belongs to
// the node: false before its first pick, switched on once the best remaining score drops below ScoreHistoryModeBelow.
void PickNextMove(MoveOrdering& ordering, bool& historyMode);

// Score mode only (quiescence search).
void PickNextMoveByScore(MoveOrdering& ordering);

}  // namespace zelkor
