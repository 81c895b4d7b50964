// The worker thread and its hand-over, and the game-move operations, in the test program itself (so that
// the thread sanitizer sees both threads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "movegen/MoveList.h"
#include "notation/Notation.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "search/Search.h"
#include "search/TransTable.h"

using namespace zelkor;

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A bound for waits whose fault is a hang, not a slow machine: sanitizers on a shared machine stay far below
// it, and the faults it is set against wait minutes or for ever.
constexpr uint32_t HangMs = 10000;

// A running worker on a fresh position, the log in a file of the test's own; the worker is ended and the
// engine-control words restored afterwards.
class EngineWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    ReopenLog(logName_);
    InitTables();
    ClearTranspositionTable();
    ASSERT_TRUE(SetupBoard(StartPositionText));
    EngineState = Waiting;
    LaunchWorker();
  }
  void TearDown() override {
    if (!workerEnded_) EndWorker();
    ReopenLog("Zelkor.log");
    if (!HasFailure()) std::remove(logName_.c_str());
    ResetEngineControl();
    SearchControl.aspirationState = 0;
  }
  std::vector<std::string> Log() const { return ReadLines(logName_); }

  // One log per test: ctest may run several of them at once in the same folder.
  const std::string logName_ =
      std::string("engine_thread_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
  bool workerEnded_ = false;  // set by a test that ends the worker itself
};

}  // namespace

TEST_F(EngineWorker, StopWhileIdleReturnsAtOnce) {
  uint32_t start = ProcessTicks();
  StopEngine();
  StopEngine();
  EXPECT_LT(ProcessTicks() - start, HangMs);
  EXPECT_EQ(EngineState.load(), static_cast<uint32_t>(Idle));
}

TEST_F(EngineWorker, StartedSearchesStopAndLeaveALegalMove) {
  // Many quick hand-overs, so that the sanitizer sees every path of the protocol.
  for (int round = 0; round < 20; ++round) {
    EngineState = Thinking;
    StartEngine(NoDepthLimit);
    EXPECT_EQ(SearchControl.maxDepth.load(), static_cast<uint32_t>(DeepestIteration));
    if (round % 2 == 1) WaitForEngineIdle(static_cast<uint32_t>(round));
    StopEngine();
    EXPECT_EQ(EngineState.load(), static_cast<uint32_t>(Idle));
    EXPECT_TRUE(IsLegalGameMove(SearchResult().Move)) << round;
  }
  std::vector<std::string> log = Log();
  EXPECT_TRUE(Contains(log, "-M: entered StartEngine"));
  EXPECT_TRUE(Contains(log, "-M: exited StopEngine"));
}

TEST_F(EngineWorker, DepthLimitIsTheLowByteBelow127) {
  struct Case {
    int depth;
    uint32_t limit;
  };
  for (Case c : {Case{3, 3}, Case{126, 126}, Case{127, 127}, Case{128, 127}, Case{256 + 4, 4}}) {
    EngineState = Thinking;
    StartEngine(c.depth);
    EXPECT_EQ(SearchControl.maxDepth.load(), c.limit) << c.depth;
    StopEngine();
  }
}

TEST_F(EngineWorker, FailingLowSearchGetsExtraTimeOnlyAboveSixSeconds) {
  // The worker is idle, so each wait returns at once; the log shows which way StopEngineConditional went.
  ReplyAllowance allowance{ProcessTicks(), UINT32_MAX};
  for (uint32_t budget : {10000u, 6000u}) {
    ReopenLog(logName_);
    SearchControl.aspirationState = -1;
    StopEngineConditional(allowance, budget);
    EXPECT_EQ(Contains(Log(), "-M: FL - Extra time"), budget > 6000) << budget;
    EXPECT_TRUE(Contains(Log(), "-M: exited StopEngineConditional"));
  }
  ReopenLog(logName_);
  SearchControl.aspirationState = 0;
  StopEngineConditional(allowance, 10000);
  EXPECT_FALSE(Contains(Log(), "-M: FL - Extra time"));
}

