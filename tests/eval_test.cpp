// Static evaluation and the pawn structure with its hash table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "eval/Evaluate.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"

namespace zelkor {
namespace {

class EvaluationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitTables(); }
  void SetUp() override { ClearPawnHashTable(); }

  static void Load(const std::string& text) { ASSERT_TRUE(SetupBoard(text.c_str())) << text; }
  static uint32_t& PawnEntry() { return PawnHashTable[PawnKey & (PawnHashSize - 1)]; }
};

struct ScoreCase {
  const char* what;
  const char* position;
  int score;
};

void PrintTo(const ScoreCase& c, std::ostream* out) { *out << c.what << " [" << c.position << "]"; }

// Whole evaluations worked out term by term; the comments name the term each case is about.
const ScoreCase EvaluationCases[] = {
    {"start position, white to move", StartPositionText, 0},
    {"start position, black to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", 0},
    {"king and bishop against king is a dead draw", "8/8/8/8/8/8/8/KB5k w - -", 0},
    {"dead draw for black to move too", "8/8/8/8/8/8/8/KB5k b - -", 0},
    {"bare kings", "8/8/8/8/8/8/8/K6k w - -", 0},
    // (310 - 14) + (310 - 8) (Knight 1 on b1, c1), the kings cancel, two minors up: +100.
    {"two knights against king are evaluated", "8/8/8/8/8/8/8/KNN4k w - -", 698},
    // Rooks a7, b7 (500 + 7, 500 + 9), open files 2 x 20, king tables -26 + 19, two rooks up +100, seventh 24 + 36.
    {"two rooks on the seventh, king on the back rank", "6k1/RR6/8/8/8/8/8/K7 b - -", -1209},
    {"two rooks on the seventh, king on the seventh", "8/RR4k1/8/8/8/8/8/K7 b - -", -1181},
    {"two rooks on the seventh, king further out", "8/RR6/6k1/8/8/8/8/K7 b - -", -1160},
    {"one rook on the seventh, king on the back rank", "6k1/R7/8/8/8/8/8/K6R b - -", -1144},
    {"one rook on the seventh, king away", "8/R7/6k1/8/8/8/8/K6R b - -", -1131},
    {"two black rooks on the second, king on the first rank", "k7/8/8/8/8/8/6rr/1K6 w - -", -1209},
    {"two black rooks on the second, king in the corner", "k7/8/8/8/8/8/6rr/7K w - -", -1216},
    {"two black rooks on the second, king on f1", "k7/8/8/8/8/8/6rr/5K2 w - -", -1202},
    // Bishop a7: 315 - 2 - 10 - 220 (shut in by b6); the pawns b6, g6: 2 x -111; the kings cancel.
    {"bishop on a7 shut in by b6", "4k3/B7/1p4p1/8/8/8/8/4K3 w - -", -139},
    {"bishops a7 and h7 both shut in: penalty once", "4k3/B6B/1p4p1/8/8/8/8/4K3 w - -", 296},
    {"bishop on c4 and pawn on g6: no penalty", "4k3/8/6p1/8/2B5/8/8/4K3 w - -", 213},
    {"black bishop on a2 shut in by b3", "4k3/8/8/8/8/1P6/b7/4K3 w - -", 27},
    // King g1: open g-file (2 + 2), h-file without own pawn (3 at counter 4), black queen (1): Ew 8, factor 3.
    {"open king's wing: exposure 8", "rnb1k2r/ppp2p1p/8/8/6q1/8/PPP2P2/RNBQ1RK1 w - -", -114},
    {"the same with a g-pawn: exposure 4", "rnb1k2r/ppp2p1p/8/8/6q1/8/PPP2PP1/RNBQ1RK1 w - -", 62},
    // Black king h8 with exposure 10 (factor 3): attacker sum 47 scales by 172, sum 48 by 165.
    {"attacker sum 47", "4NRNk/5QRB/5Q1Q/4B3/8/8/8/K7 b - -", -5715},
    {"attacker sum 48", "4NRNk/5QRB/5Q1Q/4B3/3B4/8/8/K7 b - -", -6022},
    // TotalMaterial 35: no shelter, both exposure counters 0 (factor 1).
    {"material 35, white to move", "3qk3/r7/2n5/8/8/2N5/P6R/3QK3 w - -", 104},
    {"material 35, black to move", "3qk3/r7/2n5/8/8/2N5/P6R/3QK3 b - -", -104},
};

