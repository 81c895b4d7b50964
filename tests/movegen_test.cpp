// Move generation: the order and scores of the three generators, the capture generator's drop rule, move
// validation, the picker, and random games that cross-check the generators against each other and against
// make/unmake.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "movegen/Generate.h"
#include "movegen/MoveList.h"
#include "movegen/Validate.h"
#include "position/Consistency.h"
#include "position/MakeMove.h"
#include "support/MovegenTestSupport.h"

namespace zelkor {
namespace {

using testing::AllMoves;
using testing::Captures;
using testing::Evasions;
using testing::FindEntry;
using testing::MoveFrom;
using testing::MoveText;
using testing::SetUpPosition;
using testing::SquareValue;
using testing::TextsOf;

// Moves written as "e2e4" with the score each must carry, in list order.
struct Expected {
  const char* text;
  int score;
};

void ExpectList(const std::vector<MoveEntry>& list, const std::vector<Expected>& expected) {
  ASSERT_EQ(list.size(), expected.size()) << ::testing::PrintToString(TextsOf(list));
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(MoveText(list[i].Move), expected[i].text) << "entry " << i;
    EXPECT_EQ(list[i].Score, expected[i].score) << "entry " << i << " " << expected[i].text;
  }
}

TEST(AllMovesTest, OpeningMovesComeInGenerationOrder) {
  SetUpPosition(StartPositionText);
  ExpectList(AllMoves(), {{"g1h3", -30000}, {"g1f3", -30000}, {"b1c3", -30000}, {"b1a3", -30000},
                          {"h2h4", -30000}, {"g2g4", -30000}, {"f2f4", -30000}, {"e2e4", -30000},
                          {"d2d4", -30000}, {"c2c4", -30000}, {"b2b4", -30000}, {"a2a4", -30000},
                          {"h2h3", -30000}, {"g2g3", -30000}, {"f2f3", -30000}, {"e2e3", -30000},
                          {"d2d3", -30000}, {"c2c3", -30000}, {"b2b3", -30000}, {"a2a3", -30000}});
}

TEST(AllMovesTest, BlackOpeningMovesMirrorWhite) {
  SetUpPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -");
  ExpectList(AllMoves(), {{"g8h6", -30000}, {"g8f6", -30000}, {"b8c6", -30000}, {"b8a6", -30000},
                          {"h7h5", -30000}, {"g7g5", -30000}, {"f7f5", -30000}, {"e7e5", -30000},
                          {"d7d5", -30000}, {"c7c5", -30000}, {"b7b5", -30000}, {"a7a5", -30000},
                          {"h7h6", -30000}, {"g7g6", -30000}, {"f7f6", -30000}, {"e7e6", -30000},
                          {"d7d6", -30000}, {"c7c6", -30000}, {"b7b6", -30000}, {"a7a6", -30000}});
}

TEST(AllMovesTest, EnPassantIsTheFirstEntry) {
  SetUpPosition("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6");
  const auto list = AllMoves();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].Move, MoveFrom("e5", "d6", KindEnPassant));
  EXPECT_EQ(list[0].Score, -9500);

  SetUpPosition("rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3");
  const auto black = AllMoves();
  ASSERT_FALSE(black.empty());
  EXPECT_EQ(black[0].Move, MoveFrom("e4", "d3", KindEnPassant));
  EXPECT_EQ(black[0].Score, -9500);
}

TEST(AllMovesTest, CapturePromotionsComeFirstAndPushPromotionsLater) {
  SetUpPosition("r1n1k3/1P6/8/8/8/8/8/4K3 w - -");
  ExpectList(AllMoves(), {{"b7a8q", -9401 + 500}, {"b7a8n", -30005 + 500}, {"b7a8r", -30025 + 500},
                          {"b7a8b", -30050 + 500}, {"b7c8q", -9401 + 310}, {"b7c8n", -30005 + 310},
                          {"b7c8r", -30025 + 310}, {"b7c8b", -30050 + 310}, {"b7b8q", -9401},
                          {"b7b8n", -30005}, {"b7b8r", -30025}, {"b7b8b", -30050}, {"e1f1", -30000},
                          {"e1d1", -30000}, {"e1f2", -30000}, {"e1e2", -30000}, {"e1d2", -30000}});
}

TEST(AllMovesTest, BlackPromotionsMirrorWhite) {
  SetUpPosition("4k3/8/8/8/8/8/6p1/4KN1R b - -");
  ExpectList(AllMoves(), {{"g2f1q", -9401 + 310}, {"g2f1n", -30005 + 310}, {"g2f1r", -30025 + 310},
                          {"g2f1b", -30050 + 310}, {"g2h1q", -9401 + 500}, {"g2h1n", -30005 + 500},
                          {"g2h1r", -30025 + 500}, {"g2h1b", -30050 + 500}, {"g2g1q", -9401},
                          {"g2g1n", -30005}, {"g2g1r", -30025}, {"g2g1b", -30050}, {"e8f7", -30000},
                          {"e8e7", -30000}, {"e8d7", -30000}, {"e8f8", -30000}, {"e8d8", -30000}});
}

// Captures whose score does not need the exchange evaluation, and the ones that do.
struct CaptureCase {
  const char* fen;
  const char* move;
  MoveKind kind;
  int score;
};

