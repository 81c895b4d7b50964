#include <algorithm>
#include <cstdio>

#include "notation/Notation.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "movegen/Generate.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "search/SearchInternal.h"

namespace zelkor {

namespace {

constexpr int FullWindow = 8100;
constexpr int ReSearchBeta = 8099;
constexpr int AspirationWidth = 30;
constexpr int FirstDepth = 2;
// From this depth on every iteration is printed; shallower ones only when they find a mate.
constexpr int FirstPrintedDepth = 7;
// A root entry above this is a mate already found: search it again from the start to confirm it.
constexpr int KnownMateAlpha = 8050;

constexpr const char* MissingRootEntryBanner =
    "**************************************************** WARNING "
    "*****************************************************************";

bool IsMateScore(int score, int depth) { return score <= depth - MateScore || score >= MateScore - depth; }

// Thinking lines go out for the engine's own search and for analysis, never while pondering, and only
// while the interface asked for them.
bool PrintsThinking(uint32_t state) { return state != Pondering && postThinking.load(std::memory_order_relaxed); }

// A thinking line through the front end's writer, or in the xboard format.
void WriteReport(const ThinkingReport& report) {
  SearchControlRecord& control = SearchControl;
  if (control.thinkingWriter != nullptr) {
    control.thinkingWriter(report);
  } else {
    WriteThinkingLine(control.thinkingOutput, report);
  }
}

// Moves made so far by every thread of the running search.
uint32_t NodesSoFar() { return ThreadSearch.nodeCount.load(std::memory_order_relaxed) + HelperNodeCount(); }

void PrintThinking(int depth, int score, const char* variation, int lineNumber) {
  const uint32_t centiseconds = (ProcessTicks() - SearchControl.startTicks) / 10;
  WriteReport({depth, score, centiseconds, NodesSoFar(), variation, lineNumber});
}

// Log lines are formatted into fixed buffers: the search allocates nothing.
template <typename... Values>
void LogFormatted(const char* format, Values... values) {
  char line[PvTextSize + 160];
  std::snprintf(line, sizeof line, format, values...);
  LogText(line);
}

// Keeps as the reported line the root's collected line when it begins with `move`, the move the search
// would play now; otherwise the line kept already when it begins with the move; otherwise the move alone,
// when it is legal (a table move of another position is not).
void KeepLine(PrincipalLine& kept, Move move) {
  const PrincipalLine& root = LineArray[0];
  if (root.length > 0 && root.moves[0] == move) {
    kept = root;
  } else if (kept.length == 0 || kept.moves[0] != move) {
    SetTableLine(0, move);
    kept = LineArray[0];
  }
}
void KeepLineOf(Move move) { KeepLine(SearchControl.line, move); }

}  // namespace

bool NodeLimitReached() {
  ThreadSearchRecord& thread = ThreadSearch;
  if (!thread.reports) return true;
  const uint32_t limit = SearchControl.nodeLimit.load(std::memory_order_relaxed);
  const uint32_t total = NodesSoFar();
  if (total >= limit) return true;
  const auto threads = static_cast<uint32_t>(SearchSettings.threads);
  const uint32_t share = std::max<uint32_t>(1, (limit - total) / threads);
  thread.nodeLimit = thread.nodeCount.load(std::memory_order_relaxed) + share;
  return false;
}

namespace {

// A table's move for the root, or 0 when it is no legal move here (a key collision, or another thread's
// entry read while it was being written).
Move CheckedRootMove(Move move) {
  return move != 0 && !IsResultCode(move) && IsGenerated(move) && IsLegalMove(move) ? move : Move{0};
}

// The deepest iteration the running search may start.
int LastDepth() {
  return std::max(1, static_cast<int>(std::min<uint32_t>(SearchControl.maxDepth, DeepestIteration)));
}

// Resets the calling thread's search record and frames for a search of the position on its board.
void PrepareThread(const std::atomic<bool>& stop, uint32_t nodeLimit, uint32_t overtakenLead, bool reports) {
  CatchUpClears();
  ThreadSearchRecord& thread = ThreadSearch;
  thread.nodeCount.store(0, std::memory_order_relaxed);
  thread.checkCount[Black] = thread.checkCount[White] = 0;
  thread.iterationDepth = 0;
  thread.aspirationState = 0;
  thread.nodeLimit = nodeLimit;
  thread.stop = &stop;
  thread.overtakenLead = overtakenLead;
  thread.reports = reports;
  // The root list begins at the start of the move stack: its parent, the pondering frame, ends there.
  PonderFrame()->MoveListEnd = MoveStack;
  RootFrame()->MoveListEnd = nullptr;
  RootSkip = SearchSettings.excluded;
}

// The legal root moves that the search may play.
int AllowedRootMoves() {
  CheckState check;
  MoveEntry* const end = GenerateLegalCandidates(MoveStack, check);
  int allowed = 0;
  for (const MoveEntry* e = MoveStack; e < end; ++e) allowed += !RootSkip.Contains(e->Move) && IsLegalMove(e->Move);
  return allowed;
}

void SetAspiration(int32_t state) {
  ThreadSearch.aspirationState = state;
  SearchControl.aspirationState.store(state, std::memory_order_relaxed);
}

// The text of the next best lines of the iteration last reported, when several are asked for.
char otherLineTexts[MostPrincipalLines - 1][PvTextSize];

// One of the best lines of an iteration.
struct RankedLine {
  int score;
  PrincipalLine line;
};

// After the best line of an iteration: the next best lines, each the best of the moves the lines before it
// leave, searched with a full window. Returns how many lines the iteration has (fewer when stopped), best
// first; the root list keeps the best line's move first for the next iteration.
int SearchOtherLines(int wanted, RankedLine* lines) {
  const int keptCount = RootSkip.count;
  int found = 1;
  for (; found < wanted; ++found) {
    RootSkip.moves[RootSkip.count++] = lines[found - 1].line.moves[0];
    const int score = RootSearch(-FullWindow, ReSearchBeta);
    if (StopHonoured()) break;
    lines[found].score = score;
    lines[found].line.length = 0;
    KeepLine(lines[found].line, RootEntry().Move);
  }
  RootSkip.count = keptCount;
  std::stable_sort(lines, lines + found, [](const RankedLine& a, const RankedLine& b) { return a.score > b.score; });
  // A line's move was passed over by the searches after it, which may have left an ordering score on its
  // entry: each gets its line's score back, and the best goes first.
  MoveEntry* const end = RootFrame()->MoveListEnd;
  for (int k = found - 1; k >= 0; --k) {
    MoveEntry* const entry =
        std::find_if(MoveStack, end, [&](const MoveEntry& e) { return e.Move == lines[k].line.moves[0]; });
    if (entry == end) continue;
    entry->Score = static_cast<int16_t>(lines[k].score);
    if (k == 0) std::swap(*entry, *MoveStack);
  }
  return found;
}

}  // namespace

void WriteThinkingLine(std::FILE* out, const ThinkingReport& report) {
  if (out == nullptr) return;
  std::fprintf(out, "    %d     %d     %u     %u  %s\n", report.depth, InterfaceScore(report.score),
               report.centiseconds, report.nodes, report.variation);
  std::fflush(out);
}

void ShowKeptThinking() {
  SearchControlRecord& control = SearchControl;
  if (control.finalPrinted || !postThinking.load(std::memory_order_relaxed)) return;
  control.finalPrinted = true;
  WriteReport(control.finalReport);
}

Move Think() {
  SearchControlRecord& control = SearchControl;
  control.line.length = 0;
  control.lineKey = PositionKey;
  control.nodeCount = 0;
  if (const Move draw = DrawResult(2); draw != 0) {
    control.result = MoveEntry{0, draw};
    control.finalPrinted = true;  // nothing was searched, nothing is shown
    return draw;
  }
  control.startTicks = ProcessTicks();
  DeepestCompleted = 0;
  ReportingDepth = 0;
  // The reporting thread gives up an iteration only for a deeper one that a helper completed, and never
  // while it searches several lines, which the helpers do not.
  const uint32_t lead = SearchSettings.principalLines > 1 ? UINT32_MAX / 2 : 1;
  // A node limit is the search's: each thread makes its share of it.
  const uint32_t nodeLimit = control.nodeLimit.load(std::memory_order_relaxed);
  const auto threads = static_cast<uint32_t>(SearchSettings.threads);
  const uint32_t nodeShare = nodeLimit == UINT32_MAX ? nodeLimit : std::max<uint32_t>(1, nodeLimit / threads);
  PrepareThread(stopRequested, nodeShare, lead, true);
  // Moves left out at the root leave at least one to play: a list that leaves none is not applied.
  int linesWanted = 1;
  if (RootSkip.count > 0 || SearchSettings.principalLines > 1) {
    int allowed = AllowedRootMoves();
    if (allowed == 0) {
      RootSkip.count = 0;
      allowed = AllowedRootMoves();
    }
    linesWanted = std::max(1, std::min(SearchSettings.principalLines, allowed));
  }
  const bool restricted = RootSkip.count > 0;
  RootEntry().Move = 0;

  // The same start whatever is printed: the tree must not depend on the output.
  int depth = FirstDepth;
  int alpha = -FullWindow;
  int beta = FullWindow;
  Move resultMove = 0;
  int resultScore = 0;
  // A book entry has a move for the root's list to try first, but no result to start from; a search that
  // leaves moves out starts afresh, as the entry may be of a move it may not play.
  TableEntry entry;
  if (!restricted && ReadTable(SideToMove, PositionKey, entry) && !IsBookEntry(entry)) {
    const Move tableMove = CheckedRootMove(entry.move());
    const int stored = entry.score();
    if (entry.depth() >= FirstDepth && tableMove != 0) {
      if (entry.bound() == BoundExact) {
        alpha = stored - AspirationWidth;
        beta = stored + AspirationWidth;
        depth = entry.depth();
      } else if (entry.bound() == BoundLower) {
        if (stored > -FullWindow) alpha = stored;
      } else if (stored < FullWindow) {
        beta = stored;
      }
    }
    resultMove = tableMove;
    resultScore = stored;
    RootEntry() = MoveEntry{static_cast<int16_t>(stored), resultMove};
    if (RepetitionAfter(resultMove) > 0) depth = FirstDepth;
    if (alpha > KnownMateAlpha) {
      beta = FullWindow;
      depth = FirstDepth;
    }
  }

  char fen[96];
  PositionToFen(fen);
  LogFormatted("-FEN:\t%s", fen);
  ComputeCheckers(*RootFrame());
  StartHelpers(nodeShare);

  // A depth limit below the start depth (from the table or the first iteration) still gets one iteration.
  const int lastDepth = LastDepth();
  depth = std::min(depth, lastDepth);
  // The depth the final thinking line reports: the last iteration that completed.
  int completedDepth = depth;
  int score = resultScore;
  RankedLine lines[MostPrincipalLines];
  for (; depth <= lastDepth; ++depth) {
    ThreadSearch.iterationDepth = static_cast<uint32_t>(depth);
    ReportingDepth.store(static_cast<uint32_t>(depth), std::memory_order_relaxed);
    score = RootSearch(alpha, beta);
    if (score <= alpha) {
      SetAspiration(-1);
      const int bound = score + 1;
      score = RootSearch(-FullWindow, bound);
      if (score <= -FullWindow || score >= bound) score = RootSearch(-FullWindow, ReSearchBeta);
      SetAspiration(0);
    } else if (score >= beta) {
      SetAspiration(1);
      // The cutoff's move stands first in the root list.
      resultMove = RootEntry().Move;
      resultScore = score;
      KeepLineOf(resultMove);
      const int bound = score - 1;
      score = RootSearch(bound, ReSearchBeta);
      if (score <= bound || score >= ReSearchBeta) score = RootSearch(-FullWindow, ReSearchBeta);
      SetAspiration(0);
    }

    if (StopHonoured()) {
      if (SearchEnded()) break;
      // A helper completed a deeper iteration: this thread goes on from there, its root in the table.
      depth = static_cast<int>(std::min<uint32_t>(DeepestCompleted.load(), static_cast<uint32_t>(lastDepth))) - 1;
      continue;
    }
    CompletedIteration(depth);
    completedDepth = depth;
    KeepLineOf(RootEntry().Move);
    if (RootEntry().Move == ResultStalemate) {
      resultMove = RootEntry().Move;
      resultScore = RootEntry().Score;
      break;
    }
    int lineCount = 1;
    if (linesWanted > 1) {
      lines[0] = {score, control.line};
      lineCount = SearchOtherLines(linesWanted, lines);
      score = lines[0].score;
      control.line = lines[0].line;
    }

    const bool mate = IsMateScore(score, depth);
    const uint32_t state = EngineState.load(std::memory_order_relaxed);
    if (depth >= FirstPrintedDepth || mate || control.everyIteration) {
      if (state == Pondering) LogText("-PONDER:");
      WriteLineText(control.pvText, control.line);
      LogFormatted("-E: %d:\t%d\t%s", depth, score, control.pvText);
      if (PrintsThinking(state)) {
        PrintThinking(depth, score, control.pvText, 1);
        for (int k = 1; k < lineCount; ++k) {
          WriteLineText(otherLineTexts[k - 1], lines[k].line);
          PrintThinking(depth, lines[k].score, otherLineTexts[k - 1], k + 1);
        }
      }
    }
    resultMove = RootEntry().Move;
    resultScore = RootEntry().Score;
    if (mate) {
      LogFormatted("--- MATE: %d", score);
      break;
    }
    alpha = score - AspirationWidth;
    beta = score + AspirationWidth;
  }
  StopHelpers();
  DeepestCompleted = 0;  // no iteration of this search overtakes a later search's
  control.nodeCount = NodesSoFar();

  if (ReadTable(SideToMove, PositionKey, entry)) {
    if (entry.move() != resultMove) {
      char text[16] = "unknown";
      MoveToText(text, entry.move());
      LogFormatted("-E: DIFFERENT MOVE: %s a: %d b: %d score: %d **************** ", text, alpha, beta, score);
    }
  } else {
    LogText(MissingRootEntryBanner);
  }

  // The final line is the last completed iteration's, unless the move played is another one.
  if (control.line.length == 0 || control.line.moves[0] != resultMove) KeepLineOf(resultMove);
  WriteLineText(control.pvText, control.line);
  control.finalReport = {completedDepth, resultScore, (ProcessTicks() - control.startTicks) / 10, control.nodeCount,
                         control.pvText};
  control.finalPrinted = PrintsThinking(EngineState.load(std::memory_order_relaxed));
  if (control.finalPrinted) WriteReport(control.finalReport);
  control.result = MoveEntry{static_cast<int16_t>(resultScore), resultMove};
  return resultMove;
}

void HelperThink(int helperNumber, const std::atomic<bool>& stop, uint32_t nodeLimit) {
  PrepareThread(stop, nodeLimit, 0, false);
  if (RootSkip.count > 0 && AllowedRootMoves() == 0) RootSkip.count = 0;
  ComputeCheckers(*RootFrame());
  // A helper works ahead of the reporting thread, every other one two iterations ahead, so that the
  // threads do not all walk the same tree; what it completes the reporting thread takes from the table.
  const int ahead = 1 + (helperNumber - 1) % 2;
  int alpha = -FullWindow;
  int beta = FullWindow;
  int depth = FirstDepth;
  for (;;) {
    const int next = std::max(depth + 1, static_cast<int>(ReportingDepth.load(std::memory_order_relaxed)) + ahead);
    if (next > LastDepth()) return;
    if (next != depth + 1) {
      alpha = -FullWindow;
      beta = FullWindow;
    }
    depth = next;
    ThreadSearch.iterationDepth = static_cast<uint32_t>(depth);
    int score = RootSearch(alpha, beta);
    if (!StopHonoured() && (score <= alpha || score >= beta)) score = RootSearch(-FullWindow, ReSearchBeta);
    if (StopHonoured()) {
      if (SearchEnded()) return;
      alpha = -FullWindow;
      beta = FullWindow;
      continue;
    }
    CompletedIteration(depth);
    if (RootEntry().Move == ResultStalemate || IsMateScore(score, depth)) return;
    alpha = score - AspirationWidth;
    beta = score + AspirationWidth;
  }
}

}  // namespace zelkor
