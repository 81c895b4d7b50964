#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eval/Evaluate.h"
#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "platform/Log.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "platform/Event.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "support/SimpleMoves.h"

using namespace zelkor;

namespace {

// Collects what the search writes to its thinking output.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) { SearchControl.thinkingOutput = file_; }
  ~CapturedOutput() {
    SearchControl.thinkingOutput = nullptr;
    std::fclose(file_);
  }
  std::string Text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char chunk[512];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, got);
    return text;
  }

 private:
  std::FILE* file_;
};

std::string ReadFile(const std::string& name) {
  std::ifstream file(name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitTables(); }

  void TearDown() override {
    stopRequested = false;
    SearchControl.thinkingOutput = nullptr;
  }

  // A new game on `fen`: empty table, pawn cache, killers and history; the search ready to run on it.
  static void NewGame(const char* fen) {
    ASSERT_TRUE(SetupBoard(fen)) << fen;
    ClearTranspositionTable();
    tableGeneration = 1;
    ClearPawnHashTable();
    ClearKillers();
    ClearHistory();
    EngineState = Thinking;
    stopRequested = false;
    SearchControl.thinkingOutput = nullptr;
    SearchControl.maxDepth = 127;
    ThreadSearch.iterationDepth = 3;
    ThreadSearch.nodeCount = 0;
    ThreadSearch.checkCount[Black] = ThreadSearch.checkCount[White] = 0;
    SearchControl.aspirationState = 0;
    ThreadSearch.aspirationState = 0;
    for (PlyFrame& frame : FrameArray) frame.MoveListEnd = nullptr;
    RootFrame()->MoveListEnd = MoveStack;  // lets a test search a node at ply 1 directly
  }

  static Move BoardMove(const char* text) {
    const Move move = ParseBoardMove(text);
    EXPECT_NE(move, 0) << text;
    return move;
  }

  // Game moves: made and never taken back.
  static void Play(std::initializer_list<const char*> moves) {
    static UndoRecord scratch;
    for (const char* text : moves) {
      const Move move = BoardMove(text);
      SavePositionSnapshot(scratch);
      MakeMove(move, scratch);
    }
  }

  // Stores `line` in the table move by move from the current position, then `ending` (a result code, or 0
  // for none) for the position the line reaches; the position is left as it was.
  static void StoreLine(std::initializer_list<const char*> line, Move ending) {
    std::vector<Move> made;
    for (const char* text : line) {
      const Move move = BoardMove(text);
      StoreEntry(SideToMove, PositionKey, move, 5, BoundExact, 0);
      PlyFrame& frame = RootFrame()[made.size()];
      SavePositionSnapshot(frame);
      MakeMove(move, frame);
      made.push_back(move);
    }
    if (ending != 0) StoreEntry(SideToMove, PositionKey, ending, 5, BoundExact, 0);
    while (!made.empty()) {
      UnmakeMove(made.back(), RootFrame()[made.size() - 1]);
      made.pop_back();
    }
  }

  // Plays the words of `line` from the position on the board, each checked against the test's own move
  // generator, and takes them back. How many were legal one after the other; the board is as before.
  static size_t LegalPrefix(const std::string& line) {
    std::istringstream words(line);
    std::vector<Move> made;
    static UndoRecord undo[MaxPvMoves + 1];
    for (std::string word; words >> word && made.size() < MaxPvMoves + 1;) {
      const Move move = zelkor::testing::FindMove(word);
      if (move == 0) break;
      SavePositionSnapshot(undo[made.size()]);
      MakeMove(move, undo[made.size()]);
      made.push_back(move);
    }
    const size_t legal = made.size();
    while (!made.empty()) {
      UnmakeMove(made.back(), undo[made.size() - 1]);
      made.pop_back();
    }
    return legal;
  }

  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static size_t WordCount(const std::string& line) {
    std::istringstream words(line);
    size_t count = 0;
    for (std::string word; words >> word;) ++count;
    return count;
  }

  // The variation of each thinking line of `text`: the words after the node count.
  static std::vector<std::string> Variations(const std::string& text) {
    std::vector<std::string> variations;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string column;
      for (int i = 0; i < 4; ++i) words >> column;
      std::string rest;
      std::getline(words >> std::ws, rest);
      variations.push_back(rest);
    }
    return variations;
  }

  // A thinking line with its time column written as "T": the tests compare lines without it.
  static std::string ThinkingLine(int depth, int score, uint32_t nodes, const char* variation) {
    char line[PvTextSize + 64];
    std::snprintf(line, sizeof line, "    %d     %d     T     %u  %s\n", depth, InterfaceScore(score), nodes,
                  variation);
    return line;
  }

  // The text with the time column (the third number) of every line replaced by "T".
  static std::string WithoutTimes(const std::string& text) {
    std::string result;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::size_t at = 0;
      for (int field = 0; field < 2; ++field) {
        at = line.find_first_not_of(' ', at);
        at = line.find(' ', at);
      }
      const std::size_t start = line.find_first_not_of(' ', at);
      const std::size_t end = line.find(' ', start);
      if (start != std::string::npos && end != std::string::npos) {
        result += line.substr(0, start) + "T" + line.substr(end) + "\n";
      } else {
        result += line + "\n";
      }
    }
    return result;
  }
};