class CaptureScoreTest : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(CaptureScoreTest, AllMovesScoresTheCapture) {
  const CaptureCase& c = GetParam();
  SetUpPosition(c.fen);
  const std::string text = c.move;
  const auto list = AllMoves();
  const MoveEntry* entry =
      FindEntry(list, MoveFrom(text.substr(0, 2).c_str(), text.substr(2, 2).c_str(), c.kind));
  ASSERT_NE(entry, nullptr) << c.move;
  EXPECT_EQ(entry->Score, c.score);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureScoreTest,
    ::testing::Values(
        // Pawn takes queen: -9600 + V, never the exchange.
        CaptureCase{"4k3/8/8/3q4/4P3/8/8/4K3 w - -", "e4d5", KindCapture, -8650},
        CaptureCase{"4k3/8/8/3q4/2p1p3/3Q4/8/4K3 b - -", "e4d3", KindCapture, -8650},
        // Pawn takes a defended knight: still the direct formula.
        CaptureCase{"4k3/8/2p5/3n4/4P3/8/8/4K3 w - -", "e4d5", KindCapture, -9290},
        // Knight takes bishop: V >= A - 50.
        CaptureCase{"4k3/8/8/3b4/8/4N3/8/4K3 w - -", "e3d5", KindCapture, -9495},
        // Bishop takes knight: the other side of the threshold, still direct.
        CaptureCase{"4k3/8/8/3n4/8/5B2/8/4K3 w - -", "f3d5", KindCapture, -9505},
        // Rook takes rook: -9500 + V - A with V = A.
        CaptureCase{"4k3/8/8/3r4/8/8/8/3RK3 w - -", "d1d5", KindCapture, -9500},
        // King takes a defended piece.
        CaptureCase{"k7/8/8/8/7b/8/5n2/4K3 w - -", "e1f2", KindCapture, -32767}));

TEST(AllMovesTest, KnightTakingAnUndefendedPawnIsScoredByTheExchange) {
  // TotalMaterial 4: Knight 1 and Pawn 3 tables; the black pawn's square value is read at d5 itself.
  SetUpPosition("4k3/8/8/3p4/8/4N3/8/4K3 w - -");
  const auto list = AllMoves();
  const MoveEntry* entry = FindEntry(list, MoveFrom("e3", "d5", KindCapture));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Score, -9500 + 100 + (-9 + 15) + 30);
}

TEST(AllMovesTest, CastlingIsGeneratedEvenInCheck) {
  SetUpPosition("4k3/8/8/8/8/8/4r3/R3K2R w KQ -");
  const auto list = AllMoves();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[list.size() - 2].Move, CastleWhiteShort);
  EXPECT_EQ(list[list.size() - 2].Score, -29000);
  EXPECT_EQ(list.back().Move, CastleWhiteLong);
  EXPECT_EQ(list.back().Score, -29500);

  SetUpPosition("r3k2r/8/8/8/8/8/8/4K3 b kq -");
  const auto black = AllMoves();
  ASSERT_GE(black.size(), 2u);
  EXPECT_EQ(black[black.size() - 2].Move, CastleBlackShort);
  EXPECT_EQ(black.back().Move, CastleBlackLong);
}

TEST(AllMovesTest, CastlingNeedsTheRightAndEmptySquares) {
  // b1 occupied: no long castling; no short right.
  SetUpPosition("4k3/8/8/8/8/8/8/RN2K2R w Q -");
  for (const MoveEntry& e : AllMoves()) {
    EXPECT_NE(e.Move, CastleWhiteLong);
    EXPECT_NE(e.Move, CastleWhiteShort);
  }
}

TEST(AllMovesTest, KingNeverStepsNextToTheOtherKing) {
  SetUpPosition("8/8/8/8/8/3k4/8/4K3 w - -");
  ExpectList(AllMoves(), {{"e1f1", -30000}, {"e1d1", -30000}, {"e1f2", -30000}});
}

TEST(AllMovesTest, NoMoveAtAllReturnsTheOutputPosition) {
  SetUpPosition("8/8/8/8/8/n7/P1k5/K7 w - -");
  MoveEntry list[8];
  EXPECT_EQ(GenerateAllMoves[SideToMove](list), list);
  EXPECT_EQ(GenerateCaptures[SideToMove](list), list);
}

// The largest lists: many queens; the bound holds for every side setup accepts.
TEST(AllMovesTest, LongestListsStayWithinTheBound) {
  SetUpPosition("3Q4/1Q4Q1/4Q3/2Q4R/Q4Q2/3Q4/1Q4Rp/1K1BBNNk w - -");
  EXPECT_GE(AllMoves().size(), 218u);
  EXPECT_LE(AllMoves().size(), static_cast<size_t>(MaxMoves));
  // Fifteen queens, the black king walled in so that it is not in check.
  SetUpPosition("8/1Q3Q2/3Q3Q/Q3Q3/2Q3Q1/Q3Q2Q/pp1Q3Q/kb2Q1QK w - -");
  EXPECT_GT(AllMoves().size(), 180u);
  EXPECT_LE(AllMoves().size(), static_cast<size_t>(MaxMoves));
  // The bound counts sixteen pieces a side; setup refuses a seventeenth.
  EXPECT_FALSE(SetupBoard("QQQQQQQQ/QQQQQQQQ/8/8/8/8/pp6/kb4K1 w - -"));
}

