// A UCI search from "go" to its "bestmove". The main thread keeps reading commands while the worker
// searches, so one more thread sees each search to its end: it waits out the budget (or the "stop" or
// "ponderhit" that a ponder or infinite search needs first), stops the worker and sends the one "bestmove".
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string_view>
#include <thread>

#include "engine/Engine.h"
#include "engine/Uci.h"
#include "movegen/Generate.h"
#include "movegen/MoveList.h"
#include "notation/Notation.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Log.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

namespace {

// Moves per period when "go" gives clocks without "movestogo" (sudden death), as xboard's "level 0".
constexpr uint32_t SuddenDeathMoves = 40;
constexpr int NoDepthLimit = 128;
constexpr int DeepestLimit = 127;

// What the reply thread needs to know of the running "go"; written by the main thread before it hands
// the search over.
struct GoOrder {
  bool hold = false;    // infinite or ponder: no "bestmove" before "stop" or "ponderhit"
  bool ponder = false;  // a ponder search: "ponderhit" turns it into the engine's own
  bool timed = false;   // moveBudgetMs limits the search
  bool exact = false;   // "movetime": no extra time for a search that is failing low
  Move bookMove = 0;    // answered from the book: no search runs
  bool noMove = false;  // the side to move has no legal move: no search runs
  bool mated = false;   // and it is in check
  uint32_t startTicks = 0;
};
GoOrder order;

Event goEvent(false);       // a search to see through; also wakes the thread to end
Event releaseEvent(false);  // "stop" or "ponderhit" during a hold
Event idleEvent(true);      // set while no "go" is running
bool goRunning = false;  // main thread only: a "go" was started and has not been finished yet
std::atomic<bool> stopAsked{false};
std::atomic<bool> released{false};
std::atomic<uint32_t> ponderHitTicks{0};
std::atomic<bool> repliesEnding{false};
std::thread replyThread;

uint32_t Clamped(int64_t value) { return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, UINT32_MAX)); }

uint32_t ElapsedMs() { return ProcessTicks() - order.startTicks; }

uint64_t NodesPerSecond(uint32_t nodes, uint32_t elapsed) {
  return uint64_t{nodes} * 1000 / std::max<uint32_t>(elapsed, 1);
}

// The UCI thinking line, written by the worker after each iteration and once more, as the search's
// summary, before its "bestmove".
void WriteUciThinking(const ThinkingReport& report) {
  const int score = report.score;
  const uint32_t nodes = report.nodes;
  char line[PvTextSize + 160];
  uint32_t elapsed = ElapsedMs();
  uint64_t nps = NodesPerSecond(nodes, elapsed);
  char scoreText[24];
  if (score >= MateBound) {
    std::snprintf(scoreText, sizeof scoreText, "mate %d", (MateScore - score + 1) / 2);
  } else if (score <= -MateBound) {
    std::snprintf(scoreText, sizeof scoreText, "mate -%d", (MateScore + score + 1) / 2);
  } else {
    std::snprintf(scoreText, sizeof scoreText, "cp %d", score);
  }
  // The variation ends in a space after its last move.
  const std::string_view moves = report.variation;
  std::snprintf(line, sizeof line, "info depth %d score %s nodes %u nps %llu time %u pv %.*s\n", report.depth,
                scoreText, nodes, static_cast<unsigned long long>(nps), elapsed,
                static_cast<int>(moves.empty() ? 0 : moves.size() - 1), moves.data());
  Send(line);
}