constexpr const char* BackRankMate = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";
constexpr const char* StalematedRoot = "7k/5Q2/6K1/8/8/8/8/8 b - -";
constexpr const char* MatedRoot = "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -";

// ---- Thinking output ----

TEST(ThinkingLine, IntegerColumnsInCentipawnsAndCentiseconds) {
  // The interface reads "ply score time nodes pv" with integers only: a mate in N moves is 100000 + N,
  // being mated in N is -100000 - N.
  struct Case {
    int depth;
    int score;
    uint32_t centiseconds;
    uint32_t nodes;
    const char* variation;
    const char* expected;
  };
  const Case cases[] = {
      {8, 35, 1028, 12345, "e2e4 e7e5 ", "    8     35     1028     12345  e2e4 e7e5 \n"},
      {12, -150, 0, 7, "d2d4 ", "    12     -150     0     7  d2d4 \n"},
      {2, 8099, 3, 40, "a1a8 ", "    2     100001     3     40  a1a8 \n"},
      {6, 8097, 3, 40, "", "    6     100002     3     40  \n"},
      {6, 8095, 3, 40, "", "    6     100003     3     40  \n"},
      {5, -8098, 1, 9, "", "    5     -100001     1     9  \n"},
      {5, -8096, 1, 9, "", "    5     -100002     1     9  \n"},
      {3, 0, 0, 0, "", "    3     0     0     0  \n"},
      {9, -8100, 4294967, 3000000000u, "", "    9     -100000     4294967     3000000000  \n"},
      // The largest scores that are not mates stay centipawns.
      {4, MateBound - 1, 0, 1, "", "    4     7963     0     1  \n"},
      {4, 1 - MateBound, 0, 1, "", "    4     -7963     0     1  \n"},
  };
  for (const Case& c : cases) {
    CapturedOutput output;
    WriteThinkingLine(SearchControl.thinkingOutput, {c.depth, c.score, c.centiseconds, c.nodes, c.variation});
    EXPECT_EQ(output.Text(), c.expected);
  }
}