// ---- Capture generator ----

TEST(CapturesTest, QuietPositionsYieldNothing) {
  SetUpPosition(StartPositionText);
  EXPECT_TRUE(Captures().empty());
}

struct DropCase {
  const char* fen;
  std::vector<Expected> captures;
};

class CapturesDropTest : public ::testing::TestWithParam<DropCase> {};

TEST_P(CapturesDropTest, WritesOnlyWhatIsNotLosing) {
  SetUpPosition(GetParam().fen);
  ExpectList(Captures(), GetParam().captures);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapturesDropTest,
    ::testing::Values(
        // A pawn capture of a defended knight stays.
        DropCase{"4k3/8/2p5/3n4/4P3/8/8/4K3 w - -", {{"e4d5", -9290}}},
        // A rook capture of a pawn that a pawn defends is dropped.
        DropCase{"4k3/8/2p5/3p4/8/8/8/3RK3 w - -", {}},
        // A knight capture of a bishop, without the exchange.
        DropCase{"4k3/8/8/3b4/8/4N3/8/4K3 w - -", {{"e3d5", -9495}}},
        // A queen promotion onto a square a rook covers is dropped.
        DropCase{"r7/4P3/8/8/8/8/8/k5K1 w - -", {}},
        // A king capture of a defended piece is dropped.
        DropCase{"k7/8/8/8/8/6p1/7n/6K1 w - -", {}},
        // Under-promotions by capture are written although they score near -30000; the push onto a8 is not.
        DropCase{"1r2k3/P7/8/8/8/8/8/4K3 w - -",
                 {{"a7b8q", -9401 + 500}, {"a7b8n", -30005 + 500}, {"a7b8r", -30025 + 500}, {"a7b8b", -30050 + 500}}},
        // Losing piece captures in the middle of the list do not leave holes.
        DropCase{"4k3/8/2p5/1n1p4/8/2N5/8/3RK3 w - -", {{"c3b5", -9500}}}));

TEST(CapturesTest, UndefendedQueenPromotionIsWrittenWithItsExchangeScore) {
  // TotalMaterial 1: Pawn 3 and Queen 1 tables.
  SetUpPosition("8/4P3/8/8/8/8/8/k5K1 w - -");
  ExpectList(Captures(), {{"e7e8q", -8700 - 104 + 4}});
  EXPECT_EQ(SquareValue(WhitePawn, "e7"), 104);
  EXPECT_EQ(SquareValue(WhiteQueen, "e8"), 4);
}

TEST(CapturesTest, ScoresAgreeWithTheAllMovesGenerator) {
  SetUpPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  const auto all = AllMoves();
  const auto captures = Captures();
  ASSERT_FALSE(captures.empty());
  for (const MoveEntry& e : captures) {
    const MoveEntry* same = FindEntry(all, e.Move);
    ASSERT_NE(same, nullptr) << MoveText(e.Move);
    EXPECT_EQ(same->Score, e.Score) << MoveText(e.Move);
    EXPECT_GE(e.Score, -10000);
  }
}

// ---- Evasion generator ----

struct EvasionCase {
  const char* name;
  const char* fen;
  std::vector<Expected> moves;
};

std::string EvasionName(const ::testing::TestParamInfo<EvasionCase>& param) { return param.param.name; }

class EvasionsTest : public ::testing::TestWithParam<EvasionCase> {};

