#include <algorithm>
#include <cstdio>

#include "notation/Notation.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "position/Attacks.h"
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

void PrintThinking(int depth, int score) {
  SearchControlRecord& control = SearchControl;
  const uint32_t centiseconds = (ProcessTicks() - control.startTicks) / 10;
  WriteReport({depth, score, centiseconds, control.nodeCount, control.pvText});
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
void KeepLineOf(Move move) {
  PrincipalLine& kept = SearchControl.line;
  const PrincipalLine& root = LineArray[0];
  if (root.length > 0 && root.moves[0] == move) {
    kept = root;
  } else if (kept.length == 0 || kept.moves[0] != move) {
    SetTableLine(0, move);
    kept = LineArray[0];
  }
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
  if (const Move draw = DrawResult(2); draw != 0) {
    RootResult() = MoveEntry{0, draw};
    control.finalPrinted = true;  // nothing was searched, nothing is shown
    return draw;
  }
  control.currentFrame = RootFrame;
  control.startTicks = ProcessTicks();
  control.nodeCount = 0;
  control.checkCount[Black] = control.checkCount[White] = 0;
  RootResult().Move = 0;
  // The root list begins at the start of the move stack: its parent, the pondering frame, ends there.
  PonderFrame->MoveListEnd = MoveStack;
  RootFrame->MoveListEnd = nullptr;

  // The same start whatever is printed: the tree must not depend on the output.
  int depth = FirstDepth;
  int alpha = -FullWindow;
  int beta = FullWindow;
  Move resultMove = 0;
  int resultScore = 0;
  // A book entry has a move for the root's list to try first, but no result to start from.
  if (const TableEntry* entry = ProbeTable(SideToMove, PositionKey); entry != nullptr && !IsBookEntry(*entry)) {
    const int stored = entry->score();
    if (entry->depth() >= FirstDepth) {
      if (entry->bound() == BoundExact) {
        alpha = stored - AspirationWidth;
        beta = stored + AspirationWidth;
        depth = entry->depth();
      } else if (entry->bound() == BoundLower) {
        if (stored > -FullWindow) alpha = stored;
      } else if (stored < FullWindow) {
        beta = stored;
      }
    }
    resultMove = entry->move();
    resultScore = stored;
    RootResult() = MoveEntry{static_cast<int16_t>(stored), resultMove};
    if (RepetitionAfter(resultMove) > 0) depth = FirstDepth;
    if (alpha > KnownMateAlpha) {
      beta = FullWindow;
      depth = FirstDepth;
    }
  }

  char fen[96];
  PositionToFen(fen);
  LogFormatted("-FEN:\t%s", fen);
  ComputeCheckers(*RootFrame);

  // A depth limit below the start depth (from the table or the first iteration) still gets one iteration.
  const int lastDepth = std::max(1, static_cast<int>(std::min<uint32_t>(control.maxDepth, DeepestIteration)));
  depth = std::min(depth, lastDepth);
  // The depth the final thinking line reports: the last iteration that completed.
  int completedDepth = depth;
  int score = resultScore;
  for (; depth <= lastDepth; ++depth) {
    control.iterationDepth = static_cast<uint32_t>(depth);
    score = RootSearch(alpha, beta);
    if (score <= alpha) {
      control.aspirationState = -1;
      const int bound = score + 1;
      score = RootSearch(-FullWindow, bound);
      if (score <= -FullWindow || score >= bound) score = RootSearch(-FullWindow, ReSearchBeta);
      control.aspirationState = 0;
    } else if (score >= beta) {
      control.aspirationState = 1;
      if (const TableEntry* entry = ProbeTable(SideToMove, PositionKey)) {
        resultMove = entry->move();
        resultScore = score;
        KeepLineOf(resultMove);
      }
      const int bound = score - 1;
      score = RootSearch(bound, ReSearchBeta);
      if (score <= bound || score >= ReSearchBeta) score = RootSearch(-FullWindow, ReSearchBeta);
      control.aspirationState = 0;
    }

    if (StopHonoured()) break;
    completedDepth = depth;
    KeepLineOf(RootResult().Move);
    if (RootResult().Move == ResultStalemate) {
      resultMove = RootResult().Move;
      resultScore = RootResult().Score;
      break;
    }

    const bool mate = IsMateScore(score, depth);
    const uint32_t state = EngineState.load(std::memory_order_relaxed);
    if (depth >= FirstPrintedDepth || mate || control.everyIteration) {
      if (state == Pondering) LogText("-PONDER:");
      WriteLineText(control.pvText, control.line);
      LogFormatted("-E: %d:\t%d\t%s", depth, score, control.pvText);
      if (PrintsThinking(state)) PrintThinking(depth, score);
    }
    resultMove = RootResult().Move;
    resultScore = RootResult().Score;
    if (mate) {
      LogFormatted("--- MATE: %d", score);
      break;
    }
    alpha = score - AspirationWidth;
    beta = score + AspirationWidth;
  }

  if (const TableEntry* entry = ProbeTable(SideToMove, PositionKey)) {
    if (entry->move() != resultMove) {
      char text[16] = "unknown";
      MoveToText(text, entry->move());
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
  RootResult() = MoveEntry{static_cast<int16_t>(resultScore), resultMove};
  return resultMove;
}

}  // namespace zelkor
