#include <algorithm>
#include <cstdio>

#include "notation/Notation.h"
#include "platform/Log.h"
#include "position/Attacks.h"
#include "search/SearchInternal.h"

namespace zelkor {

namespace {

constexpr int FullWindow = 8100;
constexpr int ReSearchBeta = 8099;
constexpr int AspirationWidth = 30;
constexpr int FirstDepth = 2;
constexpr int DeepestIteration = 127;
// From this depth on every iteration is printed; shallower ones only when they find a mate.
constexpr int FirstPrintedDepth = 7;
// A root entry above this is a mate already found: search it again from the start to confirm it.
constexpr int KnownMateAlpha = 8050;

constexpr const char* MissingRootEntryBanner =
    "**************************************************** WARNING "
    "*****************************************************************";

bool IsMateScore(int score, int depth) { return score <= depth - MateScore || score >= MateScore - depth; }

// Log lines are formatted into fixed buffers: the search allocates nothing.
template <typename... Values>
void LogFormatted(const char* format, Values... values) {
  char line[PvTextSize + 160];
  std::snprintf(line, sizeof line, format, values...);
  LogText(line);
}

// The line of one iteration, or the closing one, through the front end's writer or in the xboard format.
void ReportIteration(int depth, int score, bool closing) {
  SearchControlRecord& control = SearchControl;
  if (control.thinkingWriter != nullptr) {
    control.thinkingWriter(depth, score, control.nodeCount, control.pvText, closing);
  } else {
    WriteThinkingLine(control.thinkingOutput, depth, score, control.nodeCount, control.pvText);
  }
}

}  // namespace

void WriteThinkingLine(std::FILE* out, int depth, int score, uint32_t nodes, const char* variation) {
  if (out == nullptr) return;
  std::fprintf(out, "    %d     %.2f     %d     %u  %s\n", depth, score * 0.01, 0, nodes, variation);
  std::fflush(out);
}

Move Think() {
  SearchControlRecord& control = SearchControl;
  if (const Move draw = DrawResult(2); draw != 0) {
    RootResult() = MoveEntry{0, draw};
    return draw;
  }
  control.currentFrame = RootFrame;
  control.nodeCount = 0;
  control.checkCount[Black] = control.checkCount[White] = 0;
  RootResult().Move = 0;
  // The root list begins at the start of the move stack: its parent, the pondering frame, ends there.
  PonderFrame->MoveListEnd = MoveStack;
  RootFrame->MoveListEnd = nullptr;

  const int lastDepth = static_cast<int>(std::min<uint32_t>(control.maxDepth, DeepestIteration));
  int depth = control.everyIteration ? 1 : FirstDepth;
  int alpha = -FullWindow;
  int beta = FullWindow;
  Move resultMove = 0;
  int resultScore = 0;
  if (const TableEntry* entry = ProbeTable(SideToMove, PositionKey)) {
    const int stored = entry->score();
    if (entry->depth() >= FirstDepth) {
      if (entry->bound() == BoundExact) {
        alpha = stored - AspirationWidth;
        beta = stored + AspirationWidth;
        depth = std::min(entry->depth(), std::max(lastDepth, 1));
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
      }
      const int bound = score - 1;
      score = RootSearch(bound, ReSearchBeta);
      if (score <= bound || score >= ReSearchBeta) score = RootSearch(-FullWindow, ReSearchBeta);
      control.aspirationState = 0;
    }

    if (StopHonoured()) break;
    if (RootResult().Move == ResultStalemate) {
      resultMove = RootResult().Move;
      resultScore = RootResult().Score;
      break;
    }

    const bool mate = IsMateScore(score, depth);
    if (depth >= FirstPrintedDepth || mate || control.everyIteration) {
      const bool pondering = EngineState.load(std::memory_order_relaxed) == Pondering;
      if (pondering) LogText("-PONDER:");
      ReadPrincipalVariation(control.pvText, depth);
      LogFormatted("-E: %d:\t%d\t%s", depth, score, control.pvText);
      if (!pondering) ReportIteration(depth, score, false);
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

  if (EngineState.load(std::memory_order_relaxed) != Pondering) {
    ReadPrincipalVariation(control.pvText, depth);
    ReportIteration(depth, resultScore, true);
  }
  RootResult() = MoveEntry{static_cast<int16_t>(resultScore), resultMove};
  return resultMove;
}

}  // namespace zelkor