// The budget rules of the xboard loop, from the clocks of the side to move. A clock at or below zero, or
// only the opponent's clock, leaves no time: the search answers as soon as it can.
void SetBudget(const GoLimits& limits) {
  const Colour us = SideToMove;
  engineClockMs = NoClock;
  if (IsGiven(limits.clockMs[White]) || IsGiven(limits.clockMs[Black])) {
    movesPerPeriod = IsGiven(limits.movesToGo) && limits.movesToGo > 0 ? Clamped(limits.movesToGo)
                                                                        : SuddenDeathMoves;
    incrementMs = IsGiven(limits.incrementMs[us]) ? Clamped(limits.incrementMs[us]) : 0;
    SetEngineClock(IsGiven(limits.clockMs[us]) ? limits.clockMs[us] / 10 : 0);
    order.timed = true;
  }
  if (IsGiven(limits.moveTimeMs)) {
    moveBudgetMs = Clamped(limits.moveTimeMs);
    order.timed = true;
    order.exact = true;
  }
}

// The deepest iteration the limits allow: "depth", and a mate in N moves within 2N plies; at least one.
int DepthFromLimits(const GoLimits& limits) {
  int64_t depth = NoDepthLimit;
  if (IsGiven(limits.depth)) depth = std::clamp<int64_t>(limits.depth, 1, DeepestLimit);
  if (IsGiven(limits.mateMoves)) depth = std::min(depth, std::max<int64_t>(2 * limits.mateMoves, 1));
  return static_cast<int>(depth);
}

// Any legal move, the table's first: the answer when the game is drawn by rule but the interface asks on.
Move FallbackMove() {
  const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
  if (entry != nullptr && IsLegalGameMove(entry->move())) return entry->move();
  MoveEntry moves[MaxMoves];
  MoveEntry* end = GenerateAllMoves[SideToMove](moves);
  const MoveEntry* legal =
      std::find_if(moves, end, [](const MoveEntry& candidate) { return IsLegalGameMove(candidate.Move); });
  return legal != end ? legal->Move : Move{0};
}

// The reply the search expects after `move` (the second move of its line), else the table's, or 0; the
// board is as before afterwards.
Move ExpectedReply(Move move) {
  UndoRecord undo;
  SavePositionSnapshot(undo);
  MakeMove(move, undo);
  Move reply = LineReply(move);
  if (reply == 0) {
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    reply = entry != nullptr ? entry->move() : Move{0};
  }
  if (!IsLegalGameMove(reply)) reply = 0;
  UnmakeMove(move, undo);
  return reply;
}

const char* DrawText(Move code) {
  switch (code) {
    case ResultRepetition: return "the position is drawn by repetition";
    case ResultFiftyMoves: return "the position is drawn by the fifty-move rule";
    case ResultNoMaterial: return "the position is drawn: no material to mate";
    default: return nullptr;
  }
}

void SendBestMove() {
  MoveEntry result = order.bookMove != 0 ? MoveEntry{0, order.bookMove} : SearchResult();
  Move move = result.Move;
  if (!IsLegalGameMove(move)) {
    if (const char* text = DrawText(move)) SendInfoString(text);
    move = FallbackMove();
  }
  if (move == 0) {
    SendInfoString("no legal move");
    LogLine("-M: no legal move");
    Send("bestmove 0000\n");
    return;
  }
  char text[MoveTextSize];
  MoveToText(text, move);
  if (order.bookMove != 0) {
    LogLine("-M: move(book): ", text);
  } else {
    LogLine("move ", text, "\tscore: ", result.Score);
  }
  char line[32];
  Move reply = uciPonder ? ExpectedReply(move) : Move{0};
  if (reply != 0) {
    char replyText[MoveTextSize];
    MoveToText(replyText, reply);
    std::snprintf(line, sizeof line, "bestmove %s ponder %s\n", text, replyText);
  } else {
    std::snprintf(line, sizeof line, "bestmove %s\n", text);
  }
  Send(line);
}