TEST_P(EvasionsTest, WritesTheExpectedListInOrder) {
  SetUpPosition(GetParam().fen);
  ExpectList(Evasions(), GetParam().moves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EvasionsTest,
    ::testing::Values(
        // Rook e8 checks along the file: knight and bishop interpose, the pawn cannot, the king never
        // steps to e2.
        EvasionCase{"RookOnTheFile",
                    "k3r3/8/8/8/2B5/8/3P4/4K1N1 w - -",
                    {{"g1e2", -30310}, {"c4e2", -30315}, {"c4e6", -30315}, {"e1f1", -30000}, {"e1d1", -30000},
                     {"e1f2", -30000}}},
        // Double check by rook and knight: king moves only.
        EvasionCase{"DoubleCheck",
                    "4r1k1/8/8/8/8/3n4/8/1N2K2R w - -",
                    {{"e1f1", -30000}, {"e1d1", -30000}, {"e1f2", -30000}, {"e1e2", -30000}, {"e1d2", -30000}}},
        // An adjacent queen: captures and king moves, no interposition; the king's capture is defended.
        EvasionCase{"AdjacentDefendedQueen",
                    "4r2k/8/8/8/8/8/R3q3/4K3 w - -",
                    {{"a2e2", -9500 + 950 - 500}, {"e1e2", -32767}, {"e1f1", -30000}, {"e1d1", -30000},
                     {"e1f2", -30000}, {"e1d2", -30000}}},
        // The pawn that has just made a double step gives check: both en-passant captures, from c5 first.
        EvasionCase{"EnPassantTakesTheChecker",
                    "4k3/8/8/2PpP3/4K3/8/8/8 w - d6",
                    {{"c5d6", -9500}, {"e5d6", -9500}, {"e4d5", -9500 + 100 + (-9 + 9) + 30}, {"e4f3", -30000},
                     {"e4e3", -30000}, {"e4d3", -30000}, {"e4f4", -30000}, {"e4d4", -30000}, {"e4f5", -30000}}},
        // A knight takes a checking pawn by the direct formula, although the pawn is worth less.
        EvasionCase{"KnightTakesCheckingPawn",
                    "4k3/8/8/8/8/5p2/3NK3/8 w - -",
                    {{"d2f3", -9710}, {"e2f3", -9500 + 100 + (-0 + 0) + 1}, {"e2f1", -30000}, {"e2e1", -30000},
                     {"e2d1", -30000}, {"e2f2", -30000}, {"e2e3", -30000}, {"e2d3", -30000}}},
        // A pinned knight that takes the checker is still written.
        EvasionCase{"PinnedCapturer",
                    "k3r3/8/8/8/8/6q1/4N3/4K3 w - -",
                    {{"e2g3", -9500 + 950 - 310}, {"e1f1", -30000}, {"e1d1", -30000}, {"e1d2", -30000}}},
        // Black: a bishop's check along a diagonal; the rook takes it, pawns block, the double step first.
        EvasionCase{"BlackAgainstADiagonalCheck",
                    "r3k3/1pp5/8/8/B7/8/8/4K3 b - -",
                    {{"a8a4", -9500 + 315 - 500}, {"b7b5", -30000}, {"c7c6", -30000}, {"e8f7", -30000},
                     {"e8e7", -30000}, {"e8f8", -30000}, {"e8d8", -30000}}},
        // A rook checks along the eighth rank: a pawn blocks by promoting; the king keeps off g8.
        EvasionCase{"PromotionBlocks",
                    "r6K/2P5/8/8/8/8/8/k7 w - -",
                    {{"c7c8q", -9401}, {"c7c8n", -30005}, {"c7c8r", -30025}, {"c7c8b", -30050}, {"h8h7", -30000},
                     {"h8g7", -30000}}},
        // A pawn takes the checking knight on the last rank: four capture-promotions.
        EvasionCase{"PawnTakesCheckerAndPromotes",
                    "3n4/4P3/4K3/8/8/8/8/k7 w - -",
                    {{"e7d8q", -9401 + 310}, {"e7d8n", -30005 + 310}, {"e7d8r", -30025 + 310}, {"e7d8b", -30050 + 310},
                     {"e6f5", -30000}, {"e6e5", -30000}, {"e6d5", -30000}, {"e6f6", -30000}, {"e6d6", -30000},
                     {"e6f7", -30000}, {"e6d7", -30000}}}),
    EvasionName);

// ---- Move validation ----

struct ValidateCase {
  const char* fen;
  const char* from;
  const char* to;
  MoveKind kind;
  bool possible;
};

class ValidateMoveTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateMoveTest, FollowsTheMovementRules) {
  const ValidateCase& c = GetParam();
  SetUpPosition(c.fen);
  EXPECT_EQ(ValidateMove(MoveFrom(c.from, c.to, c.kind)), c.possible)
      << c.fen << " " << c.from << c.to << " kind " << c.kind;
}

constexpr const char* TwoKnights = "4k3/8/8/8/8/5N2/8/1N2K3 w - -";
constexpr const char* RookBehindPawn = "4k3/8/8/8/P7/8/8/R3K3 w - -";
constexpr const char* PawnsOnTheWing = "4k3/8/8/p5pp/P5P1/8/8/4K3 w - -";
constexpr const char* PawnOnSeventh = "k7/4P3/8/8/8/8/8/4K3 w - -";
constexpr const char* PawnTakesOnEighth = "rn2k3/1P6/8/8/8/8/8/4K3 w - -";
constexpr const char* EnPassantSet = "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6";
constexpr const char* EnPassantNone = "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq -";
constexpr const char* BlackToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
constexpr const char* BlackPawns = "4k3/8/8/8/8/1p6/p6p/RN2K1N1 b - -";

