// Iterative deepening, the root, interior and quiescence searches, the principal variation, and the words
// the engine's two threads share about a search.
#pragma once

#include <atomic>
#include <cstdio>

#include "movegen/MoveList.h"
#include "position/Attacks.h"
#include "position/Position.h"

namespace zelkor {

// The engine's mode; written by the main thread, read by the worker. Analysing: a search without a move to
// play, for the person at the interface, that prints every iteration.
enum : uint32_t { Idle = 0, Thinking = 1, Pondering = 2, Waiting = 3, Quitting = 4, Analysing = 5 };
extern std::atomic<uint32_t> EngineState;

// Whether the searches print their thinking lines ("post" / "nopost"); written by the main thread.
extern std::atomic<bool> postThinking;

// Set by the main thread to end the running search; honoured from iteration depth 3 on.
extern std::atomic<bool> stopRequested;

// One record per search ply: the node's check state, its undo record, its move ordering and what the
// transposition table said about it. Make, unmake, the generators and the picker each take their part.
struct PlyFrame : CheckState, UndoRecord, MoveOrdering {
  uint32_t TableBound;
  int16_t TableScore;
  uint8_t TableDepth;
};

// The frame array of the calling thread: the pondering frame, then the root frame and one frame for every
// further ply.
extern thread_local constinit PlyFrame FrameArray[1 + MaxPly];
inline PlyFrame* PonderFrame() { return &FrameArray[0]; }
inline PlyFrame* RootFrame() { return &FrameArray[1]; }

// The longest line the search can collect: the root and the 127 interior plies below it each add a move.
inline constexpr int MaxPvMoves = 128;
// The variation text: six characters a move ("e7e8q ") and the terminator.
inline constexpr int PvTextSize = 6 * MaxPvMoves + 1;

// A line of moves, each legal after the ones before it, from the position it was collected in.
struct PrincipalLine {
  int length;
  Move moves[MaxPvMoves];
};

// One iteration's result as the thinking output reports it.
struct ThinkingReport {
  int depth;
  int score;              // search score, from the side to move's point of view
  uint32_t centiseconds;  // since the search started
  uint32_t nodes;
  const char* variation;
  int lineNumber = 1;  // 1: the best line; 2, 3, ...: the next best, when several lines are asked for
};

// The deepest iteration a search runs; NoDepthLimit asks for no limit and is kept at it.
inline constexpr int DeepestIteration = 127;
inline constexpr int NoDepthLimit = DeepestIteration + 1;

// ---- What the next search is asked for beyond its limits. Main thread, only while no search runs. ----
// How many best lines each iteration reports (MultiPV); 1 searches exactly as a single line does.
inline constexpr int MostPrincipalLines = 16;
// Search threads: the worker and its helpers, which share the transposition table.
inline constexpr int LeastThreadLimit = 64;
// The most search threads accepted: the machine's cores, and never fewer than LeastThreadLimit.
int MostSearchThreads();

// Root moves the search leaves out: xboard's "exclude" and every move outside UCI's "searchmoves".
struct RootExclusions {
  int count = 0;
  Move moves[MaxMoves];
  bool Contains(Move move) const {
    for (int i = 0; i < count; ++i) {
      if (moves[i] == move) return true;
    }
    return false;
  }
};

struct SearchSettingsRecord {
  int principalLines = 1;
  int threads = 1;
  RootExclusions excluded;
};
extern SearchSettingsRecord SearchSettings;

// Starts or ends helper threads so that `count` threads search (1..MostSearchThreads()).
void SetSearchThreads(int count);

// A front end's own thinking line (the UCI loop's).
using ThinkingWriter = void (*)(const ThinkingReport& report);

// What the front ends set before a search and read after it; during a search only the thread that reports
// (the worker, or the caller of Think) writes it.
struct SearchControlRecord {
  std::atomic<int32_t> aspirationState;  // the reporting thread's: -1 while it re-searches a fail low
  std::atomic<uint32_t> maxDepth;
  PrincipalLine line;  // the line of the last completed iteration of the last Think, starting with its move
  HashKey lineKey;     // the key of the position that line starts from
  char pvText[PvTextSize];  // that line as text
  std::FILE* thinkingOutput = stdout;  // where thinking lines go; tools point it elsewhere
  uint32_t startTicks;                 // process clock when the running Think began, for the thinking lines
  bool everyIteration = false;         // iterations from depth 1, each one reported (analysis, UCI)
  ThinkingReport finalReport;          // the last line of the last Think, its variation in pvText
  bool finalPrinted;                   // whether that line went out (not while pondering)
  ThinkingWriter thinkingWriter = nullptr;      // set: lines go through it instead of thinkingOutput
  std::atomic<uint32_t> nodeLimit{UINT32_MAX};  // the search stops once it has made this many moves
  uint32_t nodeCount;  // moves made by every thread of the last Think
  MoveEntry result;    // the last Think's move (or result code) and score
};
extern SearchControlRecord SearchControl;

// What one search thread keeps about its own running search.
struct ThreadSearchRecord {
  int32_t checkCount[2];
  std::atomic<uint32_t> nodeCount;  // read by the reporting thread for the thinking lines' totals
  uint32_t iterationDepth;
  uint32_t nodeLimit = UINT32_MAX;
  int32_t aspirationState;
  const std::atomic<bool>* stop;  // the engine's stop, or the helpers' own
  // The running iteration is given up once another thread has completed one this much deeper or more.
  uint32_t overtakenLead;
  bool reports;  // the thread whose search reports (not a helper)
};
extern thread_local constinit ThreadSearchRecord ThreadSearch;

inline void CountNode() {
  ThreadSearch.nodeCount.store(ThreadSearch.nodeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// The worker's start: the position the next search starts from is the caller's (the main thread's game
// position); the worker takes it over before it searches.
void HandOverPosition();
void TakeOverPosition();

// Makes the calling thread's search tables ready before its first search: some systems give a thread its
// own storage only when it first touches it, which must not happen while it searches.
void ReadySearchThread();

// Searches the calling thread's position, with the helper threads when there are several; leaves the
// chosen move and score in SearchControl.result and returns the move, or a result code when none is to be
// played.
Move Think();

int RootSearch(int alpha, int beta);
int Search(int depth, int ply, int alpha, int beta, bool nullAllowed);
int Quiescence(int depth, int ply, int alpha, int beta);

// With the position after `played` on the board: the reply the last Think expects, the second move of its
// line when that line was searched from the position before and begins with `played`; otherwise 0.
Move LineReply(Move played);

// The null-move reduction for a node of `depth` whose side to move has `pieceMaterial`; 0: no null move.
constexpr int NullMoveReduction(int depth, int pieceMaterial) {
  if (pieceMaterial == 0) return 0;
  if (depth <= 6) return 2;
  if (pieceMaterial < 6) return 0;
  return pieceMaterial < 9 ? 2 : 3;
}

// Scores this close to MateScore are mates: the distance is the ply of the mate.
inline constexpr int MateBound = MateScore - MaxPly;


// The score as the interface reads it: centipawns, a mate in N moves as 100000 + N, mated in N as
// -100000 - N (N = 0: the side to move is mated on the board).
constexpr int InterfaceScore(int score) {
  if (score >= MateBound) return 100000 + (MateScore - score + 1) / 2;
  if (score <= -MateBound) return -100000 - (MateScore + score) / 2;
  return score;
}

// One thinking line, "ply score time nodes pv" with integers only. Nothing when out is null.
void WriteThinkingLine(std::FILE* out, const ThinkingReport& report);

// After a ponder hit: the final line of a pondering search that had ended before the hit, which pondering
// kept back, now that the search counts as the engine's own (when the interface wants thinking lines).
// Only while the worker is idle.
void ShowKeptThinking();

// The result of the last search.
inline const MoveEntry& SearchResult() { return SearchControl.result; }

// Clear the killer moves of every frame and the history counters of the move picker: the caller's at once,
// every other search thread's when it starts its next search.
void ClearKillers();
void ClearHistory();
// What a search thread does first: the clears asked for since its last search.
void CatchUpClears();

}  // namespace zelkor