// Lets the search run as the order says and stops it.
void EndSearch() {
  if (stopAsked) {
    StopEngine();
    return;
  }
  if (!order.timed) {
    while (!WaitForEngineIdle(UINT32_MAX)) {
    }
    StopEngine();
    return;
  }
  // The engine's own clock runs from the "go", or from the "ponderhit"; pondering counts towards the budget.
  uint32_t now = ProcessTicks();
  uint32_t clockStart = order.ponder ? ponderHitTicks.load() : order.startTicks;
  const ReplyAllowance allowance = AllowanceFrom(clockStart);
  uint32_t spent = now - order.startTicks;
  uint32_t budget = moveBudgetMs;
  uint32_t wait = SearchWaitMs(spent < budget ? budget - spent : 0, allowance);
  LogLine("-M: budget ", wait, " ms for this move");
  WaitForEngineIdle(wait);
  if (order.exact) {
    StopEngine();
  } else {
    StopEngineConditional(allowance);
  }
}

// Mate or stalemate on the board: nothing to search, the score is the game's result.
void SendNoMove() {
  Send(order.mated ? "info depth 0 score mate 0\n" : "info depth 0 score cp 0\n");
  LogLine("-M: no legal move");
  Send("bestmove 0000\n");
}

void SeeGoThrough() {
  // The checks of the move to send work on the position the "go" was given.
  TakeOverPosition();
  if (order.hold) {
    while (!released) releaseEvent.Wait();
  }
  if (order.noMove) {
    SendNoMove();
    return;
  }
  if (order.bookMove == 0) {
    EndSearch();
    // A ponder search that ended by itself (a mate found) held its line back: it goes out with the move.
    if (order.ponder && !stopAsked) ShowKeptThinking();
  }
  SendBestMove();
}

void ReplyThread() {
  for (;;) {
    goEvent.Wait();
    if (repliesEnding) return;
    SeeGoThrough();
    idleEvent.Set();
  }
}

}  // namespace

void SendInfoString(const char* text) {
  char line[320];
  std::snprintf(line, sizeof line, "info string %s\n", text);
  Send(line);
}

void StartUciReplies() {
  SearchControl.thinkingWriter = WriteUciThinking;
  SearchControl.everyIteration = true;
  repliesEnding = false;
  goRunning = false;
  idleEvent.Set();
  replyThread = std::thread(ReplyThread);
}

void EndUciReplies() {
  FinishGo();
  repliesEnding = true;
  goEvent.Set();
  replyThread.join();
  // The searches are the xboard loop's again (a test program may run both).
  SearchControl.thinkingWriter = nullptr;
  SearchControl.everyIteration = false;
  SearchControl.nodeLimit = UINT32_MAX;
}

void StartGo(const GoLimits& limits) {
  order = GoOrder{};
  order.startTicks = ProcessTicks();
  order.hold = limits.infinite || limits.ponder;
  order.ponder = limits.ponder;
  SetBudget(limits);
  const MoveStanding standing = GameMoveStanding();
  order.noMove = !standing.anyMove;
  order.mated = standing.inCheck;
  // Analysis wants a search, not the book.
  if (uciOwnBook && !limits.infinite && !order.noMove) order.bookMove = BookMove();
  if (order.bookMove != 0) {
    bookMovePlayed = true;
  } else if (order.timed && !order.exact) {
    LeaveBook();
  }
  stopAsked = false;
  released = false;
  releaseEvent.Reset();
  if (order.bookMove == 0 && !order.noMove) {
    SearchControl.nodeLimit = IsGiven(limits.nodes) ? Clamped(limits.nodes) : UINT32_MAX;
    EngineState = limits.ponder ? Pondering : Thinking;
    StartEngine(DepthFromLimits(limits));
  }
  goRunning = true;
  idleEvent.Reset();
  HandOverPosition();
  goEvent.Set();
}

void FinishGo() {
  if (!goRunning) return;
  stopAsked = true;
  stopRequested = true;
  released = true;
  releaseEvent.Set();
  idleEvent.Wait();
  goRunning = false;
}

void PonderHit() {
  if (!goRunning || !order.ponder || released) return;
  ponderHitTicks = ProcessTicks();
  if (order.bookMove == 0 && !order.noMove) EngineState = Thinking;
  released = true;
  releaseEvent.Set();
}

}  // namespace zelkor