INSTANTIATE_TEST_SUITE_P(
    Table, ValidateMoveTest,
    ::testing::Values(
        // The piece on the from-square must belong to the side to move.
        ValidateCase{StartPositionText, "e3", "e4", KindQuiet, false},
        ValidateCase{StartPositionText, "e7", "e5", KindQuiet, false},
        ValidateCase{BlackToMove, "e4", "e5", KindQuiet, false},
        ValidateCase{BlackToMove, "e7", "e5", KindQuiet, true},
        ValidateCase{BlackToMove, "e7", "e6", KindQuiet, true},
        ValidateCase{BlackToMove, "g8", "f6", KindQuiet, true},
        // Knights: the kind must match what stands on the target.
        ValidateCase{TwoKnights, "b1", "d2", KindQuiet, true},
        ValidateCase{TwoKnights, "f3", "d2", KindQuiet, true},
        ValidateCase{TwoKnights, "b1", "d2", KindCapture, false},
        ValidateCase{TwoKnights, "f3", "d2", KindCapture, false},
        ValidateCase{TwoKnights, "f3", "f5", KindQuiet, false},
        ValidateCase{TwoKnights, "b1", "d2", KindPromoQueen, false},
        // Sliders stop at the first piece.
        ValidateCase{RookBehindPawn, "a1", "a8", KindQuiet, false},
        ValidateCase{RookBehindPawn, "a1", "a3", KindQuiet, true},
        ValidateCase{RookBehindPawn, "a1", "d1", KindQuiet, true},
        ValidateCase{RookBehindPawn, "a1", "e1", KindQuiet, false},
        ValidateCase{RookBehindPawn, "a1", "b2", KindQuiet, false},
        // Kings: one step, never castling.
        ValidateCase{RookBehindPawn, "e1", "e2", KindQuiet, true},
        ValidateCase{RookBehindPawn, "e1", "e3", KindQuiet, false},
        ValidateCase{"4k3/8/8/8/8/8/8/4K2R w K -", "e1", "g1", KindCastleWhiteShort, false},
        ValidateCase{"4k3/8/8/8/8/8/8/4K2R w K -", "h1", "f1", KindQuiet, true},
        ValidateCase{"4k3/8/8/8/8/8/8/4K2R w K -", "h1", "d1", KindQuiet, false},
        // Pawn captures do not wrap around the board's edge.
        ValidateCase{PawnsOnTheWing, "g4", "h5", KindCapture, true},
        ValidateCase{PawnsOnTheWing, "g4", "a5", KindCapture, false},
        ValidateCase{PawnsOnTheWing, "a4", "h5", KindCapture, false},
        ValidateCase{PawnsOnTheWing, "g4", "g5", KindQuiet, false},
        ValidateCase{PawnsOnTheWing, "g4", "f5", KindCapture, false},
        // Promotions: only the promotion kinds reach the last rank.
        ValidateCase{PawnOnSeventh, "e7", "e8", KindQuiet, false},
        ValidateCase{PawnOnSeventh, "e7", "e8", KindPromoQueen, true},
        ValidateCase{PawnOnSeventh, "e7", "e8", KindPromoKnight, true},
        ValidateCase{PawnOnSeventh, "e7", "e8", KindPromoRook, true},
        ValidateCase{PawnOnSeventh, "e7", "e8", KindPromoBishop, true},
        ValidateCase{PawnOnSeventh, "e7", "e8", KindCapPromoQueen, false},
        ValidateCase{PawnTakesOnEighth, "b7", "a8", KindCapPromoQueen, true},
        ValidateCase{PawnTakesOnEighth, "b7", "a8", KindCapPromoBishop, true},
        ValidateCase{PawnTakesOnEighth, "b7", "a8", KindCapture, false},
        ValidateCase{PawnTakesOnEighth, "b7", "b8", KindPromoQueen, false},
        ValidateCase{PawnTakesOnEighth, "b7", "c8", KindCapPromoQueen, false},
        // En passant needs the square.
        ValidateCase{EnPassantSet, "e5", "d6", KindEnPassant, true},
        ValidateCase{EnPassantNone, "e5", "d6", KindEnPassant, false},
        ValidateCase{EnPassantSet, "e5", "d6", KindCapture, false},
        ValidateCase{EnPassantSet, "e5", "f6", KindEnPassant, false},
        // Black pawns move down the board.
        ValidateCase{BlackPawns, "a2", "b1", KindCapPromoQueen, true},
        ValidateCase{BlackPawns, "a2", "a1", KindCapPromoQueen, false},
        ValidateCase{BlackPawns, "h2", "h1", KindPromoKnight, true},
        ValidateCase{BlackPawns, "h2", "g1", KindCapPromoRook, true},
        ValidateCase{BlackPawns, "b3", "b2", KindQuiet, true},
        ValidateCase{BlackPawns, "b3", "a2", KindCapture, false},
        ValidateCase{BlackPawns, "b3", "b4", KindQuiet, false},
        ValidateCase{StartPositionText, "e2", "e4", KindQuiet, true},
        ValidateCase{"4k3/8/8/8/8/4n3/4P3/4K3 w - -", "e2", "e4", KindQuiet, false},
        ValidateCase{"4k3/8/8/8/4n3/8/4P3/4K3 w - -", "e2", "e4", KindQuiet, false},
        ValidateCase{"4k3/8/8/8/4n3/8/4P3/4K3 w - -", "e2", "e3", KindQuiet, true},
        ValidateCase{"4k3/8/8/8/8/8/4P3/4K3 w - -", "e3", "e5", KindQuiet, false}));

// ---- Picking ----

class PickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpPosition(StartPositionText);
    for (auto& side : HistoryTable) std::fill(std::begin(side), std::end(side), 0u);
    frame = MoveOrdering{};
  }
  void TearDown() override {
    for (auto& side : HistoryTable) std::fill(std::begin(side), std::end(side), 0u);
  }

  // Entries with distinct moves (a8 to the n-th square) and the given scores.
  void Fill(std::initializer_list<int> scores) {
    MoveEntry* e = MoveStack;
    int n = 1;
    for (int score : scores) *e++ = MoveEntry{static_cast<int16_t>(score), MakeMoveCode(0, n++, KindQuiet)};
    frame.MoveCursor = MoveStack;
    frame.MoveListEnd = e;
  }

  // The order in which the moves come out, as their target squares.
  std::vector<int> PickAll(bool& historyMode) {
    std::vector<int> order;
    for (; frame.MoveCursor < frame.MoveListEnd; ++frame.MoveCursor) {
      PickNextMove(frame, historyMode);
      order.push_back(ToSquare(frame.MoveCursor->Move));
    }
    return order;
  }

  MoveOrdering frame{};
};