TEST_F(EngineWorker, ExtraTimeEndsWithTheAllowance) {
  // A search that is failing low may not run past what the clock allows: here 300 ms from now, where the
  // extra time alone would be 200 seconds.
  // The worker writes the aspiration state at the end of each iteration and may overwrite the test's value
  // before it is read: a few tries, until the log shows that the extra time was given.
  ASSERT_TRUE(SetupBoard("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ -"));
  bool extraTimeGiven = false;
  for (int attempt = 0; attempt < 5 && !extraTimeGiven; ++attempt) {
    ReopenLog(logName_);
    EngineState = Thinking;
    StartEngine(128);
    SearchControl.aspirationState = -1;  // as if the running search were failing low
    uint32_t start = ProcessTicks();
    StopEngineConditional(ReplyAllowance{start, 300}, 100000);
    EXPECT_LT(ProcessTicks() - start, HangMs);
    extraTimeGiven = Contains(Log(), "-M: FL - Extra time");
  }
  EXPECT_TRUE(extraTimeGiven);
}

TEST_F(EngineWorker, QuitWhilePonderingEndsTheWorker) {
  EngineState = Pondering;
  StartEngine(128);
  ReopenLog(logName_);
  // Returns only once the thread has been joined; a worker that stays in its loop hangs it (and the test).
  EndWorker();
  workerEnded_ = true;
  EXPECT_EQ(EngineState.load(), static_cast<uint32_t>(Quitting));
  // The pondering search was stopped, the worker was woken once more without a search to run, and its last
  // line (the one written after its loop) came before the main thread saw the start taken.
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 4u);
  EXPECT_TRUE(Contains(log, "-M: exited StopEngine"));
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.starts_with("-------------- ELSE  "); }),
            1);
  EXPECT_EQ(log[log.size() - 2], "-------------- STARTED");
  EXPECT_EQ(log.back(), "-M: exited StartEngine");
}