TEST(ThinkingLine, NoOutputWritesNothingToTheConsole) {
  // A search without a thinking output (the tools, the tests) must not fall back on the console.
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  WriteThinkingLine(nullptr, {1, 1, 1, 1, "nothing is written"});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(SearchTest, MateInOneIsFoundAtDepthTwoPrintedAndLogged) {
  NewGame(BackRankMate);
  ReopenLog("search_mate.log");
  CapturedOutput output;
  const Move move = Think();
  ReopenLog("Zelkor.log");

  EXPECT_EQ(move, BoardMove("a1a8"));
  EXPECT_EQ(SearchResult().Move, move);
  EXPECT_EQ(SearchResult().Score, 8099);
  // The mating iteration's line, then the final line for the same depth.
  const std::string line = ThinkingLine(2, 8099, ThreadSearch.nodeCount.load(), "a1a8 ");
  EXPECT_EQ(WithoutTimes(output.Text()), line + line);
  const std::string log = ReadFile("search_mate.log");
  EXPECT_NE(log.find("-E: 2:\t8099\ta1a8 \n"), std::string::npos) << log;
  EXPECT_NE(log.find("--- MATE: 8099\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
}

TEST_F(SearchTest, RootWithoutLegalMoveEndsAfterTheFirstIteration) {
  struct Case {
    const char* fen;
    Move result;
    int score;
  };
  const Case cases[] = {
      {StalematedRoot, ResultStalemate, 0},
      {MatedRoot, ResultMated, -8100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    NewGame(c.fen);
    CapturedOutput output;
    EXPECT_EQ(Think(), c.result);
    EXPECT_EQ(SearchResult().Move, c.result);
    EXPECT_EQ(SearchResult().Score, c.score);
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->move(), c.result);
    EXPECT_EQ(entry->score(), c.score);
    EXPECT_EQ(entry->bound(), BoundExact);
    // No move, so an empty line.
    const std::string finalLine = ThinkingLine(2, c.score, ThreadSearch.nodeCount.load(), "");
    // A mated root also prints its mating iteration; a stalemated one only the final line.
    EXPECT_EQ(WithoutTimes(output.Text()), c.result == ResultMated ? finalLine + finalLine : finalLine);
  }
}

TEST_F(SearchTest, FiftyMoveDrawReturnsAtOnceAndPrintsNothing) {
  NewGame(StartPositionText);
  for (int cycle = 0; cycle < 25; ++cycle) Play({"g1f3", "g8f6", "f3g1", "f6g8"});
  CapturedOutput output;
  ThreadSearch.nodeCount = 77;
  EXPECT_EQ(Think(), ResultFiftyMoves);
  EXPECT_EQ(SearchResult().Move, ResultFiftyMoves);
  EXPECT_EQ(SearchResult().Score, 0);
  EXPECT_EQ(ThreadSearch.nodeCount.load(), 77u);
  EXPECT_EQ(output.Text(), "");
}

TEST_F(SearchTest, DeepExactRootEntryStartsAtItsDepthAndEndsThatIterationAtOnce) {
  NewGame(StartPositionText);
  StoreEntry(SideToMove, PositionKey, BoardMove("e2e4"), 9, BoundExact, 25);
  SearchControl.maxDepth = 9;
  CapturedOutput output;
  EXPECT_EQ(Think(), BoardMove("e2e4"));
  EXPECT_EQ(SearchResult().Score, 25);
  EXPECT_EQ(ThreadSearch.nodeCount.load(), 0u);
  // The final line reports the depth that was completed, not the one after it.
  // The line of a root decided by the table is the table's move alone.
  EXPECT_EQ(WithoutTimes(output.Text()), ThinkingLine(9, 25, 0, "e2e4 ") + ThinkingLine(9, 25, 0, "e2e4 "));
}

TEST_F(SearchTest, DepthLimitBelowTheStartDepthStillSearchesOnceAndReportsNoDeeper) {
  // The limit from the interface ("sd") is never exceeded: not by a deep root entry, not by the first
  // iteration's depth of 2, and not by the final line.
  struct Case {
    int limit;
    int entryDepth;  // 0: no root entry
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{4, 9}, Case{1, 9}}) {
    SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", entry depth " << c.entryDepth);
    NewGame(StartPositionText);
    if (c.entryDepth != 0) StoreEntry(SideToMove, PositionKey, BoardMove("e2e4"), c.entryDepth, BoundExact, 25);
    SearchControl.maxDepth = static_cast<uint32_t>(c.limit);
    CapturedOutput output;
    ReopenLog("search_limit.log");
    const Move move = Think();
    ReopenLog("Zelkor.log");
    EXPECT_FALSE(IsResultCode(move));
    EXPECT_NE(move, 0);
    const std::string text = output.Text();
    char expected[16];
    std::snprintf(expected, sizeof expected, "    %d     ", c.limit);
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
  }
}

TEST_F(SearchTest, StopDuringTheThirdIterationKeepsTheSecondIterationsMove) {
  // Not mate in one any more: the king has an escape square, so no iteration ends the search by itself.
  NewGame("6k1/5pp1/8/8/8/8/8/R5K1 w - -");
  SearchControl.maxDepth = 20;
  stopRequested = true;
  CapturedOutput output;
  const Move move = Think();
  EXPECT_FALSE(IsResultCode(move));
  EXPECT_NE(move, 0);
  const std::string text = output.Text();
  // Only the final line: it reports the second iteration, the last one completed.
  EXPECT_EQ(text.rfind("    2     ", 0), 0u) << text;
  EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

TEST_F(SearchTest, EveryDepthUpToTheLimitIsSearchedAndTheLastLineReportsTheLimit) {
  // Locked pawns: the kings walk and repeat, so even depth 127 is cheap and no mate ends the search.
  NewGame("k7/8/8/p1p1p1p1/P1P1P1P1/8/8/K7 w - -");
  CapturedOutput output;
  Think();
  const std::string text = WithoutTimes(output.Text());
  const auto lastLine = text.rfind("    127     0     T     ");
  ASSERT_NE(lastLine, std::string::npos) << text.substr(0, 400);
  EXPECT_EQ(text.compare(lastLine - 1, 12, "\n    127    "), 0);
  // The iteration of depth 127 has its own line before the final one.
  EXPECT_NE(text.rfind("\n    127     0     T", lastLine - 2), std::string::npos);
  EXPECT_EQ(text.find("    128 "), std::string::npos);
  // The final variation: legal, begins with the move played, and ends where the search saw a repetition.
  const std::string variation = Variations(text).back();
  const size_t moves = WordCount(variation);
  EXPECT_GE(moves, 1u);
  EXPECT_LE(moves, 127u);
  EXPECT_EQ(LegalPrefix(variation), moves) << variation;
  char played[8];
  MoveToText(played, SearchResult().Move);
  EXPECT_EQ(variation.rfind(std::string(played) + " ", 0), 0u) << variation;
}

TEST_F(SearchTest, NodesNearTheLastPlyStayInsideFramesAndMoveStack) {
  // Lists begin where the deepest lines of full lists would end, so any overrun shows under the sanitizers.
  NewGame("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  constexpr int ply = 125;
  RootFrame()[ply - 1].MoveListEnd = MoveStack + MoveStackSize - (MaxPly - ply) * MaxMoves;
  const HashKey key = PositionKey;
  const int score = Search(5, ply, -8100, 8100, true);
  EXPECT_GT(score, -8000);
  EXPECT_LT(score, 8000);
  EXPECT_EQ(PositionKey, key);
  EXPECT_EQ(ThreadSearch.checkCount[White] + ThreadSearch.checkCount[Black], 0);
}

// ---- Root search ----

class RootSearchTest : public SearchTest {
 protected:
  // One iteration of `depth` on the position on the board, as the iterative deepening would start it.
  static int Iteration(int depth, int alpha, int beta) {
    ThreadSearch.iterationDepth = static_cast<uint32_t>(depth);
    PonderFrame()->MoveListEnd = MoveStack;
    RootFrame()->MoveListEnd = nullptr;
    ComputeCheckers(*RootFrame());
    return RootSearch(alpha, beta);
  }

  static const MoveEntry* RootEntry(Move move) {
    for (const MoveEntry* entry = MoveStack; entry < RootFrame()->MoveListEnd; ++entry) {
      if (entry->Move == move) return entry;
    }
    return nullptr;
  }
};

TEST_F(RootSearchTest, CutoffLeavesTheCuttingMoveFirstAndALowerBoundInTheTable) {
  NewGame(StartPositionText);
  const int score = Iteration(2, -8100, -8000);
  ASSERT_GE(score, -8000);
  EXPECT_EQ(MoveStack[0].Score, score);
  const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->move(), MoveStack[0].Move);
  EXPECT_EQ(entry->bound(), BoundLower);
  EXPECT_EQ(entry->depth(), 2);
  EXPECT_EQ(entry->score(), score);
}

TEST_F(RootSearchTest, MoveRepeatingThePositionForTheThirdTimeScoresZero) {
  // Black is a queen up, so only the repetition can score 0.
  NewGame("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq -");
  Play({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"});
  const int score = Iteration(3, -8100, 8100);
  EXPECT_GT(score, 500);
  const MoveEntry* repeating = RootEntry(BoardMove("f6g8"));
  ASSERT_NE(repeating, nullptr);
  EXPECT_EQ(repeating->Score, 0);
  EXPECT_NE(MoveStack[0].Move, BoardMove("f6g8"));
}

TEST_F(RootSearchTest, StoredMateScoreIsConfirmedBySearching) {
  NewGame(BackRankMate);
  StoreEntry(SideToMove, PositionKey, BoardMove("a1a8"), 5, BoundExact, 8099);
  EXPECT_EQ(Iteration(2, -8100, 8100), 8099);
  EXPECT_GT(ThreadSearch.nodeCount.load(), 0u);
  EXPECT_EQ(MoveStack[0].Move, BoardMove("a1a8"));

  // An ordinary score of the same depth ends the iteration at once.
  NewGame(StartPositionText);
  StoreEntry(SideToMove, PositionKey, BoardMove("d2d4"), 2, BoundExact, 12);
  EXPECT_EQ(Iteration(2, -8100, 8100), 12);
  EXPECT_EQ(ThreadSearch.nodeCount.load(), 0u);
}

// ---- Principal variation ----

// Middle games and endings, with checks, promotions, castling and a mate on the way.
constexpr const char* LinePositions[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ -",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "1r2k3/P1P5/8/8/8/8/5p1p/2K3R1 w - -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - -",
    "6k1/p4p1p/1p3np1/2q5/4p3/4P1N1/PP3PPP/3Q2K1 w - -",
};

TEST_F(SearchTest, EveryPrintedLineIsLegalAndTheFinalOneBeginsWithTheMove) {
  for (const char* fen : LinePositions) {
    SCOPED_TRACE(fen);
    NewGame(fen);
    SearchControl.maxDepth = 7;
    SearchControl.everyIteration = true;
    CapturedOutput output;
    const Move move = Think();
    SearchControl.everyIteration = false;
    const std::vector<std::string> variations = Variations(output.Text());
    ASSERT_GE(variations.size(), 2u);
    for (const std::string& variation : variations) {
      EXPECT_GE(WordCount(variation), 1u);
      EXPECT_EQ(LegalPrefix(variation), WordCount(variation)) << variation;
    }
    char played[8];
    MoveToText(played, move);
    EXPECT_EQ(variations.back().rfind(std::string(played) + " ", 0), 0u) << variations.back();
    EXPECT_EQ(SearchControl.line.moves[0], move);
  }
}

TEST_F(SearchTest, ATableLineIsNeverShownBeyondItsLegalMove) {
  // The root is decided by a deep table entry: its line is the table's move, and nothing of the stored
  // line after it, nor a text for how it ends.
  struct Case {
    std::initializer_list<const char*> line;
    Move ending;
  };
  const Case cases[] = {
      {{"e2e4", "e7e5", "g1f3"}, 0},
      {{"g1f3"}, ResultRepetition},
      {{"g1f3"}, NullMove},
      {{"g1f3"}, ResultFiftyMoves},
  };
  for (const Case& c : cases) {
    NewGame(StartPositionText);
    StoreLine(c.line, c.ending);  // exact entries of depth 5 scoring 0
    SearchControl.maxDepth = 5;
    CapturedOutput output;
    Think();
    const std::string expected = std::string(*c.line.begin()) + " ";
    EXPECT_EQ(WithoutTimes(output.Text()), ThinkingLine(5, 0, 0, expected.c_str()));
  }
  // A move the root position does not have (another position's, through a key collision) is no line.
  NewGame(StartPositionText);
  StoreEntry(SideToMove, PositionKey, MakeMoveCode(36, 28, KindQuiet), 5, BoundExact, 20);  // e4e5: no piece
  SearchControl.maxDepth = 5;
  CapturedOutput output;
  const Move played = Think();
  // Nor does it decide the root: the root is searched and a legal move is played and shown.
  EXPECT_TRUE(IsGenerated(played) && IsLegalMove(played));
  const std::string variation = Variations(output.Text()).back();
  EXPECT_GE(WordCount(variation), 1u);
  EXPECT_EQ(LegalPrefix(variation), WordCount(variation)) << variation;
  EXPECT_GT(SearchControl.nodeCount, 0u);
}

TEST_F(SearchTest, ThePonderMoveIsTheSecondMoveOfTheLineFromItsPosition) {
  NewGame(LinePositions[0]);
  SearchControl.maxDepth = 6;
  const Move move = Think();
  ASSERT_GE(SearchControl.line.length, 2);
  const Move reply = SearchControl.line.moves[1];
  // Not before the move is on the board, nor after another move.
  EXPECT_EQ(LineReply(move), 0);
  static UndoRecord undo;
  const Move other = BoardMove("a2a3");
  ASSERT_NE(other, move);
  SavePositionSnapshot(undo);
  MakeMove(other, undo);
  EXPECT_EQ(LineReply(other), 0);
  EXPECT_EQ(LineReply(move), 0);
  UnmakeMove(other, undo);
  SavePositionSnapshot(undo);
  MakeMove(move, undo);
  EXPECT_EQ(LineReply(move), reply);
  UnmakeMove(move, undo);

  // The same move from another position (Black's a-pawn one square further) expects nothing.
  NewGame("r1bq1rk1/1p2bppp/p1n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ -");
  const std::string text = zelkor::testing::MoveText(move);
  ASSERT_EQ(zelkor::testing::FindMove(text), move) << text;
  Play({text.c_str()});
  EXPECT_EQ(LineReply(move), 0);
}

// ---- Interior search ----

TEST_F(SearchTest, TableEntryEndsANodeUnlessItsMoveRepeats) {
  struct Case {
    uint32_t bound;
    int score;
    int alpha;
    int beta;
  };
  const Case cases[] = {
      {BoundExact, 1234, -8100, 8100},
      {BoundLower, 1234, -8100, 1000},
      {BoundUpper, -1234, -1000, 8100},
  };
  for (const Case& c : cases) {
    for (const bool repeats : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "bound " << c.bound << (repeats ? " repeating" : ""));
      NewGame(StartPositionText);
      Play({"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6"});
      // f3g1 would bring back the position after the third move: distrusted. b1c3 is new.
      const Move stored = BoardMove(repeats ? "f3g1" : "b1c3");
      StoreEntry(SideToMove, PositionKey, stored, 4, c.bound, c.score);
      const int score = Search(3, 1, c.alpha, c.beta, true);
      if (repeats) {
        EXPECT_GT(ThreadSearch.nodeCount.load(), 0u);
        EXPECT_NE(score, c.score);
      } else {
        EXPECT_EQ(ThreadSearch.nodeCount.load(), 0u);
        EXPECT_EQ(score, c.score);
      }
    }
  }
}

TEST_F(SearchTest, ShallowTableEntryOnlyOrdersTheMoves) {
  NewGame(StartPositionText);
  StoreEntry(SideToMove, PositionKey, BoardMove("b1c3"), 2, BoundExact, 1234);
  EXPECT_NE(Search(3, 1, -8100, 8100, true), 1234);
  EXPECT_GT(ThreadSearch.nodeCount.load(), 0u);
}

TEST(NullMove, ReductionDependsOnDepthAndPieceMaterial) {
  struct Case {
    int pieceMaterial;
    int depth;
    int reduction;
  };
  const Case cases[] = {
      {5, 8, 0}, {5, 6, 2}, {5, 1, 2}, {9, 7, 3}, {6, 7, 2}, {8, 9, 2}, {31, 20, 3}, {0, 3, 0}, {0, 9, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NullMoveReduction(c.depth, c.pieceMaterial), c.reduction)
        << "material " << c.pieceMaterial << " depth " << c.depth;
  }
}

TEST_F(SearchTest, NullMoveFailsHighWithoutSearchingAMove) {
  struct Case {
    const char* fen;
    int depth;
    bool nullMove;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/2QQ4/4K3 w - -", 3, true},   // far ahead: the null move alone holds beta
      {"4k3/8/8/8/8/8/2PPP3/4K3 w - -", 3, false},  // pawns only: no null move
      {"4k3/8/8/8/8/8/8/R3K3 w - -", 8, false},     // rook only, deep: no null move
      {"4k3/8/8/8/8/8/4q3/4K3 w - -", 3, false},    // in check: no null move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    NewGame(c.fen);
    Search(c.depth, 1, -8100, -8000, true);
    EXPECT_EQ(ThreadSearch.nodeCount.load() == 0, c.nullMove);
  }
}

TEST_F(SearchTest, SecondCheckOnOnePathExtends) {
  // White is in check from the rook; the node has depth 1, so without an extension every reply goes
  // straight to the quiescence search and only the node's own moves are counted.
  const char* fen = "4r1k1/8/8/8/8/8/3P1P2/4K3 w - -";
  for (const int earlierChecks : {0, 1}) {
    SCOPED_TRACE(earlierChecks);
    NewGame(fen);
    MoveEntry list[MaxMoves];
    CheckState check;
    ComputeCheckers(check);
    ASSERT_NE(check.Checkers, 0u);
    const auto evasions = static_cast<uint32_t>(GenerateEvasions[SideToMove](list, check) - list);
    ThreadSearch.checkCount[White] = earlierChecks;
    Search(1, 1, -8100, 8100, true);
    EXPECT_EQ(ThreadSearch.checkCount[White], earlierChecks);
    if (earlierChecks == 0) {
      EXPECT_EQ(ThreadSearch.nodeCount.load(), evasions);
    } else {
      EXPECT_GT(ThreadSearch.nodeCount.load(), evasions);
    }
  }
}

TEST_F(SearchTest, NodeWithoutLegalMoveScoresMateOrStalemate) {
  struct Case {
    const char* fen;
    int ply;
    int score;
    Move stored;
  };
  const Case cases[] = {
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", 5, -8095, ResultMated},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", 5, 0, ResultStalemate},
      {"k7/8/1Q6/8/8/8/8/6K1 b - -", 3, 0, ResultStalemate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    NewGame(c.fen);
    RootFrame()[c.ply - 1].MoveListEnd = MoveStack;
    EXPECT_EQ(Search(4, c.ply, -8100, 8100, true), c.score);
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->move(), c.stored);
    // The table holds a mate as seen from the node: mated here, whatever the ply.
    EXPECT_EQ(entry->score(), c.stored == ResultMated ? -MateScore : 0);
    EXPECT_EQ(entry->depth(), 4);
    EXPECT_EQ(entry->bound(), BoundExact);
  }
}

TEST_F(SearchTest, MateScoresFromTheTableCountFromTheRootOfTheNodeThatReadsThem) {
  // A node stores its mate; the same position reached at another ply reads the distance from there.
  struct Case {
    const char* fen;
    bool quiescence;
    int storePly;
    int storeScore;  // as the storing node returns it
    int readPly;
    int readScore;   // as the table gives it to the reading node
  };
  const Case cases[] = {
      {BackRankMate, false, 4, MateScore - 5, 1, MateScore - 2},   // mates with its move
      {BackRankMate, false, 2, MateScore - 3, 9, MateScore - 10},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", false, 5, 5 - MateScore, 2, 2 - MateScore},  // mated here
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", true, 7, 7 - MateScore, 3, 3 - MateScore},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - -", true, 3, 3 - MateScore, 8, 8 - MateScore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fen << " stored at ply " << c.storePly << ", read at " << c.readPly);
    NewGame(c.fen);
    RootFrame()[c.storePly - 1].MoveListEnd = MoveStack;
    const int stored = c.quiescence ? Quiescence(0, c.storePly, -8100, 8100) : Search(4, c.storePly, -8100, 8100, true);
    EXPECT_EQ(stored, c.storeScore);
    RootFrame()[c.readPly - 1].MoveListEnd = MoveStack;
    ThreadSearch.nodeCount = 0;
    const int read = c.quiescence ? Quiescence(0, c.readPly, -8100, 8100) : Search(4, c.readPly, -8100, 8100, true);
    EXPECT_EQ(read, c.readScore);
    EXPECT_EQ(ThreadSearch.nodeCount.load(), 0u);  // from the table, not searched again
  }
}

TEST_F(SearchTest, ABookEntryOnlyOrdersTheMoves) {
  // Book entries carry their move and whatever depth, bound and score bits entry 0 had: fresh after a clear
  // (depth 0, exact, the lowest score), or a deep result's left there. Neither decides, bounds or starts
  // anything: the search deepens as without them and reports true scores.
  struct Case {
    const char* book;   // the book's move at the start position
    const char* reply;  // and its reply, stored for the position after it ("" for none)
    int depth;          // of an exact result left in the bucket before the book entries
    int score;
  };
  const Case cases[] = {
      {"e2e4", "c7c5", 0, 0},
      {"e2e4", "c7c5", 9, -8000},
      {"d2d4", "", 12, 8099},
      {"g1f3", "d7d5", 3, NoScore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.book);
    NewGame(StartPositionText);
    SearchControl.maxDepth = 5;
    SearchControl.everyIteration = true;
    const Move book = BoardMove(c.book);
    if (c.depth > 0) StoreEntry(SideToMove, PositionKey, book, c.depth, BoundExact, c.score);
    StoreBookMove(SideToMove, PositionKey, book);
    if (c.reply[0] != '\0') {
      static UndoRecord undo;
      SavePositionSnapshot(undo);
      MakeMove(book, undo);
      if (c.depth > 0) StoreEntry(SideToMove, PositionKey, BoardMove(c.reply), c.depth, BoundExact, -c.score);
      StoreBookMove(SideToMove, PositionKey, BoardMove(c.reply));
      UnmakeMove(book, undo);
    }
    CapturedOutput output;
    Think();
    SearchControl.everyIteration = false;
    const std::vector<std::string> lines = SplitLines(output.Text());
    ASSERT_EQ(lines.size(), 5u);  // depths 2 to 5 and the final line
    for (int depth = 2; depth <= 5; ++depth) {
      std::istringstream words(lines[depth - 2]);
      int shownDepth = 0;
      int score = 0;
      words >> shownDepth >> score;
      EXPECT_EQ(shownDepth, depth);
      EXPECT_LT(std::abs(score), 200) << lines[depth - 2];
    }
    EXPECT_GT(ThreadSearch.nodeCount.load(), 1000u);
  }
}

TEST_F(SearchTest, TheTreeIsTheSameWhetherEveryIterationIsShownOrNot) {
  for (const char* fen : {LinePositions[0], LinePositions[2], StartPositionText}) {
    SCOPED_TRACE(fen);
    uint32_t nodes[2] = {};
    Move moves[2] = {};
    for (const bool every : {false, true}) {
      NewGame(fen);
      SearchControl.maxDepth = 6;
      SearchControl.everyIteration = every;
      CapturedOutput output;
      moves[every] = Think();
      nodes[every] = ThreadSearch.nodeCount.load();
      SearchControl.everyIteration = false;
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(moves[0], moves[1]);
  }
}

// ---- Quiescence search ----

TEST_F(SearchTest, QuiescenceMateInCheckIsStoredAtDepthZero) {
  NewGame("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
  RootFrame()[6].MoveListEnd = MoveStack;
  EXPECT_EQ(Quiescence(0, 7, -8100, 8100), -8093);
  const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->move(), ResultMated);
  EXPECT_EQ(entry->score(), -MateScore);
  EXPECT_EQ(entry->depth(), 0);
  EXPECT_EQ(entry->bound(), BoundExact);
}

TEST_F(SearchTest, QuiescenceStandsPatWithoutCapturesAndStoresNothing) {
  NewGame(StartPositionText);
  EXPECT_EQ(Quiescence(0, 1, -8100, 8100), Evaluate());
  EXPECT_EQ(ProbeTable(SideToMove, PositionKey), nullptr);
}

TEST_F(SearchTest, QuiescenceTakesAnyMatchingEntryButNotABookEntrysScore) {
  NewGame(StartPositionText);
  StoreEntry(SideToMove, PositionKey, BoardMove("e2e4"), 0, BoundExact, 77);
  EXPECT_EQ(Quiescence(0, 1, -8100, 8100), 77);

  NewGame(StartPositionText);
  StoreBookMove(SideToMove, PositionKey, BoardMove("e2e4"));
  EXPECT_EQ(Quiescence(0, 1, -8100, 8100), Evaluate());
}

// ---- The bench signature ----
#if ZELKOR_TESTS_START_PROGRAMS

TEST(Bench, TotalNodeCountAtTheDefaultDepthIsPinned) {
  const std::string command = std::string(ZELKOR_TOOLS_BINARY) + " bench";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string last;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) last = line;
  ASSERT_EQ(pclose(pipe), 0);
  unsigned long long nodes = 0;
  unsigned long long nps = 0;
  ASSERT_EQ(std::sscanf(last.c_str(), "bench %llu nodes %llu nps", &nodes, &nps), 2) << last;
  // 1252235 before mate scores were kept relative to the node in the table.
  EXPECT_EQ(nodes, 1254672ull);
}
#endif  // ZELKOR_TESTS_START_PROGRAMS

}  // namespace