class EvaluationCaseTest : public EvaluationTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(EvaluationCaseTest, ScoresAsWorkedOut) {
  Load(GetParam().position);
  EXPECT_EQ(Evaluate(), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Positions, EvaluationCaseTest, ::testing::ValuesIn(EvaluationCases));

// Pawn scores from white's point of view; heavy pieces keep TotalMaterial at 71 or more (Pawn 0 table).
const ScoreCase PawnCases[] = {
    {"lone passed isolated e4: 100 + 12 + 48 - 24", "rnbqkbnr/8/8/8/4P3/8/QQ6/RNBQKBNR w - -", 136},
    {"doubled e4 e5: only the front pawn is passed", "rnbqkbnr/8/8/4P3/4P3/8/QQ6/RNBQKBNR w - -", 228},
    {"d4 attacked twice, defended once: -16", "rnbqkbnr/8/8/2p1p3/3P4/2P5/QQ6/RNBQKBNR w - -", 24},
    {"d5 attacked twice, defended once: +16", "rnbqkbnr/8/2p5/3p4/2P1P3/8/QQ6/RNBQKBNR w - -", -22},
    {"d4 attacked twice, defended twice: -8", "rnbqkbnr/8/8/2p1p3/3P4/2P1P3/QQ6/RNBQKBNR w - -", 128},
    {"d4 attacked twice, defended from e3: -16", "rnbqkbnr/8/8/2p1p3/3P4/4P3/QQ6/RNBQKBNR w - -", 25},
    {"lone e4 with bare kings reads Pawn 3", "4k3/8/8/8/4P3/8/8/4K3 w - -", 142},
    {"mirrored pawns cancel", "4k3/pp6/8/8/8/8/PP6/4K3 w - -", 0},
};

class PawnCaseTest : public EvaluationTest, public ::testing::WithParamInterface<ScoreCase> {};

TEST_P(PawnCaseTest, ScoresAsWorkedOut) {
  Load(GetParam().position);
  EXPECT_EQ(EvaluatePawns(), GetParam().score);
  // The second call is answered from the table.
  EXPECT_EQ(EvaluatePawns(), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(Positions, PawnCaseTest, ::testing::ValuesIn(PawnCases));

TEST_F(EvaluationTest, PawnEntryHoldsBiasedScoreAndKeyTag) {
  Load("rnbqkbnr/8/8/8/4P3/8/QQ6/RNBQKBNR w - -");
  ASSERT_EQ(EvaluatePawns(), 136);
  EXPECT_EQ(PawnEntry(), (136u + 8190u) | (PawnKey & 0xFFF00000));
}

TEST_F(EvaluationTest, MatchingEntryIsReturnedAsStored) {
  Load("rnbqkbnr/8/8/8/4P3/8/QQ6/RNBQKBNR w - -");
  PawnEntry() = (PawnKey & 0xFFF00000) | static_cast<uint32_t>(-500 + 8190);
  EXPECT_EQ(EvaluatePawns(), -500);
}

TEST_F(EvaluationTest, EntryOfAnotherTagIsReplaced) {
  Load("rnbqkbnr/8/8/8/4P3/8/QQ6/RNBQKBNR w - -");
  PawnEntry() = ((PawnKey & 0xFFF00000) ^ 0x00100000) | static_cast<uint32_t>(-500 + 8190);
  EXPECT_EQ(EvaluatePawns(), 136);
  EXPECT_EQ(PawnEntry(), (136u + 8190u) | (PawnKey & 0xFFF00000));
}

TEST_F(EvaluationTest, StoredScoreOfMinus8190ReadsAsEmpty) {
  Load("rnbqkbnr/8/8/8/4P3/8/QQ6/RNBQKBNR w - -");
  PawnEntry() = PawnKey & 0xFFF00000;  // the right tag with a stored score of -8190
  EXPECT_EQ(EvaluatePawns(), 136);
}

TEST_F(EvaluationTest, CachedPawnScoreOutlivesAChangeOfPawnTable) {
  // Same pawns, TotalMaterial 71 (Pawn 0: e4 is worth 12) and 70 (Pawn 1: 14).
  const char* material71 = "rnbqkbnr/8/8/8/4P3/8/RB6/RNBQKBNR w - -";
  const char* material70 = "rnbqkbnr/8/8/8/4P3/8/RBN5/RNBRKBNR w - -";
  Load(material71);
  ASSERT_EQ(TotalMaterial, 71);
  const uint32_t key71 = PawnKey;
  EXPECT_EQ(EvaluatePawns(), 136);
  Load(material70);
  ASSERT_EQ(TotalMaterial, 70);
  ASSERT_EQ(PawnKey, key71);
  EXPECT_EQ(EvaluatePawns(), 136);
  ClearPawnHashTable();
  EXPECT_EQ(EvaluatePawns(), 138);
}

TEST_F(EvaluationTest, NoPawnsLeaveThePawnTableAlone) {
  Load("6k1/RR6/8/8/8/8/8/K7 b - -");
  Evaluate();
  EXPECT_EQ(PawnEntry(), 0u);
}

TEST_F(EvaluationTest, RepeatedEvaluationUsesTheCacheConsistently) {
  Load("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - -");
  const int16_t first = Evaluate();
  ASSERT_NE(PawnEntry(), 0u);
  EXPECT_EQ(Evaluate(), first);
}

// Evaluations and pawn scores of about two thousand positions (test suites, game positions sampled
// every few plies, engine games with many promotions, and made-up boards where a king has the only pawn of
// a file beside it, which its exposure leaves out), computed square by square from the same rules by a
// separate, deliberately naive program (reference/eval_reference.cpp; the build target eval_data rewrites
// the file from it). Columns: position, Evaluate, EvaluatePawns.
TEST_F(EvaluationTest, AgreesWithIndependentlyComputedScores) {
  std::ifstream in(ZELKOR_TEST_DATA "/eval.tsv");
  ASSERT_TRUE(in) << "missing eval.tsv";
  std::string line;
  int rows = 0;
  int failures = 0;
  while (std::getline(in, line) && failures < 10) {
    std::istringstream fields(line);
    std::string position;
    int score = 0;
    int pawnScore = 0;
    std::getline(fields, position, '\t');
    fields >> score >> pawnScore;
    ASSERT_TRUE(SetupBoard(position.c_str())) << position;
    PawnEntry() = 0;  // a fresh pawn score, computed with this position's pawn table
    const int evaluated = Evaluate();
    PawnEntry() = 0;
    const int pawns = EvaluatePawns();
    if (evaluated != score || pawns != pawnScore) {
      ++failures;
      ADD_FAILURE() << position << ": Evaluate " << evaluated << " expected " << score << ", EvaluatePawns "
                    << pawns << " expected " << pawnScore;
    }
    ++rows;
  }
  EXPECT_GT(rows, 2000);
}

}  // namespace
}  // namespace zelkor