TEST_F(PickTest, EqualScoresGoNearestFirst) {
  Fill({-5, 10, 10, 7});
  bool historyMode = false;
  EXPECT_EQ(PickAll(historyMode), (std::vector<int>{2, 3, 4, 1}));
  EXPECT_FALSE(historyMode);
}

TEST_F(PickTest, SwitchesToHistoryModeBelowTheBoundaryOnly) {
  Fill({-10000, -20000});
  bool historyMode = false;
  PickNextMove(frame, historyMode);
  EXPECT_FALSE(historyMode);
  EXPECT_EQ(frame.MoveCursor->Score, -10000);

  Fill({-10001, -20000});
  PickNextMove(frame, historyMode);
  EXPECT_TRUE(historyMode);
  EXPECT_EQ(frame.MoveCursor->Score, -10001);
}

TEST_F(PickTest, HistoryModeWithoutCountersKeepsScoreOrder) {
  // Each pick swaps, so after 3 and 5 have come out, 4 stands nearer the cursor than 2.
  Fill({-9000, -30000, -29000, -30000, -29500, -30050});
  bool historyMode = false;
  EXPECT_EQ(PickAll(historyMode), (std::vector<int>{1, 3, 5, 4, 2, 6}));
  EXPECT_TRUE(historyMode);
}

TEST_F(PickTest, HistoryCountersOrderQuietMovesAndAreReadOnce) {
  Fill({-30000, -30000, -30000, -29000});
  HistoryTable[White][MakeMoveCode(0, 3, KindQuiet) & 0xFFF] = 5000;  // a8c8... target 3
  HistoryTable[White][MakeMoveCode(0, 2, KindQuiet) & 0xFFF] = 500;
  bool historyMode = false;
  PickNextMove(frame, historyMode);
  EXPECT_TRUE(historyMode);
  EXPECT_EQ(ToSquare(frame.MoveCursor->Move), 3);
  // Counters that change while the node is searched do not reorder it.
  HistoryTable[White][MakeMoveCode(0, 1, KindQuiet) & 0xFFF] = 100000;
  ++frame.MoveCursor;
  PickNextMove(frame, historyMode);
  EXPECT_EQ(ToSquare(frame.MoveCursor->Move), 4);  // -29000 + 0 beats -30000 + 500
  ++frame.MoveCursor;
  PickNextMove(frame, historyMode);
  EXPECT_EQ(ToSquare(frame.MoveCursor->Move), 2);
  ++frame.MoveCursor;
  PickNextMove(frame, historyMode);
  EXPECT_EQ(ToSquare(frame.MoveCursor->Move), 1);
}

TEST_F(PickTest, HistoryCountersOfTheSideToMoveOnly) {
  Fill({-30000, -30000});
  HistoryTable[Black][MakeMoveCode(0, 2, KindQuiet) & 0xFFF] = 5000;
  bool historyMode = false;
  EXPECT_EQ(PickAll(historyMode), (std::vector<int>{1, 2}));
}

TEST_F(PickTest, SingleEntryAndQuiescenceScoreMode) {
  Fill({-31000});
  bool historyMode = false;
  PickNextMove(frame, historyMode);
  EXPECT_EQ(ToSquare(frame.MoveCursor->Move), 1);

  Fill({-31000, -30000, -9000, -9000});
  std::vector<int> order;
  for (; frame.MoveCursor < frame.MoveListEnd; ++frame.MoveCursor) {
    PickNextMoveByScore(frame);
    order.push_back(ToSquare(frame.MoveCursor->Move));
  }
  EXPECT_EQ(order, (std::vector<int>{3, 4, 2, 1}));
}

TEST_F(PickTest, TableMoveAndKillersAreRescoredOnlyWhenGenerated) {
  Fill({-30000, -30000, -9000, -30000});
  frame.TableMove = MakeMoveCode(0, 4, KindQuiet);
  frame.Killer1 = MakeMoveCode(0, 1, KindQuiet);
  frame.Killer2 = MakeMoveCode(0, 60, KindQuiet);  // not in the list
  RescoreTableAndKillers(frame.MoveCursor, frame.MoveListEnd, frame);
  EXPECT_EQ(MoveStack[0].Score, -9998);
  EXPECT_EQ(MoveStack[1].Score, -30000);
  EXPECT_EQ(MoveStack[2].Score, -9000);
  EXPECT_EQ(MoveStack[3].Score, 30000);

  Fill({-30000, -30000, -9000, -30000});
  frame.Killer2 = MakeMoveCode(0, 2, KindQuiet);
  RaiseTableAndKillers(frame.MoveCursor, frame.MoveListEnd, frame);
  EXPECT_EQ(MoveStack[0].Score, -28500);
  EXPECT_EQ(MoveStack[1].Score, -29000);
  EXPECT_EQ(MoveStack[2].Score, -9000);
  EXPECT_EQ(MoveStack[3].Score, 30000);
}