// ---- Several lines, excluded root moves, helper threads ----

namespace {

constexpr const char* Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";
// White has exactly two legal moves: the king's.
constexpr const char* TwoLegalMoves = "k7/8/8/8/8/8/r7/6K1 w - - 0 1";

// One thinking line's depth, score and variation.
struct ShownLine {
  int depth;
  int score;
  std::string variation;
};

class SearchLinesTest : public SearchTest {
 protected:
  void TearDown() override {
    SearchSettings = SearchSettingsRecord{};
    SetSearchThreads(1);
    SearchControl.everyIteration = false;
    SearchTest::TearDown();
  }

  static std::vector<ShownLine> Shown(const std::string& text) {
    std::vector<ShownLine> shown;
    const std::vector<std::string> variations = Variations(text);
    size_t index = 0;
    for (const std::string& line : SplitLines(text)) {
      std::istringstream words(line);
      ShownLine entry;
      words >> entry.depth >> entry.score;
      entry.variation = variations[index++];
      shown.push_back(entry);
    }
    return shown;
  }

  // The lines of every iteration of `depth`, as printed before the final line.
  static std::vector<ShownLine> LinesOfDepth(const std::vector<ShownLine>& shown, int depth) {
    std::vector<ShownLine> lines;
    for (size_t i = 0; i + 1 < shown.size(); ++i) {
      if (shown[i].depth == depth) lines.push_back(shown[i]);
    }
    return lines;
  }

