// Perft: leaf counts of the legal move tree against reference counts, and the perft tool's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#if ZELKOR_TESTS_START_PROGRAMS
#include <sys/wait.h>
#endif

#include "movegen/Perft.h"
#include "position/Consistency.h"
#include "support/MovegenTestSupport.h"

namespace zelkor {
namespace {

// One data row; `line` is the row's line number in the data file and only serves to give each test
// a unique name.
struct PerftRow {
  int line;
  std::string fen;
  int depth;
  uint64_t leaves;
};

// Rows up to this many leaves run in the default suite, the others with the deep checks.
constexpr uint64_t FastRowLimit = 2'000'000;

// Reads the rows of the fast suite (`fast` true) or of the deep suite. Each row that parses lands
// in exactly one of the two. A row of exactly 2,000,000 leaves counts as fast. A missing file
// yields no rows, which only EveryRowIsRead reports.
std::vector<PerftRow> ReadRows(bool fast) {
  std::vector<PerftRow> rows;
  std::ifstream file(ZELKOR_TEST_DATA "/perft.tsv");
  std::string text;
  for (int line = 1; std::getline(file, text); ++line) {
    std::istringstream fields(text);
    PerftRow row{line, "", 0, 0};
    // The FEN is read up to the tab because it contains spaces. Lines without a depth and a count,
    // such as headers or blank lines, are skipped silently.
    if (!std::getline(fields, row.fen, '\t') || !(fields >> row.depth >> row.leaves)) continue;
    if ((row.leaves <= FastRowLimit) == fast) rows.push_back(row);
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<PerftRow>& info) {
  return "Line" + std::to_string(info.param.line) + "Depth" + std::to_string(info.param.depth);
}

// Perft plays and takes back moves on the global position, so the key and board are snapshotted
// first and compared afterwards.
void ExpectLeaves(const PerftRow& row) {
  testing::SetUpPosition(row.fen.c_str());
  const HashKey key = PositionKey;
  PieceCode board[64];
  std::copy(std::begin(Board), std::end(Board), board);
  EXPECT_EQ(Perft(row.depth), row.leaves) << row.fen << " depth " << row.depth;
  // The position is left as it was.
  EXPECT_EQ(PositionKey, key);
  EXPECT_TRUE(std::equal(std::begin(Board), std::end(Board), board));
  // An empty report means the position's internal data still agree.
  EXPECT_EQ(CheckPositionConsistency(), "");
}

class PerftTest : public ::testing::TestWithParam<PerftRow> {};
TEST_P(PerftTest, MatchesTheReferenceCount) { ExpectLeaves(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Reference, PerftTest, ::testing::ValuesIn(ReadRows(true)), RowName);

class PerftDeepTest : public ::testing::TestWithParam<PerftRow> {};
TEST_P(PerftDeepTest, MatchesTheReferenceCount) { ExpectLeaves(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Reference, PerftDeepTest, ::testing::ValuesIn(ReadRows(false)), RowName);

// Both halves together must give all 133 rows, so a row that no longer parses shows up here as a
// smaller total.
TEST(PerftDataTest, EveryRowIsRead) { EXPECT_EQ(ReadRows(true).size() + ReadRows(false).size(), 133u); }

// ---- The tool ----
#if ZELKOR_TESTS_START_PROGRAMS

struct ToolRun {
  int status;
  std::string output;
};

// Runs the tool through the shell and collects only its stdout; callers append the redirection
// they want for stderr. The status is -1 when the pipe cannot start or the tool does not exit
// normally.
ToolRun RunTool(const std::string& arguments) {
  const std::string command = std::string(ZELKOR_TOOLS_BINARY) + " " + arguments;
  ToolRun run{-1, ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(PerftToolTest, CountsAndDividesByRootMove) {
  const ToolRun run = RunTool(
      "perft \"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -\" 2 --divide 2>/dev/null");
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.output);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  // The expected output is 48 root-move lines followed by one total line.
  ASSERT_EQ(all.size(), 49u) << run.output;
  EXPECT_EQ(all.back(), "nodes 2039");
  uint64_t sum = 0;
  bool sawCastling = false;
  // Every line but the last must read "move: count", and the counts must add up to the total.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    const auto colon = all[i].find(": ");
    ASSERT_NE(colon, std::string::npos) << all[i];
    sum += std::stoull(all[i].substr(colon + 2));
    // rfind with position 0 tests only for a prefix, so this checks that castling is listed as a
    // king move.
    sawCastling |= all[i].rfind("e1g1: ", 0) == 0;
  }
  EXPECT_EQ(sum, 2039u);
  EXPECT_TRUE(sawCastling);
}

TEST(PerftToolTest, PrintsOnlyTheCountWithoutDivide) {
  const ToolRun run = RunTool("perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\" 3 2>/dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "nodes 8902\n");
}

TEST(PerftToolTest, NamesPromotionsInCoordinateNotation) {
  // Each promotion piece is a separate root move, written with a lowercase letter after the
  // squares.
  const ToolRun run = RunTool("perft \"8/4P3/8/8/8/8/8/k5K1 w - -\" 1 --divide 2>/dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("e7e8q: 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("e7e8n: 1\n"), std::string::npos) << run.output;
}

TEST(PerftToolTest, RefusesUnreadableInput) {
  // The inputs are an unparsable FEN, an empty board, a non-numeric depth and no arguments. With
  // stderr merged, each must print some message but never a "nodes" line.
  for (const char* arguments :
       {"perft \"not a position\" 3", "perft \"8/8/8/8/8/8/8/8 w - -\" 1",
        "perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\" x", "perft"}) {
    const ToolRun run = RunTool(std::string(arguments) + " 2>&1");
    EXPECT_NE(run.status, 0) << arguments;
    EXPECT_EQ(run.output.find("nodes"), std::string::npos) << arguments;
    EXPECT_FALSE(run.output.empty()) << arguments;
  }
}
#endif  // ZELKOR_TESTS_START_PROGRAMS

}  // namespace
}  // namespace zelkor
