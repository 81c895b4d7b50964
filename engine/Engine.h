// Engine control: the xboard and UCI command loops, the worker thread that runs the searches, and the
// replies that connect the game to the search (moves, result lines, pondering).
#pragma once

#include <atomic>
#include <cstdint>

#include "position/Types.h"
#include "search/Search.h"

namespace zelkor {

// Moves per period when the interface names none ("level 0", UCI's clocks without "movestogo").
inline constexpr uint32_t DefaultMovesPerPeriod = 40;

// Milliseconds a move takes to reach the interface's clock (pipes, the interface, a network): taken from
// every time the engine gives itself. Set by the option "Move Overhead" in both protocols.
inline constexpr uint32_t DefaultMoveOverheadMs = 30;
inline constexpr uint32_t MostMoveOverheadMs = 5000;
inline constexpr const char* MoveOverheadOption = "Move Overhead";

// The engine's own clock as of the last "time", or NoClock before the first one (and after "test").
inline constexpr uint64_t NoClock = UINT64_MAX;

enum class InputVerdict { None, KeepThinking, MoveNow };

// What a front end hands the core besides its text, which goes out through Send: how it writes a line of
// the search, and how it looks at input while the engine thinks for its own move (it reads what it needs
// and says whether the engine should move at once; null: the input waits until the move has been sent).
struct FrontEnd {
  ThinkingWriter writeThinking = nullptr;
  InputVerdict (*inputWhileThinking)() = nullptr;
};

// ---- Engine control: what the front ends and the replies share about the game and its searches. ----
// Written by the main thread unless said otherwise; every time in milliseconds unless said otherwise.
struct EngineControlRecord {
  // xboard's time control.
  std::atomic<uint32_t> movesPerPeriod{DefaultMovesPerPeriod};  // from "level"; never 0
  std::atomic<uint32_t> incrementMs{0};                         // from "level"
  std::atomic<uint32_t> moveBudgetMs{0};  // from "time"; raised for the first move out of the book
  // Fixed time per move from "st"; 0 when the clock and "level" decide. The interface may still send "time"
  // with it.
  std::atomic<uint32_t> fixedMoveMs{0};
  // Deepest iteration the engine's searches may run ("sd"); 0 when there is no limit.
  std::atomic<uint32_t> depthLimit{0};
  std::atomic<uint64_t> engineClockMs{NoClock};
  // Both protocols.
  std::atomic<uint32_t> moveOverheadMs{DefaultMoveOverheadMs};
  std::atomic<uint32_t> searchStartTicks{0};  // process clock when the running search started; 0 when none
  // Pondering and the book.
  std::atomic<bool> ponderEnabled{true};
  std::atomic<Move> ponderMove{0};  // the expected reply, made on the board while pondering; 0 when none
  bool bookMovePlayed = false;      // main thread only
  // False before the first setup and after a setup that failed: no move is played and nothing is searched
  // until a setup succeeds. Main thread only.
  bool positionReady = false;
  // The interface's choices for the next searches, which StartSearch hands to the search: the lines each
  // iteration reports (MultiPV), the search threads, the root moves left out.
  int principalLines = 1;
  int searchThreads = 1;
  RootExclusions excluded;
  // The protocol loop in use.
  FrontEnd frontEnd;
};
extern EngineControlRecord Control;

// Every value of the record as at the engine's start (a new session; tests between their cases). The worker
// must be idle.
void ResetEngineControl();

// The front end that the searches report to, from its start to its end (the worker idle).
void AttachFrontEnd(const FrontEnd& frontEnd);
void DetachFrontEnd();

// Sets the move overhead from an option value, clamped to 0..MostMoveOverheadMs.
void SetMoveOverhead(int64_t milliseconds);

// ---- Time arithmetic. ----
// The budget for a clock of `centiseconds`: increment plus the period's share, in unsigned 32-bit.
uint32_t BudgetFromClock(uint32_t centiseconds, uint32_t movesPerPeriod, uint32_t incrementMs);

// "time N": the budget and the engine's clock; a negative clock counts as an empty one.
void SetEngineClock(int64_t centiseconds);

// "level M B I": 0 moves per period means 40; `increment` in seconds. Values that are missing (null) or
// negative keep the previous setting. A level ends any fixed time per move.
void SetLevel(const int64_t* moves, const int64_t* increment);

// The text after "level": moves per period, the base time as minutes or "M:SS" (read past, the clock in
// "time" says all), and the increment in seconds, which may have a fraction ("0.5"). Missing or malformed
// values keep the previous setting.
void SetLevelFromText(const char* text);

// "st": `seconds` per move (a fraction allowed), "st 0" or a malformed text ends it. Sets the budget.
void SetMoveTimeFromText(const char* text);

// "sd": no iteration deeper than `depth` (at least 1, at most the search's deepest); 0 or less clears it.
void SetDepthLimit(int64_t depth);

// The depth to start the engine's searches with: the "sd" limit, or NoDepthLimit.
int SearchDepth();

// The budget for a fixed time per move: the time less the same kind of margin as on the clock.
uint32_t FixedMoveBudget();

// The most the engine may spend on one move, measured from the moment it is asked to move: its own clock
// less a safety margin (never below a few milliseconds), and no more than a fixed time per move allows;
// UINT32_MAX while neither is known.
uint32_t SpendableMs();
// The same for a clock and a fixed time per move given as values (NoClock, 0: not known).
uint32_t SpendableFrom(uint64_t clockMs, uint32_t fixedMs);

// The time one reply may still take: counted from the moment the engine was asked to move.
struct ReplyAllowance {
  uint32_t startTicks;
  uint32_t allowanceMs;
  uint32_t RemainingMs() const;
};

// The allowance of a reply asked for at `startTicks` that may spend `spendableMs` (UINT32_MAX: no limit
// known), less the move overhead.
ReplyAllowance AllowanceFrom(uint32_t startTicks, uint32_t spendableMs);

// How long to let the search run: the part of the budget still open, less the move overhead, and no more
// than the reply may still take.
uint32_t SearchWaitMs(uint32_t budgetLeftMs, const ReplyAllowance& allowance);

// ---- The worker thread and the hand-over (all called by the main thread). ----
// Starts the worker; it signals the stopped event and waits for a start.
void LaunchWorker();
// Stops any search, wakes the worker with Quitting and waits until the thread has ended.
void EndWorker();

void StartEngine(int depth);
void StopEngine();
// Lets a search of `budgetMs` that is failing low run on for extra time, within what the reply may still
// take, then stops it.
void StopEngineConditional(const ReplyAllowance& allowance, uint32_t budgetMs);
// Waits for the worker to become idle for at most the given time; true when it did.
bool WaitForEngineIdle(uint32_t milliseconds);

// ---- One search for a move, as either front end asks for it (main thread, or UCI's reply thread). ----
// What the search is asked for: its limits and how its time is reckoned. The lines it reports (MultiPV),
// the root moves it may play and its threads are the interface's choices in the control record.
struct SearchRequest {
  uint32_t mode = Thinking;     // Thinking, Pondering or Analysing
  int depth = NoDepthLimit;     // the deepest iteration
  uint32_t nodes = UINT32_MAX;  // the search stops once it has made this many moves
  bool everyIteration = false;  // every iteration reported, from depth 1 (analysis, UCI)
  bool timed = false;           // the budget ends the search; otherwise it ends by itself or is stopped
  bool exact = false;           // a fixed time: no extra time for a search that is failing low
  uint32_t budgetMs = 0;
  uint32_t spendableMs = UINT32_MAX;  // the most the reply may take; UINT32_MAX while no clock says
};

// Starts the search on the game position (the worker idle), with the interface's choices.
void StartSearch(const SearchRequest& request);

// Lets the running search take its time, then stops it: an untimed search until it ends by itself, a timed
// one for its budget less `spentMs`, within what a reply asked for at `clockStart` may take, watching the
// input. True when the interface asked for the move at once.
bool SeeSearchThrough(const SearchRequest& request, uint32_t clockStart, uint32_t spentMs);

// With the position after `played` on the board: the reply the engine expects (the second move of the
// search's line, else the table's move), checked like the interface's moves; 0 when there is none.
Move ExpectedReply(Move played);

// The xboard loop's thinking line: as the search writes it, unless the search has been silenced.
void WriteXboardThinking(const ThinkingReport& report);
// No further thinking line of the running search reaches the interface (its position is being given up);
// the next StartEngine lets lines out again.
void SilenceThinking();

void EngineThread();

// ---- Output to the interface (standard output, unbuffered). ----
void Send(const char* text);

// ---- Input while the engine thinks for its own move. ----
// Waits for the running search to end by itself, for at most `milliseconds`, watching the input; true when
// the interface asked for the move at once.
bool AwaitSearch(uint32_t milliseconds);

// ---- Game moves and replies. ----
// True when the move is among the side to move's moves and does not leave its king attacked. Only while the
// worker is idle.
bool IsLegalGameMove(Move move);

// Whether the side to move on the game board has a legal move, and whether it is in check: no move is mate
// in check and stalemate otherwise. Only while the worker is idle.
struct MoveStanding {
  bool anyMove;
  bool inCheck;
};
MoveStanding GameMoveStanding();

bool PlayGameMove(Move move);
// The result line that the engine's own move, just played on the game board with `score`, calls for (the
// opponent is to move), or null.
const char* LineAfterMove(int score);
// The book's move for the game position (checked like the interface's moves, and one the root may play),
// or 0.
Move BookMove();
// After book moves, the first search out of the book gets a larger budget than `budgetMs`: the position is
// new to the engine. Otherwise the budget as it is.
uint32_t BudgetOutOfBook(uint32_t budgetMs, uint32_t movesPerPeriod);
bool ReplyFromBook();
void ReplyAfterSearch();

// Takes the pondering move back off the board if one is made; the worker must be idle.
void TakeBackPonderMove();

// Logs the game position's key in hexadecimal, high half first, after `prefix`.
void LogGameKey(const char* prefix);

// ---- The game's moves since its setup, for takebacks. Main thread only, the worker idle. ----
// A new game from the accepted setup text; the moves played so far are forgotten.
void StartGameLine(const char* text);
// No game to take moves back in (after a failed setup or a conversion).
void ForgetGameLine();
// Called for every move of the game: PlayGameMove does it, and a ponder hit for the expected move.
void RecordGameMove(Move move);
int GameMovesPlayed();
// Takes back the last `count` moves: the board, its key history and the game snapshot are as they were
// before them, and the book is stored again when the game began at the start position. False, changing
// nothing, when fewer moves were played.
bool TakeBackGameMoves(int count);

// ---- Analysis: a search without a move to play, restarted whenever the position changes. ----
// Starts it on the game position (the worker idle).
void StartAnalysis();

// ---- What the next search may play and report, beyond its limits (main thread). ----
// Every legal root move is searched again (a new position, xboard's "include all").
void AllowAllRootMoves();
// Leaves a legal move of the game position out of the root moves, or lets it back in; false, changing
// nothing, when it is not a legal move there.
bool ExcludeRootMove(Move move);
bool IncludeRootMove(Move move);
// Leaves every legal move out (xboard's "exclude all").
void ExcludeAllRootMoves();
// Only the `count` moves at `allowed` are searched: every other legal move is left out (UCI's "searchmoves").
void RestrictRootMoves(const Move* allowed, int count);
// Whether exclusions leave the game position no legal move to search (a mate or stalemate on the board
// is no exclusion).
bool EveryRootMoveExcluded();
bool IsRootMoveAllowed(Move move);
// MultiPV (1..MostPrincipalLines) and the search threads (1..MostSearchThreads()); false, changing nothing,
// for a value out of range.
bool SetPrincipalLines(int64_t lines);
bool SetThreadCount(int64_t threads);

// ---- Memory for the transposition table. ----
// Sizes the table for a total of `megabytes` for the engine's tables (the worker idle); logs the size.
void SetTableMemory(int64_t megabytes);
// The megabytes that give the table `buckets` per half (UCI's "Hash" option reports its range so).
int64_t TableMemoryMb(uint32_t buckets);

// ---- The engine's session and its two front ends. ----
// The session on standard input and output: the engine's start-up values, then the first word read picks
// the protocol ("uci"; anything else is xboard's) and its loop runs until "quit" or the input's end.
void RunEngine();
// What both protocols start and end with: the worker and the tables (the table empty); the search's helper
// threads end with it.
void StartEngineCore();
void EndEngineCore();
// The xboard session after its first word (null: the input ended before one): the handshake, then commands.
void CommandLoop(const char* firstWord);
// The UCI session, after its first word "uci": the handshake, then commands until "quit" or the input's end.
void UciLoop();

}  // namespace zelkor