  static std::string FirstWord(const std::string& line) { return line.substr(0, line.find(' ')); }
};

TEST_F(SearchLinesTest, SeveralLinesAreBestFirstWithDifferentLegalFirstMoves) {
  struct Case {
    const char* fen;
    int wanted;
    size_t expected;
  };
  const Case cases[] = {{Middlegame, 3, 3}, {Middlegame, 1, 1}, {TwoLegalMoves, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    NewGame(c.fen);
    SearchSettings.principalLines = c.wanted;
    SearchControl.everyIteration = true;
    SearchControl.maxDepth = 6;
    CapturedOutput output;
    const Move played = Think();
    const std::vector<ShownLine> shown = Shown(output.Text());
    for (int depth = 2; depth <= 6; ++depth) {
      SCOPED_TRACE(depth);
      const std::vector<ShownLine> lines = LinesOfDepth(shown, depth);
      ASSERT_EQ(lines.size(), c.expected);
      std::vector<std::string> firsts;
      for (size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(LegalPrefix(lines[k].variation), WordCount(lines[k].variation)) << lines[k].variation;
        if (k > 0) {
          EXPECT_LE(lines[k].score, lines[k - 1].score);
        }
        const std::string first = FirstWord(lines[k].variation);
        EXPECT_EQ(std::count(firsts.begin(), firsts.end(), first), 0) << first;
        firsts.push_back(first);
      }
    }
    char text[8];
    MoveToText(text, played);
    EXPECT_EQ(FirstWord(shown.back().variation), text);
    EXPECT_EQ(FirstWord(LinesOfDepth(shown, 6).front().variation), text);
  }
}

TEST_F(SearchLinesTest, OneLineSearchesTheSameTreeWhateverTheSettingsAround) {
  const auto nodesToDepth7 = [](int lines) {
    NewGame(Middlegame);
    SearchSettings.principalLines = lines;
    SearchControl.maxDepth = 7;
    Think();
    return SearchControl.nodeCount;
  };
  const uint32_t alone = nodesToDepth7(1);
  EXPECT_NE(nodesToDepth7(3), alone);  // the other lines cost nodes
  EXPECT_EQ(nodesToDepth7(1), alone);
}

TEST_F(SearchLinesTest, ExcludedMovesAreNeitherPlayedNorShownUnlessNothingIsLeft) {
  NewGame(BackRankMate);
  SearchControl.maxDepth = 5;
  SearchControl.everyIteration = true;
  SearchSettings.excluded.moves[SearchSettings.excluded.count++] = BoardMove("a1a8");
  {
    CapturedOutput output;
    const Move played = Think();
    EXPECT_NE(played, BoardMove("a1a8"));
    EXPECT_TRUE(IsLegalMove(played));
    for (const ShownLine& line : Shown(output.Text())) {
      EXPECT_NE(FirstWord(line.variation), "a1a8");
      EXPECT_LT(line.score, MateBound);
    }
  }
  // Every legal move left out: the list is not applied.
  NewGame(TwoLegalMoves);
  SearchSettings.excluded.count = 0;
  SearchSettings.excluded.moves[SearchSettings.excluded.count++] = BoardMove("g1f1");
  SearchSettings.excluded.moves[SearchSettings.excluded.count++] = BoardMove("g1h1");
  const Move played = Think();
  EXPECT_TRUE(played == BoardMove("g1f1") || played == BoardMove("g1h1"));
}

TEST_F(SearchLinesTest, HelperThreadsAddNodesAndTheMoveStaysLegal) {
  SetSearchThreads(2);
  for (const char* fen : {Middlegame, BackRankMate, StalematedRoot}) {
    SCOPED_TRACE(fen);
    NewGame(fen);
    SearchControl.maxDepth = 8;
    const Move played = Think();
    if (fen == StalematedRoot) {
      EXPECT_EQ(played, ResultStalemate);
      continue;
    }
    EXPECT_TRUE(IsGenerated(played) && IsLegalMove(played));
    EXPECT_GT(SearchControl.nodeCount, ThreadSearch.nodeCount.load());
  }
  NewGame(BackRankMate);
  SearchControl.maxDepth = 8;
  EXPECT_EQ(Think(), BoardMove("a1a8"));
}

// A search thread that outlives the tests' searches, as the engine's worker does: it keeps its own tables
// between searches, so the clears asked for by another thread must reach them.
class SearchWorker {
 public:
  SearchWorker() : thread_([this] { Run(); }) {}
  ~SearchWorker() {
    quit_ = true;
    start_.Set();
    thread_.join();
  }
  // Searches the caller's position on the worker; the node count.
  uint32_t Search() {
    HandOverPosition();
    start_.Set();
    done_.Wait();
    return SearchControl.nodeCount;
  }

 private:
  void Run() {
    for (;;) {
      start_.Wait();
      if (quit_) return;
      TakeOverPosition();
      Think();
      done_.Set();
    }
  }
  std::atomic<bool> quit_{false};
  Event start_{false};
  Event done_{false};
  std::thread thread_;
};

TEST_F(SearchLinesTest, FixedDepthSearchesAfterANewGameCountTheSameNodes) {
  SearchWorker worker;
  const auto newGame = [](const char* fen) {
    NewGame(fen);
    SearchControl.maxDepth = 7;
  };
  newGame(Middlegame);
  const uint32_t first = worker.Search();
  // Another game fills the table, history, killers and pawn cache of the worker and of a helper.
  SetSearchThreads(2);
  newGame(LinePositions[0]);
  worker.Search();
  SetSearchThreads(1);
  for (int round = 0; round < 3; ++round) {
    newGame(Middlegame);
    EXPECT_EQ(worker.Search(), first) << round;
  }
  newGame(Middlegame);
  Think();
  EXPECT_EQ(SearchControl.nodeCount, first);  // the same on the main thread
}

}  // namespace
