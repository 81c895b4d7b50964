/*
 * Tests the engine's attack, check, pin and draw routines and its make and unmake against fixed
 * positions, simple stepped references and known leaf counts. The fixture builds the lookup tables
 * once. Each case loads a position with SetupBoard, then either compares a routine's answer with a
 * table of expected values, or walks seeded random games checking the engine against a
 * square-by-square reference at every ply. The leaf-count tests read rows from a tab-separated
 * data file, keep those under a node limit, and snapshot the position state around each count so
 * that any change left behind by make and unmake shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "support/PositionState.h"
#include "support/SimpleMoves.h"

using namespace zelkor;
using zelkor::testing::PlayMoves;
using zelkor::testing::SimpleLegalMoves;
using zelkor::testing::SimplePerft;

namespace {

// Square 0 is a8 and rows count down from rank 8, so "e1" gives 8 * 7 + 4 = 60 and "a8" gives 0.
int SquareNamed(const char* name) { return 8 * ('8' - name[1]) + (name[0] - 'a'); }

// Union of the named squares' masks; an empty list gives 0.
Bitboard Squares(std::initializer_list<const char*> names) {
  Bitboard set = 0;
  for (const char* name : names) set |= SquareMask[SquareNamed(name)];
  return set;
}

class AttackTests : public ::testing::Test {
 protected:
  // Runs once before any test in the suite, so every SetupBoard and attack lookup below has its
  // tables filled.
  static void SetUpTestSuite() { InitTables(); }
};

// `attacked` is what KingAttacked must return once the castling move has been made.
struct CastlingCase {
  const char* text;
  Move castling;
  bool attacked;
};

TEST_F(AttackTests, CastlingPathAndEnemyKing) {
  const CastlingCase cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K -", CastleWhiteShort, false},
      {"4k3/8/b7/8/8/8/8/4K2R w K -", CastleWhiteShort, true},          // f1 attacked
      {"4k3/8/8/b7/8/8/8/4K2R w K -", CastleWhiteShort, true},          // e1 attacked: out of check
      {"4k3/8/8/8/8/7b/8/4K2R w K -", CastleWhiteShort, true},          // g1 attacked
      {"4k3/8/8/8/8/8/4p3/4K2R w K -", CastleWhiteShort, true},         // pawn on f1
      {"4k3/8/8/8/8/6n1/8/4K2R w K -", CastleWhiteShort, true},         // knight on f1
      {"8/8/8/8/8/8/6k1/4K2R w K -", CastleWhiteShort, true},           // enemy king touches f1
      {"1r2k3/8/8/8/8/8/8/R3K3 w Q -", CastleWhiteLong, false},         // only b1 attacked
      {"3rk3/8/8/8/8/8/8/R3K3 w Q -", CastleWhiteLong, true},           // d1 attacked
      {"2r1k3/8/8/8/8/8/8/R3K3 w Q -", CastleWhiteLong, true},          // c1 attacked
      {"8/8/8/8/8/8/1k6/R3K3 w Q -", CastleWhiteLong, true},            // enemy king on b2
      {"r3k2r/8/8/8/8/B7/8/4K3 b kq -", CastleBlackShort, true},        // f8 attacked
      {"r3k2r/8/8/8/8/B7/8/4K3 b kq -", CastleBlackLong, false},
      {"r3k3/2K5/8/8/8/8/8/8 b q -", CastleBlackLong, true},            // enemy king on c7
      {"r3k2r/8/8/8/8/8/8/1R2K3 b kq -", CastleBlackLong, false},       // only b8 attacked
      {"r3k2r/8/8/8/8/8/8/3RK3 b kq -", CastleBlackLong, true},         // d8 attacked
      {"r3k2r/8/8/8/8/8/8/4K1R1 b kq -", CastleBlackShort, true},       // g8 attacked
      {"r3k2r/5P2/8/8/8/8/8/4K3 b kq -", CastleBlackShort, true},       // pawn f7 gives check on e8
  };
  // Each case loads its own position, so the unmake at the end only restores the board the move
  // changed.
  for (const CastlingCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(SetupBoard(c.text));
    const Colour us = SideToMove;
    UndoRecord undo{};
    SavePositionSnapshot(undo);
    MakeMove(c.castling, undo);
    // By the table, the king's start, passed and destination squares count, and so does an enemy
    // king beside one of them; a square only the rook crosses (b1, b8) does not.
    EXPECT_EQ(KingAttacked(c.castling, us), c.attacked);
    UnmakeMove(c.castling, undo);
  }
}

// The king steps next to the enemy king, yet KingAttacked reports no attack: the move generators
// must keep such steps out.
TEST_F(AttackTests, KingNextToTheOtherKingIsLeftToTheGenerators) {
  ASSERT_TRUE(SetupBoard("8/8/8/3k4/8/3K4/8/8 w - -"));
  const Move move = MakeMoveCode(SquareNamed("d3"), SquareNamed("d4"), KindQuiet);
  UndoRecord undo{};
  SavePositionSnapshot(undo);
  MakeMove(move, undo);
  EXPECT_FALSE(KingAttacked(move, White));
}

struct CheckCase {
  const char* text;
  Bitboard checkers;
  bool straightLine;  // KingStraightLines must be non-empty (true) or empty (false)
};

// With a check, KingStraightLines is empty in these cases only when every checker is a bishop or
// queen on a diagonal; a pawn's check still leaves it non-empty.
TEST_F(AttackTests, CheckersAndTheirLines) {
  const CheckCase cases[] = {
      {"4k3/8/8/8/8/8/8/4K2r w - -", Squares({"h1"}), true},
      {"4k3/8/8/8/1b6/8/8/4K3 w - -", Squares({"b4"}), false},
      {"4k3/8/8/8/4r2q/8/4P3/4K3 w - -", Squares({"h4"}), false},
      {"4k3/8/8/8/8/3n4/8/r3K3 w - -", Squares({"d3", "a1"}), true},
      {"4k3/8/8/8/4r3/8/4P3/4K3 w - -", 0, true},
      {"4k3/8/8/8/4r3/8/5b2/4K3 w - -", Squares({"e4", "f2"}), true},
      {"4k3/8/8/8/8/8/3p4/4K3 w - -", Squares({"d2"}), true},
      {"4k2R/8/8/8/8/8/8/4K3 b - -", Squares({"h8"}), true},
      {"4k3/5P2/8/8/8/8/8/4K3 b - -", Squares({"f7"}), true},
      {"4k3/8/8/8/Q7/8/8/4K3 b - -", Squares({"a4"}), false},
      {"4k3/4Q3/8/8/8/8/8/4K3 b - -", Squares({"e7"}), true},
      {StartPositionText, 0, true},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(SetupBoard(c.text));
    CheckState check{};
    // Filled before the call, so a field the call fails to clear would fail the cases that expect
    // it empty.
    check.KingStraightLines = ~Bitboard{0};
    ComputeCheckers(check);
    EXPECT_EQ(check.Checkers, c.checkers);
    const Colour them = Opponent(SideToMove);
    // The checkers that are enemy rooks or queens on the king's rank or file; when there are any,
    // the lines must cover at least one of them.
    const Bitboard straight = check.Checkers & RookReach[KingSquare[SideToMove]] &
                              (PieceSet[RookOf(them)] | PieceSet[QueenOf(them)]);
    // Without a check the table's value is not tested.
    if (c.checkers != 0) {
      EXPECT_EQ(check.KingStraightLines != 0, c.straightLine);
    }
    if (straight != 0) {
      EXPECT_NE(check.KingStraightLines & straight, 0u);
    }
  }
}

// Checkers by stepping over every enemy piece, for comparison along random games.
Bitboard SteppedCheckers() {
  // Reference: every enemy piece but the king is tried as an attacker of our king square.
  const Colour them = Opponent(SideToMove);
  const int king = KingSquare[SideToMove];
  Bitboard checkers = 0;
  for (int s = 0; s < 64; ++s) {
    const PieceCode piece = Board[s];
    if (piece == Empty || ColourOf(piece) != them || piece == KingOf(them)) continue;
    Bitboard attacks;
    // A pawn's attack set is chosen by its own colour, from the square it stands on.
    if (piece == PawnOf(them)) attacks = them == White ? WhitePawnAttacks[s] : BlackPawnAttacks[s];
    else if (piece == KnightOf(them)) attacks = KnightAttacks[s];
    else if (piece == BishopOf(them)) attacks = DiagonalAttacks(s);
    else if (piece == RookOf(them)) attacks = StraightAttacks(s);
    else attacks = StraightAttacks(s) | DiagonalAttacks(s);
    if (attacks & SquareMask[king]) checkers |= SquareMask[s];
  }
  return checkers;
}

TEST_F(AttackTests, CheckersAgreeWithSteppingAlongRandomGames) {
  // A fixed seed makes every run play the same games, so a failure repeats.
  std::mt19937 random(11);
  int checks = 0;
  for (int game = 0; game < 30; ++game) {
    // Odd games start from the initial position, even ones from a crowded middlegame with both
    // sides able to castle.
    ASSERT_TRUE(SetupBoard(game % 2 ? StartPositionText : "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
    for (int ply = 0; ply < 150; ++ply) {
      CheckState check{};
      ComputeCheckers(check);
      ASSERT_EQ(check.Checkers, SteppedCheckers());
      // Being in check must also agree with whether the king square is attacked.
      ASSERT_EQ(check.Checkers != 0, SquareAttackedBy(KingSquare[SideToMove], Opponent(SideToMove)));
      checks += check.Checkers != 0;
      const std::vector<Move> moves = SimpleLegalMoves();
      // No legal moves ends the game here, whether by mate or stalemate.
      if (moves.empty()) break;
      UndoRecord undo{};
      MakeMove(moves[random() % moves.size()], undo);
    }
  }
  // Needs enough checks that the comparisons above covered positions in check.
  EXPECT_GT(checks, 20);
}

// Pinned pieces by walking the eight lines out of the king: an own piece first, an enemy slider moving along
// that line next.
Bitboard SteppedPinnedPieces() {
  const Colour us = SideToMove;
  const int king = KingSquare[us];
  constexpr int Steps[8][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  Bitboard pinned = 0;
  for (const auto& [rowStep, fileStep] : Steps) {
    const bool straight = rowStep == 0 || fileStep == 0;
    int own = -1;
    for (int row = RowOf(king) + rowStep, file = FileOf(king) + fileStep; row >= 0 && row < 8 && file >= 0 && file < 8;
         row += rowStep, file += fileStep) {
      const PieceCode piece = Board[8 * row + file];
      if (piece == Empty) continue;
      // Only the first own piece is remembered; a second own piece is a blocker and ends the line
      // below.
      if (own < 0 && ColourOf(piece) == us) {
        own = 8 * row + file;
        continue;
      }
      const Colour them = Opponent(us);
      // Rank and file lines take a rook or queen, diagonals a bishop or queen.
      const bool slider = piece == QueenOf(them) || piece == (straight ? RookOf(them) : BishopOf(them));
      if (own >= 0 && slider) pinned |= SquareMask[own];
      break;
    }
  }
  return pinned;
}

TEST_F(AttackTests, PinsAndKingStepsAgreeWithTheLegalMovesAlongRandomGames) {
  std::mt19937 random(7);
  int pins = 0;
  int unsafeSteps = 0;
  for (int game = 0; game < 40; ++game) {
    ASSERT_TRUE(SetupBoard(game % 2 ? StartPositionText : "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"));
    for (int ply = 0; ply < 150; ++ply) {
      ASSERT_EQ(PinnedPieces(), SteppedPinnedPieces());
      pins += PinnedPieces() != 0;
      const std::vector<Move> moves = SimpleLegalMoves();
      const int king = KingSquare[SideToMove];
      // For each square a king step could reach, KingStepSafe must agree with whether a legal king
      // move there exists; castling is left out by the kind check.
      for (Bitboard targets = KingAttacks[king] & ~ColourSet[SideToMove]; targets; targets &= targets - 1) {
        const int to = SquareOfLowestBit(targets);
        const bool legal = std::find_if(moves.begin(), moves.end(), [&](Move m) {
                             return FromSquare(m) == king && ToSquare(m) == to && KindOf(m) <= KindCapture;
                           }) != moves.end();
        ASSERT_EQ(KingStepSafe(to), legal) << "king to " << to;
        unsafeSteps += !legal;
      }
      if (moves.empty()) break;
      UndoRecord gameMove{};
      MakeMove(moves[random() % moves.size()], gameMove);
    }
  }
  // Without these lower bounds a run that met no pins or unsafe steps would pass without testing
  // them.
  EXPECT_GT(pins, 20);
  EXPECT_GT(unsafeSteps, 100);
}

// ---- Draw tests ----

TEST_F(AttackTests, InsufficientMaterial) {
  // DrawResult gives a result code or 0. By the cases, a lone knight or bishop against a bare king
  // is too little material, while two knights, a minor on each side, a pawn or a rook are not.
  struct Case { const char* text; Move result; };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - -", ResultNoMaterial},   {"4k3/8/8/8/8/8/8/4KN2 w - -", ResultNoMaterial},
      {"4k3/8/8/8/8/8/8/4KB2 b - -", ResultNoMaterial},  {"4kn2/8/8/8/8/8/8/4K3 w - -", ResultNoMaterial},
      {"4k3/8/8/8/8/8/8/3NKN2 w - -", 0},                {"4kb2/8/8/8/8/8/8/4KN2 w - -", 0},
      {"4k3/8/8/8/8/8/4P3/4K3 w - -", 0},                {"4k3/8/8/8/8/8/8/4K2R w - -", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetupBoard(c.text));
    EXPECT_EQ(DrawResult(1), c.result) << c.text;
    EXPECT_EQ(DrawResult(2), c.result) << c.text;
  }
}

TEST_F(AttackTests, FiftyMovesComeBeforeRepetition) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  // At 99 reversible plies there is no draw; at 100 the fifty-move result appears.
  HistoryTop->ReversibleCount = 99;
  EXPECT_EQ(DrawResult(1), 0);
  HistoryTop->ReversibleCount = 100;
  EXPECT_EQ(DrawResult(1), ResultFiftyMoves);
  ASSERT_TRUE(SetupBoard(StartPositionText));
  ASSERT_TRUE(PlayMoves("g1f3 g8f6 f3g1 f6g8"));
  EXPECT_EQ(DrawResult(1), ResultRepetition);
  // When both hold, the fifty-move result is the one given.
  HistoryTop->ReversibleCount = 100;
  EXPECT_EQ(DrawResult(1), ResultFiftyMoves);
}

// DrawResult(n) needs n earlier occurrences: one return to the start position satisfies 1 but not
// 2, and a second return satisfies 2.
TEST_F(AttackTests, RepetitionNeedsTheAskedNumberOfEarlierOccurrences) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  ASSERT_TRUE(PlayMoves("g1f3 g8f6 f3g1"));
  EXPECT_EQ(DrawResult(1), 0);
  ASSERT_TRUE(PlayMoves("f6g8"));
  EXPECT_EQ(DrawResult(1), ResultRepetition);
  EXPECT_EQ(DrawResult(2), 0);
  ASSERT_TRUE(PlayMoves("g1f3 g8f6 f3g1"));
  EXPECT_EQ(DrawResult(2), 0);
  ASSERT_TRUE(PlayMoves("f6g8"));
  EXPECT_EQ(DrawResult(2), ResultRepetition);
  // After a double step the en-passant square is part of the key, so the first return is no repetition.
  ASSERT_TRUE(PlayMoves("e2e4 e7e5 g1f3 g8f6 f3g1 f6g8"));
  EXPECT_EQ(DrawResult(1), 0);
  ASSERT_TRUE(PlayMoves("g1f3 g8f6 f3g1 f6g8"));
  EXPECT_EQ(DrawResult(1), ResultRepetition);
  EXPECT_EQ(DrawResult(2), 0);
}

TEST_F(AttackTests, RepetitionDoesNotReachPastAnIrreversibleMove) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  ASSERT_TRUE(PlayMoves("g1f3 g8f6 b1c3 b8c6 f3g1 f6g8"));
  // Copying the current key into the oldest entry makes it an occurrence six plies back, which a
  // count of 6 lets the search reach.
  HistoryStack[0].Key = HistoryTop->Key;
  ASSERT_EQ(HistoryTop->ReversibleCount, 6);
  EXPECT_EQ(DrawResult(1), ResultRepetition);
  // As if the first move had been a capture: entry 0 now lies beyond it.
  for (int i = 1; i <= 6; ++i) HistoryStack[i].ReversibleCount = static_cast<uint16_t>(i - 1);
  EXPECT_EQ(DrawResult(1), 0);
}

// RepetitionAfter predicts repetitions for a move not yet made; every move in this list gives 0 at
// each count tried.
TEST_F(AttackTests, RepetitionAfterAMoveNotYetMade) {
  ASSERT_TRUE(SetupBoard("r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq -"));
  const Move notQuiet[] = {CastleWhiteShort, CastleWhiteLong,
                           MakeMoveCode(SquareNamed("b7"), SquareNamed("b8"), KindPromoQueen),
                           MakeMoveCode(SquareNamed("b7"), SquareNamed("a8"), KindCapPromoQueen),
                           MakeMoveCode(SquareNamed("a1"), SquareNamed("a8"), KindCapture),
                           MakeMoveCode(SquareNamed("b7"), SquareNamed("b6"), KindQuiet),
                           MakeMoveCode(SquareNamed("c3"), SquareNamed("c4"), KindQuiet)};
  for (int count : {10, 80, 120}) {
    HistoryTop->ReversibleCount = static_cast<uint16_t>(count);
    for (Move move : notQuiet) EXPECT_EQ(RepetitionAfter(move), 0) << move;
  }
  const Move rookMove = MakeMoveCode(SquareNamed("h1"), SquareNamed("h4"), KindQuiet);
  // With no earlier occurrence of the rook move's result, the table expects 0 below 75, 1 from 75
  // and 2 at 99.
  const struct { int count; int result; } counts[] = {{74, 0}, {75, 1}, {98, 1}, {99, 2}, {3, 0}};
  for (auto c : counts) {
    HistoryTop->ReversibleCount = static_cast<uint16_t>(c.count);
    const zelkor::testing::PositionState before = zelkor::testing::PositionState::Take();
    EXPECT_EQ(RepetitionAfter(rookMove), c.result) << c.count;
    // The prediction must leave the position exactly as it found it.
    EXPECT_EQ(zelkor::testing::Differences(before, zelkor::testing::PositionState::Take()), "");
  }

  ASSERT_TRUE(SetupBoard(StartPositionText));
  const Move back = MakeMoveCode(SquareNamed("f6"), SquareNamed("g8"), KindQuiet);
  ASSERT_TRUE(PlayMoves("g1f3 g8f6 f3g1"));
  EXPECT_EQ(RepetitionAfter(back), 1);
  ASSERT_TRUE(PlayMoves("f6g8 g1f3 g8f6 f3g1"));
  EXPECT_EQ(RepetitionAfter(back), 2);
  ASSERT_TRUE(PlayMoves("f6g8 g1f3 g8f6 f3g1"));
  // A third earlier occurrence still gives 2: the count stops after the second match.
  EXPECT_EQ(RepetitionAfter(back), 2) << "stops after the second match";
  // A move to a position not seen before gives 0.
  EXPECT_EQ(RepetitionAfter(MakeMoveCode(SquareNamed("f6"), SquareNamed("h5"), KindQuiet)), 0);
}

// ---- Make, unmake and the king test together: leaf counts of the legal move tree ----

struct PerftRow {
  std::string text;
  int depth;
  uint64_t nodes;
};

// Each line holds position text, a tab, the depth and the leaf count. Rows above `largest` are
// dropped, and a missing file yields no rows.
std::vector<PerftRow> PerftRows(uint64_t largest) {
  std::ifstream file(ZELKOR_TEST_DATA "/perft.tsv");
  std::vector<PerftRow> rows;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    PerftRow row;
    std::getline(fields, row.text, '\t');
    fields >> row.depth >> row.nodes;
    if (row.nodes <= largest) rows.push_back(row);
  }
  return rows;
}

void CheckPerft(uint64_t largest) {
  const std::vector<PerftRow> rows = PerftRows(largest);
  // Guards against a missing or truncated data file passing with no rows checked.
  ASSERT_GT(rows.size(), 40u);
  for (const PerftRow& row : rows) {
    ASSERT_TRUE(SetupBoard(row.text.c_str())) << row.text;
    // The snapshot taken before the count must match the one after, so make and unmake leave
    // nothing changed.
    const zelkor::testing::PositionState before = zelkor::testing::PositionState::Take();
    EXPECT_EQ(SimplePerft(row.depth), row.nodes) << row.text << " depth " << row.depth;
    EXPECT_EQ(zelkor::testing::Differences(before, zelkor::testing::PositionState::Take()), "");
  }
}

TEST_F(AttackTests, LeafCountsOfSmallTrees) { CheckPerft(60000); }

// Uses the same file as the small test with a higher limit, so its rows include the small ones.
TEST_F(AttackTests, DeepLeafCounts) { CheckPerft(3000000); }

}  // namespace
