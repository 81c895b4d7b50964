// Helpers shared by the search's own files.
#pragma once

#include <algorithm>
#include <atomic>
#include <limits>

#include "position/MakeMove.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

// The stop word and the node limit count only from iteration depth 3 on, so the first two iterations always
// finish.
// Called when the thread has made its share of the node limit: whether the search's limit is reached. A
// helper stops at its share; the reporting thread, while the helpers have made less than theirs, takes a
// new share of what is left.
bool NodeLimitReached();

// The deepest iteration that any thread of the running search has completed.
extern std::atomic<uint32_t> DeepestCompleted;

// Also ends the running iteration once another thread has overtaken it: its result is in the table.
inline bool StopHonoured() {
  const ThreadSearchRecord& thread = ThreadSearch;
  return thread.iterationDepth > 2 &&
         (thread.stop->load(std::memory_order_relaxed) ||
          (thread.nodeCount.load(std::memory_order_relaxed) >= thread.nodeLimit && NodeLimitReached()) ||
          DeepestCompleted.load(std::memory_order_relaxed) >= thread.iterationDepth + thread.overtakenLead);
}

// Whether the search ended, rather than only its iteration being overtaken.
inline bool SearchEnded() {
  const ThreadSearchRecord& thread = ThreadSearch;
  return thread.stop->load(std::memory_order_relaxed) ||
         (thread.nodeCount.load(std::memory_order_relaxed) >= thread.nodeLimit && NodeLimitReached());
}

// Records a completed iteration for the other threads.
inline void CompletedIteration(int depth) {
  uint32_t deepest = DeepestCompleted.load(std::memory_order_relaxed);
  while (static_cast<uint32_t>(depth) > deepest &&
         !DeepestCompleted.compare_exchange_weak(deepest, static_cast<uint32_t>(depth), std::memory_order_relaxed)) {
  }
}

// The root's move list: the first entry holds the best move once an iteration has ended.
inline MoveEntry& RootEntry() { return MoveStack[0]; }

// The root moves the calling thread's search leaves out: the excluded moves, and while several lines are
// searched, the first moves of the lines already found.
extern thread_local constinit RootExclusions RootSkip;

// The helper threads (search/Threads.cpp): started by the reporting thread once its search is set up, from
// its position; stopped and waited for before it returns.
// `nodeShare`: the moves each helper may make, its part of the search's node limit.
void StartHelpers(uint32_t nodeShare);
void StopHelpers();
// The iteration the reporting thread is searching.
extern std::atomic<uint32_t> ReportingDepth;
// Moves made by the helpers in the running search.
uint32_t HelperNodeCount();
// A helper's search: iterative deepening without output until `stop`.
void HelperThink(int helperNumber, const std::atomic<bool>& stop, uint32_t nodeLimit);

// A node's list starts where its parent's ends; the root's parent is the pondering frame.
inline MoveEntry* ListStart(const PlyFrame& frame) { return (&frame - 1)->MoveListEnd; }

// Fetches the table buckets of the positions after the listed moves, so that their probes find them in the
// cache.
inline void PrefetchChildren(const MoveEntry* first, const MoveEntry* end) {
  const Colour child = Opponent(SideToMove);
  for (const MoveEntry* e = first; e < end; ++e) PrefetchBucket(child, ProbableKeyAfter(e->Move));
}

// The table keeps a mate score as the distance from the node that stored it, so that the same position
// reached at another ply reads its true distance from the root: a mate in so many plies from here is
// stored, and the ply of the node that reads it is added back.
inline int ScoreForTable(int score, int ply) {
  if (score >= MateBound) return score + ply;
  if (score <= -MateBound && score > NoScore) return score - ply;
  return score;
}
inline int ScoreFromTable(int stored, int ply) {
  if (stored >= MateBound) return stored - ply;
  if (stored <= -MateBound && stored > NoScore) return stored + ply;
  return stored;
}