// The picker's order computed the plain way: one selection pass per pick, scores first (nearest of equals),
// then, once the best score falls below -10000, unsigned history keys (first of equals).
std::vector<Move> SelectionOrder(std::vector<MoveEntry> list, const uint32_t* counters, bool scoreModeOnly) {
  std::vector<Move> order;
  std::vector<uint32_t> keys;
  for (size_t cursor = 0; cursor < list.size(); ++cursor) {
    size_t best = cursor;
    if (keys.empty()) {
      for (size_t k = cursor + 1; k < list.size(); ++k)
        if (list[k].Score > list[best].Score) best = k;
      std::swap(list[best], list[cursor]);
      if (!scoreModeOnly && list[cursor].Score < -10000) {
        keys.assign(list.size(), 0);
        for (size_t k = cursor; k < list.size(); ++k)
          keys[k] = counters[list[k].Move & 0xFFF] + static_cast<uint32_t>(list[k].Score + 33000);
      }
    }
    if (!keys.empty()) {
      best = cursor;
      for (size_t k = cursor + 1; k < list.size(); ++k)
        if (keys[k] > keys[best]) best = k;
      std::swap(list[best], list[cursor]);
      std::swap(keys[best], keys[cursor]);
    }
    order.push_back(list[cursor].Move);
  }
  return order;
}

TEST_F(PickTest, RandomListsComeOutInSelectionOrder) {
  // Few distinct scores and counters, so that ties are common; counters near and above 2^31 and ones that
  // wrap the unsigned key, so that any signed comparison of keys shows.
  const int scores[] = {30000, -8650, -9000, -9998, -10000, -10001, -29000, -29985, -30000, -30000, -30310, -32767};
  const uint32_t counters[] = {0, 0, 0, 1, 500, 70000, 0x7FFF0000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u};
  std::mt19937 random(16);
  for (int round = 0; round < 400; ++round) {
    const bool scoreModeOnly = round % 4 == 0;
    const int length = 1 + static_cast<int>(random() % (round % 3 == 0 ? MaxMoves : 40));
    for (int n = 1; n <= length; ++n)
      HistoryTable[White][n] = counters[random() % std::size(counters)];
    std::vector<MoveEntry> list;
    for (int n = 1; n <= length; ++n) {
      list.push_back(MoveEntry{static_cast<int16_t>(scores[random() % std::size(scores)]),
                               MakeMoveCode(n / 64, n % 64, KindQuiet)});
    }
    std::copy(list.begin(), list.end(), MoveStack);
    frame.MoveCursor = MoveStack;
    frame.MoveListEnd = MoveStack + length;
    bool historyMode = false;
    std::vector<Move> order;
    for (; frame.MoveCursor < frame.MoveListEnd; ++frame.MoveCursor) {
      if (scoreModeOnly) {
        PickNextMoveByScore(frame);
      } else {
        PickNextMove(frame, historyMode);
      }
      order.push_back(frame.MoveCursor->Move);
    }
    ASSERT_EQ(order, SelectionOrder(list, HistoryTable[White], scoreModeOnly)) << "round " << round;
  }
}

// ---- Random games: the generators against each other, make/unmake and the consistency check ----

// One ply of a random game: the generator's check state, the undo record and where the list ends.
struct GamePly : CheckState, UndoRecord {
  MoveEntry* MoveListEnd;
};
GamePly GameFrames[MaxPly];

std::set<Move> LegalMoves(const MoveEntry* first, const MoveEntry* end, UndoRecord& undo) {
  std::set<Move> legal;
  const Colour mover = SideToMove;
  for (const MoveEntry* e = first; e < end; ++e) {
    MakeMove(e->Move, undo);
    if (!KingAttacked(e->Move, mover)) legal.insert(e->Move);
    UnmakeMove(e->Move, undo);
  }
  return legal;
}

bool IsCaptureKind(MoveKind kind) {
  return kind == KindCapture || kind == KindEnPassant ||
         (kind >= KindCapPromoQueen && kind <= KindCapPromoBishop);
}