TEST(EngineGameMoves, CastlingGameMoveMovesTheKingAndClearsTheRights) {
  InitTables();
  ASSERT_TRUE(SetupBoard("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
  ASSERT_TRUE(IsLegalGameMove(CastleWhiteShort));
  EXPECT_TRUE(PlayGameMove(CastleWhiteShort));
  EXPECT_EQ(KingSquare[White], 62);
  EXPECT_EQ(CastlingRights & (RightWhiteShort | RightWhiteLong), 0);
  EXPECT_EQ(CastlingRights & (RightBlackShort | RightBlackLong), RightBlackShort | RightBlackLong);
  EXPECT_EQ(GameSnapshot.GameBoard[62], WhiteKing);
  EXPECT_EQ(GameSnapshot.GameBoard[61], WhiteRook);
  EXPECT_EQ(GameSnapshot.GameSideToMove, Black);
  EXPECT_EQ(GameSnapshot.GameKingSquare[White], 62);
  EXPECT_FALSE(PlayGameMove(0));
}

TEST(EngineGameMoves, OnlyLegalMovesOfTheGamePass) {
  InitTables();
  struct Case {
    const char* position;
    Move move;
    bool legal;
  };
  const Case cases[] = {
      {StartPositionText, MakeMoveCode(52, 36, KindQuiet), true},    // e2e4
      {StartPositionText, MakeMoveCode(52, 28, KindQuiet), false},   // e2e5
      {StartPositionText, MakeMoveCode(12, 28, KindQuiet), false},   // e7e5: not white's move
      {StartPositionText, MakeMoveCode(52, 36, KindCapture), false}, // right squares, wrong kind
      {StartPositionText, ResultMated, false},
      {StartPositionText, 0, false},
      // d2d3 opens the line from the bishop on b4 to the king on e1.
      {"rnbqk1nr/pppp1ppp/8/4p3/1b6/4P3/PPPP1PPP/RNBQKBNR w KQkq -", MakeMoveCode(51, 43, KindQuiet), false},
      // Castling through f1, which the bishop on c4 attacks.
      {"4k3/8/8/8/2b5/8/8/4K2R w K -", CastleWhiteShort, false},
      {"4k3/8/8/8/8/8/8/4K2R w K -", CastleWhiteShort, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetupBoard(c.position));
    EXPECT_EQ(IsLegalGameMove(c.move), c.legal) << c.position << " " << c.move;
  }
}

TEST(EngineGameMoves, FirstSearchOutOfTheBookGetsMoreTime) {
  InitTables();
  ClearTranspositionTable();
  ASSERT_TRUE(SetupBoard(StartPositionText));
  struct Case {
    uint32_t moves, budget, raised;
  };
  for (Case c : {Case{40, 7470, 22410}, Case{20, 7470, 14940}}) {
    Control.movesPerPeriod = c.moves;
    Control.moveBudgetMs = c.budget;
    Control.bookMovePlayed = true;
    EXPECT_FALSE(ReplyFromBook());
    EXPECT_EQ(Control.moveBudgetMs.load(), c.raised);
    EXPECT_FALSE(Control.bookMovePlayed);
    EXPECT_FALSE(ReplyFromBook());  // only the first search out of the book
    EXPECT_EQ(Control.moveBudgetMs.load(), c.raised);
  }
  ResetEngineControl();
}

TEST(EngineGameMoves, WinsAreClaimedOnlyWhenTheBoardShowsMate) {
  InitTables();
  ClearTranspositionTable();
  // After ...Qb1 the white king on d1 is mated; after ...Qb2+ from the same attack it still has Kd1, though
  // a mate score found at another depth of the table can make ...Qb2 score like a mate in one.
  const char* mated = "r4r1k/p1p3pp/1p3p2/8/P2Pb1NP/2pR4/4PPP1/nq1K1B1R w - -";
  const char* checked = "r4r1k/p1p3pp/1p3p2/8/P2Pb1NP/2pR4/1q2PPP1/n1K2B1R w - -";
  struct Case {
    const char* position;
    int score;
    const char* line;
  };
  const Case cases[] = {
      {mated, MateScore - 1, "0-1 {Zelkor mates 1}\n"},
      {"1R4k1/5ppp/8/8/8/8/5PPP/6K1 b - -", MateScore - 1, "1-0 {Zelkor mates 1}\n"},
      {checked, MateScore - 1, nullptr},
      {checked, MateScore - 3, nullptr},
      {StartPositionText, MateScore - 1, nullptr},
      {StartPositionText, 0, nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetupBoard(c.position));
    const char* line = LineAfterMove(c.score);
    EXPECT_EQ(line == nullptr ? "none" : line, std::string(c.line == nullptr ? "none" : c.line)) << c.position;
  }
  // A longer mate whose last position the table knows as mated.
  ASSERT_TRUE(SetupBoard(mated));
  StoreEntry(SideToMove, PositionKey, ResultMated, 0, BoundExact, -MateScore);
  EXPECT_STREQ(LineAfterMove(MateScore - 3), "0-1 {Zelkor mates 1#}\n");
  ClearTranspositionTable();
}

// ---- The interface's choices for the next searches: root moves, lines, threads. ----

namespace {

Move GameMove(const char* text) { return ParseGameMove(text); }

class EngineChoices : public ::testing::Test {
 protected:
  void SetUp() override {
    InitTables();
    ResetEngineControl();
    ASSERT_TRUE(SetupBoard(StartPositionText));
    StartGameLine(StartPositionText);
  }
  void TearDown() override {
    ForgetGameLine();
    ResetEngineControl();
  }
};

}  // namespace

TEST_F(EngineChoices, ExcludeAndIncludeChangeOnlyLegalMovesOfTheGamePosition) {
  struct Case {
    bool exclude;
    const char* move;
    bool accepted;
    int excluded;  // after the step
  };
  const Case steps[] = {
      {true, "e2e4", true, 1},   {true, "e2e4", true, 1},  // no move is left out twice
      {true, "g1f3", true, 2},   {true, "e2e5", false, 2},  {true, "e7e5", false, 2},  // not White's moves
      {false, "e2e4", true, 1},  {false, "e2e4", true, 1}, {false, "a7a6", false, 1},
  };
  for (const Case& step : steps) {
    const Move move = GameMove(step.move);
    EXPECT_EQ(step.exclude ? ExcludeRootMove(move) : IncludeRootMove(move), step.accepted) << step.move;
    EXPECT_EQ(Control.excluded.count, step.excluded) << step.move;
  }
  EXPECT_FALSE(IsRootMoveAllowed(GameMove("g1f3")));
  EXPECT_TRUE(IsRootMoveAllowed(GameMove("e2e4")));
  EXPECT_FALSE(EveryRootMoveExcluded());
  ExcludeAllRootMoves();
  EXPECT_EQ(Control.excluded.count, 20);
  EXPECT_TRUE(EveryRootMoveExcluded());
  EXPECT_TRUE(IncludeRootMove(GameMove("d2d4")));
  EXPECT_FALSE(EveryRootMoveExcluded());
  AllowAllRootMoves();
  EXPECT_EQ(Control.excluded.count, 0);
}

TEST_F(EngineChoices, SearchMovesLeaveOutEveryOtherLegalMove) {
  const Move allowed[] = {GameMove("e2e4"), GameMove("d2d4"), GameMove("d2d4")};
  RestrictRootMoves(allowed, 3);
  EXPECT_EQ(Control.excluded.count, 18);
  EXPECT_TRUE(IsRootMoveAllowed(allowed[0]));
  EXPECT_TRUE(IsRootMoveAllowed(allowed[1]));
  EXPECT_FALSE(IsRootMoveAllowed(GameMove("g1f3")));
}

TEST_F(EngineChoices, EveryChangeOfTheGamePositionLetsAllMovesBackIn) {
  using Change = void (*)();
  const Change changes[] = {
      [] {
        const Move reply = GameMove("e7e5");  // Black is to move after d2d4
        ASSERT_TRUE(IsLegalGameMove(reply));
        PlayGameMove(reply);
      },
      [] { TakeBackGameMoves(1); },
      [] { StartGameLine(StartPositionText); },
      [] { ForgetGameLine(); },
  };
  PlayGameMove(GameMove("d2d4"));  // something to take back
  for (Change change : changes) {
    ExcludeAllRootMoves();
    ASSERT_GT(Control.excluded.count, 0);
    change();
    EXPECT_EQ(Control.excluded.count, 0);
  }
}

TEST_F(EngineChoices, AMateOnTheBoardIsNoExclusion) {
  // Fool's mate: White has no move, and none was left out.
  ASSERT_TRUE(SetupBoard("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -"));
  EXPECT_FALSE(EveryRootMoveExcluded());
  ExcludeAllRootMoves();
  EXPECT_EQ(Control.excluded.count, 0);
  EXPECT_FALSE(EveryRootMoveExcluded());
}

TEST_F(EngineChoices, LinesAndThreadsOutsideTheirRangesAreRefusedAndChangeNothing) {
  struct Case {
    bool (*set)(int64_t);
    int* setting;
    int64_t value;
    bool accepted;
    int after;
  };
  const int most = MostSearchThreads();
  const Case cases[] = {
      {SetPrincipalLines, &Control.principalLines, 3, true, 3},
      {SetPrincipalLines, &Control.principalLines, 0, false, 3},
      {SetPrincipalLines, &Control.principalLines, MostPrincipalLines + 1, false, 3},
      {SetPrincipalLines, &Control.principalLines, MostPrincipalLines, true, MostPrincipalLines},
      {SetPrincipalLines, &Control.principalLines, -1, false, MostPrincipalLines},
      {SetThreadCount, &Control.searchThreads, 2, true, 2},
      {SetThreadCount, &Control.searchThreads, 0, false, 2},
      {SetThreadCount, &Control.searchThreads, most + 1, false, 2},
      {SetThreadCount, &Control.searchThreads, most, true, most},
      {SetThreadCount, &Control.searchThreads, 1, true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set(c.value), c.accepted) << c.value;
    EXPECT_EQ(*c.setting, c.after) << c.value;
  }
  ResetEngineControl();
  EXPECT_EQ(Control.principalLines, 1);
  EXPECT_EQ(Control.searchThreads, 1);
}

TEST_F(EngineWorker, ASearchTakesTheInterfacesChoicesWhenItStarts) {
  InitTables();
  StartGameLine(StartPositionText);
  ASSERT_TRUE(SetPrincipalLines(2));
  const Move allowed[] = {GameMove("e2e4")};
  RestrictRootMoves(allowed, 1);
  // Not yet: the choices reach the search only when it starts.
  EXPECT_EQ(SearchSettings.principalLines, 1);
  SearchRequest request;
  request.depth = 1;
  StartSearch(request);
  EXPECT_TRUE(WaitForEngineIdle(HangMs));
  StopEngine();
  EXPECT_EQ(SearchSettings.principalLines, 2);
  EXPECT_EQ(SearchSettings.excluded.count, 19);
  EXPECT_FALSE(SearchSettings.excluded.Contains(allowed[0]));
  ForgetGameLine();
  ResetEngineControl();
  StartSearch(request);  // the defaults again, for the tests after this one
  EXPECT_TRUE(WaitForEngineIdle(HangMs));
  StopEngine();
  EXPECT_EQ(SearchSettings.principalLines, 1);
  EXPECT_EQ(SearchSettings.excluded.count, 0);
}