// Stores a result of the node at `ply` for the position on the board.
inline void StoreResult(int ply, Move move, int depth, uint32_t bound, int score) {
  StoreEntry(SideToMove, PositionKey, move, depth, bound, ScoreForTable(score, ply));
}

// Probes the table for the current position into `entry` and records the entry's move and depth in the
// frame (no move and depth 0 when nothing matches). A book entry gives a move to try first and nothing
// else: its depth, bound and score bits are not a search result.
inline bool ProbeIntoFrame(PlyFrame& frame, TableEntry& entry) {
  const bool found = ReadTable(SideToMove, PositionKey, entry);
  frame.TableMove = found ? entry.move() : 0;
  frame.TableDepth = found && !IsBookEntry(entry) ? static_cast<uint8_t>(entry.depth()) : 0;
  return found;
}

// Records the score and bound of an entry deep enough to count, and returns the score as seen from the
// root of the node at `ply`.
inline int RecordTableScore(PlyFrame& frame, const TableEntry& entry, int ply) {
  const int score = ScoreFromTable(entry.score(), ply);
  frame.TableScore = static_cast<int16_t>(score);
  frame.TableBound = entry.bound();
  return score;
}

// The line the search expects from each ply on, collected as it searches: a node's line is its best move
// followed by the line of the child that move led to. Only a node whose score fell inside its window has a
// line its parent takes.
extern thread_local constinit PrincipalLine LineArray[MaxPly + 1];

inline void ClearLine(int ply) { LineArray[ply].length = 0; }

// The node at `ply` raised alpha with `move`: its line becomes the move and the child's line.
inline void ExtendLine(int ply, Move move) {
  PrincipalLine& line = LineArray[ply];
  const PrincipalLine& child = LineArray[ply + 1];
  const int childLength = std::min(child.length, MaxPvMoves - 1);
  line.moves[0] = move;
  std::copy_n(child.moves, childLength, line.moves + 1);
  line.length = childLength + 1;
}

// A node decided by an exact table score inside its window: its line is the table's move, when that move is
// legal here (a key collision can bring another position's move).
void SetTableLine(int ply, Move move);

// The line's moves in coordinates, each followed by a blank, into `buffer` of PvTextSize characters.
void WriteLineText(char* buffer, const PrincipalLine& line);

// Scores of any size may decide an interior node.
inline constexpr int NoScoreLimit = std::numeric_limits<int>::max();

// The table probe of the root and interior searches. Returns true with `score` set when an entry at least
// `depth` deep decides the node (exact, or a bound beyond the window), its score is below `decideBelow` and
// its move does not walk into a repetition. Otherwise a bound inside the window narrows it when `narrow`.
// A book entry never decides nor narrows.
inline bool ProbeNode(PlyFrame& frame, int ply, int depth, int& alpha, int& beta, int& score, int decideBelow,
                      bool narrow) {
  TableEntry entry;
  if (!ProbeIntoFrame(frame, entry) || IsBookEntry(entry) || entry.depth() < depth) return false;
  score = RecordTableScore(frame, entry, ply);
  const uint32_t bound = entry.bound();
  const bool lower = bound == BoundLower;
  if (bound == BoundExact || (lower && score >= beta) || (!lower && score <= alpha)) {
    return score < decideBelow && RepetitionAfter(frame.TableMove) <= 0;
  }
  if (narrow && score > alpha && score < beta) (lower ? alpha : beta) = score;
  return false;
}

// A cutoff teaches the killers (quiet and castling moves only) and the history counters (every move).
inline void RecordCutoff(PlyFrame& frame, Colour side, Move move, int depth) {
  const MoveKind kind = KindOf(move);
  if ((kind == KindQuiet || kind >= KindCastleBlackShort) && move != frame.Killer1) {
    frame.Killer2 = frame.Killer1;
    frame.Killer1 = move;
  }
  HistoryTable[side][move & 0xFFF] += static_cast<uint32_t>(depth * depth);
}

}  // namespace zelkor
