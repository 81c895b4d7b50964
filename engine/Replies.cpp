#include <algorithm>
#include <cstdio>

#include "engine/Engine.h"
#include "eval/Evaluate.h"
#include "movegen/Generate.h"
#include "movegen/MoveList.h"
#include "notation/Notation.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

std::atomic<bool> ponderEnabled{true};
std::atomic<Move> ponderMove{0};
bool bookMovePlayed = false;
InputVerdict (*inputWhileThinking)() = nullptr;

namespace {

// While the engine thinks, the input is looked at this often.
constexpr uint32_t InputLookMs = 10;

// The engine's tables besides the transposition table, counted against the interface's "memory".
constexpr uint64_t OtherTablesBytes =
    sizeof(PawnHashTable) + sizeof(MoveStack) + sizeof(FrameArray) + sizeof(HistoryTable) + sizeof(HistoryStack);
constexpr uint64_t BytesPerMegabyte = 1 << 20;

// The line for a search that found no move to play, by the side to move at the root.
const char* RootResultLine(Move result, Colour side) {
  switch (result) {
    case ResultMated: return side == White ? "0-1 {Zelkor mated 0}\n" : "1-0 {Zelkor mated 0}\n";
    case ResultStalemate: return "1/2-1/2 {Draw by stalemate (1)}\n";
    case ResultRepetition: return "1/2-1/2 {Draw by 3 fold repetition (2)}\n";
    case ResultFiftyMoves: return "1/2-1/2 {Draw by 50 moves rule (3)}\n";
    case ResultNoMaterial: return "1/2-1/2 {Draw by insufficient material to mate (4)}\n";
    default: return nullptr;
  }
}

// Makes the engine's expected reply and starts searching the position after it.
void StartPondering(Move played) {
  // The second move of the search's line; without one, the table's move for the position.
  Move expected = LineReply(played);
  if (expected == 0) {
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    expected = entry != nullptr ? entry->move() : Move{0};
  }
  // The table entry may belong to another position with the same key bits: its move is checked like the
  // interface's moves before it goes on the board.
  if (!ponderEnabled || !IsLegalGameMove(expected)) {
    LogLine("- NO ponder move");
    return;
  }
  SavePositionSnapshot(*PonderFrame());
  EngineState = Pondering;
  ponderMove = expected;
  MakeMove(expected, *PonderFrame());
  SearchControl.everyIteration = false;
  StartEngine(SearchDepth());
  char text[MoveTextSize];
  MoveToText(text, expected);
  LogLine("-ponder move: ", text);
}

bool SideToMoveIsMated() {
  const MoveStanding standing = GameMoveStanding();
  return standing.inCheck && !standing.anyMove;
}

}  // namespace

MoveStanding GameMoveStanding() {
  CheckState check;
  MoveEntry moves[MaxMoves];
  MoveEntry* end = GenerateLegalCandidates(moves, check);
  const bool anyMove =
      std::any_of(moves, end, [](const MoveEntry& entry) { return IsLegalGameMove(entry.Move); });
  return {anyMove, check.Checkers != 0};
}

// A win is claimed only when the board really shows mate, since an interface that checks claims forfeits
// the game on a false one.
const char* LineAfterMove(int score) {
  if (score == MateScore - 1) {
    if (SideToMoveIsMated()) return SideToMove == White ? "0-1 {Zelkor mates 1}\n" : "1-0 {Zelkor mates 1}\n";
    return nullptr;
  }
  if (score > MateScore - 50) {
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    if (entry != nullptr && entry->move() == ResultMated) {
      return SideToMove == White ? "0-1 {Zelkor mates 1#}\n" : "1-0 {Zelkor mates 1#}\n";
    }
    return nullptr;
  }
  switch (DrawResult(2)) {
    case ResultRepetition: return "1/2-1/2 {Draw by 3 fold repetition (22)}\n";
    case ResultFiftyMoves: return "1/2-1/2 {Draw by 50 moves rule (33)}\n";
    case ResultNoMaterial: return "1/2-1/2 {Draw by insufficient material to mate (44)}\n";
    default: return nullptr;
  }
}