// Checks one position; returns its legal moves in generation order.
std::vector<Move> CheckPosition(GamePly& frame, MoveEntry* list, bool checkValidation) {
  MoveEntry* const end = frame.MoveListEnd = GenerateLegalCandidates(list, frame);
  SavePositionSnapshot(frame);
  std::set<Move> seen;
  for (const MoveEntry* e = list; e < end; ++e)
    EXPECT_TRUE(seen.insert(e->Move).second) << "twice: " << MoveText(e->Move);

  // Every make and unmake keeps the position consistent and unmake restores it exactly.
  PieceCode before[64];
  std::copy(std::begin(Board), std::end(Board), before);
  const HashKey key = PositionKey;
  const Colour mover = SideToMove;
  std::vector<Move> legal;
  for (const MoveEntry* e = list; e < end; ++e) {
    MakeMove(e->Move, frame);
    const std::string afterMake = CheckPositionConsistency();
    EXPECT_EQ(afterMake, "") << "after " << MoveText(e->Move);
    if (!KingAttacked(e->Move, mover)) legal.push_back(e->Move);
    UnmakeMove(e->Move, frame);
    const std::string afterUnmake = CheckPositionConsistency();
    EXPECT_EQ(afterUnmake, "") << "after unmaking " << MoveText(e->Move);
    EXPECT_TRUE(std::equal(std::begin(Board), std::end(Board), before)) << MoveText(e->Move);
    EXPECT_EQ(PositionKey, key) << MoveText(e->Move);
  }

  MoveEntry* const extra = end;  // scratch room after the node's list
  if (frame.Checkers) {
    // In check the evasions must leave out no legal move.
    MoveEntry* const allEnd = GenerateAllMoves[SideToMove](extra);
    EXPECT_EQ(LegalMoves(extra, allEnd, frame), std::set<Move>(legal.begin(), legal.end()));
    for (const MoveEntry* e = list; e < end; ++e) {
      EXPECT_TRUE(std::any_of(extra, allEnd, [e](const MoveEntry& a) { return a.Move == e->Move; }))
          << "evasion not among all moves: " << MoveText(e->Move);
    }
  } else {
    // The capture generator writes the captures of the all-moves list with the same scores, less the
    // losing piece captures, plus the queen promotions that are not losing.
    MoveEntry* const capturesEnd = GenerateCaptures[SideToMove](extra);
    std::set<Move> captured;
    for (const MoveEntry* c = extra; c < capturesEnd; ++c) {
      captured.insert(c->Move);
      if (KindOf(c->Move) == KindPromoQueen) continue;
      const MoveEntry* same = nullptr;
      for (const MoveEntry* e = list; e < end; ++e) {
        if (e->Move == c->Move) same = e;
      }
      EXPECT_NE(same, nullptr) << MoveText(c->Move);
      if (same) {
        EXPECT_EQ(same->Score, c->Score) << MoveText(c->Move);
      }
    }
    for (const MoveEntry* e = list; e < end; ++e) {
      if (!IsCaptureKind(KindOf(e->Move))) continue;
      const bool pawnMove = IsPawn(Board[FromSquare(e->Move)]);
      EXPECT_EQ(captured.count(e->Move) == 1, pawnMove || e->Score >= -10000) << MoveText(e->Move);
    }
  }

  if (checkValidation) {
    // ValidateMove accepts exactly the generated moves, castling aside, and king steps next to the other
    // king or onto it, which the generator leaves out.
    std::set<Move> generated;
    MoveEntry* const allEnd = GenerateAllMoves[SideToMove](extra);
    for (const MoveEntry* e = extra; e < allEnd; ++e) generated.insert(e->Move);
    const Bitboard enemyKingZone =
        KingAttacks[KingSquare[Opponent(SideToMove)]] | SquareMask[KingSquare[Opponent(SideToMove)]];
    for (unsigned code = 1; code < 0x10000; ++code) {
      const Move move = static_cast<Move>(code);
      const MoveKind kind = KindOf(move);
      if (kind >= KindCastleBlackShort) {
        EXPECT_FALSE(ValidateMove(move));
        continue;
      }
      const bool kingNearKing =
          FromSquare(move) == KingSquare[SideToMove] && (enemyKingZone & SquareMask[ToSquare(move)]);
      if (kingNearKing) continue;
      if (ValidateMove(move) != (generated.count(move) == 1)) {
        ADD_FAILURE() << "ValidateMove disagrees with the generator on " << MoveText(move) << " kind "
                      << kind;
        break;
      }
    }
  }
  EXPECT_EQ(PositionKey, key);
  return legal;
}

// Every `validateEvery`-th position also runs the full comparison with ValidateMove.
void PlayRandomGame(const char* fen, unsigned seed, int plies, int validateEvery) {
  SetUpPosition(fen);
  std::mt19937 random(seed);
  int ply = 0;
  MoveEntry* list = MoveStack;
  std::vector<Move> played;
  for (; ply < plies && ply < MaxPly - 1; ++ply) {
    GamePly& frame = GameFrames[ply];
    const std::vector<Move> legal = CheckPosition(frame, list, ply % validateEvery == 0);
    if (::testing::Test::HasFatalFailure() || legal.empty()) break;
    const Move move = legal[random() % legal.size()];
    list = frame.MoveListEnd;
    MakeMove(move, frame);
    played.push_back(move);
    ASSERT_EQ(CheckPositionConsistency(), "") << "game move " << MoveText(move);
  }
  // Take the whole game back.
  while (!played.empty()) {
    --ply;
    UnmakeMove(played.back(), GameFrames[ply]);
    played.pop_back();
    ASSERT_EQ(CheckPositionConsistency(), "");
  }
}

constexpr const char* RandomGameStarts[] = {
    StartPositionText, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "1r2k3/P1P5/8/8/8/8/5p1p/2K3R1 w - -"};

void PlayRandomGames(int gamesPerStart, unsigned firstSeed, int plies, int validateEvery) {
  unsigned seed = firstSeed;
  for (const char* fen : RandomGameStarts) {
    for (int game = 0; game < gamesPerStart; ++game) {
      SCOPED_TRACE(std::string(fen) + " seed " + std::to_string(seed));
      PlayRandomGame(fen, seed++, plies, validateEvery);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(RandomGamesTest, GeneratorsAgreeAndMakeUnmakeStayConsistent) { PlayRandomGames(4, 1, 120, 8); }

TEST(RandomGamesDeepTest, GeneratorsAgreeAndMakeUnmakeStayConsistent) { PlayRandomGames(60, 1000, 130, 32); }

}  // namespace
}  // namespace zelkor