void Send(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool IsLegalGameMove(Move move) {
  return move != 0 && !IsResultCode(move) && IsGenerated(move) && IsLegalMove(move);
}

bool PlayGameMove(Move move) {
  if (move == 0) return false;
  MakeHistoryRoom();
  // Game moves are never unmade (a take-back sets the game up again), so the undo record is dropped.
  UndoRecord undo;
  SavePositionSnapshot(undo);
  MakeMove(move, undo);
  RefreshGameSnapshot();
  ClearHistory();
  RecordGameMove(move);
  LogGameKey("");
  return true;
}

void LogGameKey(const char* prefix) {
  char key[24];
  std::snprintf(key, sizeof key, "%x %x", static_cast<unsigned>(PositionKey >> 32),
                static_cast<unsigned>(PositionKey & 0xFFFFFFFFu));
  LogLine(prefix, key);
}

bool AwaitSearch(uint32_t milliseconds) {
  const uint32_t start = ProcessTicks();
  bool watching = inputWhileThinking != nullptr;
  for (;;) {
    const uint32_t elapsed = ProcessTicks() - start;
    if (elapsed >= milliseconds) return false;
    const uint32_t left = milliseconds - elapsed;
    if (WaitForEngineIdle(watching ? std::min(left, InputLookMs) : left)) return false;
    if (!watching) continue;
    switch (inputWhileThinking()) {
      case InputVerdict::MoveNow: return true;
      case InputVerdict::KeepThinking: watching = false; break;  // the rest waits until the move is sent
      case InputVerdict::None: break;
    }
  }
}

void StartAnalysis() {
  EngineState = Analysing;
  SearchControl.everyIteration = true;
  StartEngine(128);
}

int64_t TableMemoryMb(uint32_t buckets) {
  const uint64_t bytes = uint64_t{buckets} * BytesPerBucketIndex + OtherTablesBytes;
  return static_cast<int64_t>((bytes + BytesPerMegabyte - 1) / BytesPerMegabyte);
}

void SetTableMemory(int64_t megabytes) {
  const uint64_t total = megabytes > 0 ? static_cast<uint64_t>(megabytes) * BytesPerMegabyte : 0;
  const uint64_t forTable = total > OtherTablesBytes ? total - OtherTablesBytes : 0;
  const bool resized = ResizeTranspositionTable(TableBucketsForBytes(forTable));
  const uint64_t bytes = uint64_t{TableBucketCount()} * BytesPerBucketIndex;
  LogLine("-M: memory ", megabytes, " MB: ", resized ? "" : "not available, kept ", TableBucketCount(),
          " buckets, ", bytes, " bytes in the transposition table");
}

void TakeBackPonderMove() {
  Move made = ponderMove;
  if (made == 0) return;
  UnmakeMove(made, *PonderFrame());
  ponderMove = 0;
}

Move BookMove() {
  const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
  return entry != nullptr && IsBookEntry(*entry) && IsLegalGameMove(entry->move()) ? entry->move() : Move{0};
}

void LeaveBook() {
  if (!bookMovePlayed) return;
  // The first search out of the book gets more time: the position is new to the engine.
  bookMovePlayed = false;
  uint64_t budget = moveBudgetMs;
  uint64_t raised = std::min(3 * budget, movesPerPeriod * budget / 10);
  moveBudgetMs = static_cast<uint32_t>(std::min<uint64_t>(raised, UINT32_MAX));
}

bool ReplyFromBook() {
  if (Move move = BookMove(); move != 0) {
    PlayGameMove(move);
    char line[16] = "move ";
    char* end = MoveToText(line + 5, move);
    LogLine("-M: move(book): ", line + 5);
    end[0] = '\n';
    end[1] = '\0';
    Send(line);
    bookMovePlayed = true;
    EngineState = Waiting;
    return true;
  }
  LeaveBook();
  return false;
}

void ReplyAfterSearch() {
  // The engine's own clock runs from here, also after a ponder hit.
  const ReplyAllowance allowance = AllowanceFrom(ProcessTicks());
  bool ponderHit = EngineState == Pondering;
  if (!ponderHit) {
    EngineState = Thinking;
    SearchControl.everyIteration = false;
    StartEngine(SearchDepth());
  }
  EngineState = Thinking;
  LogLine("M-WAIT ", ProcessTicks());

  uint32_t wait = moveBudgetMs;
  if (ponderHit) {
    // The time spent pondering counts towards the budget.
    uint32_t pondered = ProcessTicks() - searchStartTicks;
    wait = pondered < wait ? wait - pondered : 0;
  }
  wait = SearchWaitMs(wait, allowance);
  LogLine("-M: budget ", wait, " ms for this move");
  if (AwaitSearch(wait)) {
    LogLine("-M: move now");
    StopEngine();
  } else {
    StopEngineConditional(allowance);
  }
  if (ponderHit) ShowKeptThinking();

  MoveEntry result = SearchResult();
  const char* line = RootResultLine(result.Move, SideToMove);
  if (line == nullptr && IsLegalGameMove(result.Move)) {
    PlayGameMove(result.Move);
    char text[MoveTextSize];
    MoveToText(text, result.Move);
    char moveLine[16];
    std::snprintf(moveLine, sizeof moveLine, "move %s\n", text);
    Send(moveLine);
    LogLine("move ", text, "\tscore: ", result.Score);
    line = LineAfterMove(result.Score);
  } else if (line == nullptr) {
    // Never sent to the interface: a move that would corrupt the board.
    char text[MoveTextSize];
    MoveToText(text, result.Move);
    LogLine("-M: the search gave no playable move: ", text);
  }
  EngineState = Waiting;
  if (line != nullptr) {
    Send(line);
    LogLine("- NO ponder move");
    return;
  }
  StartPondering(result.Move);
}

}  // namespace zelkor
