/*
 * Tests making and unmaking moves on the engine's global position. Each test sets up a position,
 * plays moves, and compares the board, keys, material counters, castling rights, en-passant square
 * and history stack with values recomputed from the board or fixed by the rules, then checks that
 * unmaking returns every field captured by PositionState. Later tests play long random games to
 * check repetition and draw detection against reference functions written here, and the shifting
 * of the history stack that keeps room above a long game.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "position/Attacks.h"
#include "position/Consistency.h"
#include "position/MakeMove.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "support/PositionState.h"
#include "support/SimpleMoves.h"

using namespace zelkor;
using zelkor::testing::Differences;
using zelkor::testing::FindMove;
using zelkor::testing::PlayMoves;
using zelkor::testing::PositionState;
using zelkor::testing::SimpleLegalMoves;

namespace {

constexpr const char* Castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";

// Squares count from a8 = 0 to h1 = 63: "f6" gives 8 * 2 + 5 = 21 and "e3" gives 44.
int SquareNamed(const char* name) { return 8 * ('8' - name[1]) + (name[0] - 'a'); }

// Row 0 of the table serves the en-passant square and, as the key cases show, the castling rights;
// Low keeps the 32 bits the pawn key uses.
HashKey Z(int code, int s) { return ZobristTable[code][s]; }
uint32_t Low(HashKey key) { return static_cast<uint32_t>(key); }

// The key the position must have when it was reached by moves from a setup that held `setupRights`: every
// piece, the en-passant square, and one entry for each right lost since.
HashKey ExpectedKey(uint16_t setupRights) {
  HashKey key = 0;
  for (int s = 0; s < 64; ++s) {
    if (Board[s] != Empty) key ^= ZobristTable[Board[s]][s];
  }
  if (EnPassantSquare != 0) key ^= ZobristTable[0][EnPassantSquare];
  // setupRights & ~CastlingRights selects the rights held at setup but lost since: from Castles
  // (0x1B), after e1f1 the rights are 0x18, so index 0x03 is used.
  return key ^ CastlingRightsKey[setupRights & ~CastlingRights];
}

// The pawn key takes the low 32 bits of the pawn entries and of the en-passant entry, and nothing
// from other pieces.
uint32_t ExpectedPawnKey() {
  uint32_t key = 0;
  for (int s = 0; s < 64; ++s) {
    if (IsPawn(Board[s])) key ^= Low(ZobristTable[Board[s]][s]);
  }
  if (EnPassantSquare != 0) key ^= Low(ZobristTable[0][EnPassantSquare]);
  return key;
}

class MakeUnmake : public ::testing::Test {
 protected:
  // The tables are built once for the whole suite; each test sets up its own positions.
  static void SetUpTestSuite() { InitTables(); }

  // Sets up `text`, plays `prelude`, and returns the legal move named `move`.
  static Move Prepare(const char* text, const std::string& prelude, const std::string& move) {
    EXPECT_TRUE(SetupBoard(text)) << text;
    EXPECT_TRUE(PlayMoves(prelude)) << prelude;
    const Move found = FindMove(move);
    EXPECT_NE(found, 0) << move << " is not legal";
    return found;
  }
};

struct KindCase {
  const char* text;
  const char* prelude;
  const char* move;
  MoveKind kind;
};

// The cases cover every move kind, king and rook moves that cost castling rights, captures on the
// rook corners, en passant for both colours, all eight White promotion kinds plus some for Black,
// and a long castle after both short rooks have moved.
TEST_F(MakeUnmake, EveryKindRestoresThePositionExactly) {
  const KindCase cases[] = {
      {StartPositionText, "", "g1f3", KindQuiet},
      {StartPositionText, "", "e2e4", KindQuiet},
      {StartPositionText, "e2e4", "g8f6", KindQuiet},
      {Castles, "", "e1f1", KindQuiet},
      {Castles, "", "h1h4", KindQuiet},
      {Castles, "a1b1", "a8a5", KindQuiet},
      {Castles, "", "h1h8", KindCapture},
      {Castles, "", "a1a8", KindCapture},
      {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "", "e4d5", KindCapture},
      {"4k3/4P3/8/8/8/8/8/4K3 b - -", "", "e8e7", KindCapture},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "", "h8h1", KindCapture},
      {StartPositionText, "e2e4 a7a6 e4e5 d7d5", "e5d6", KindEnPassant},
      {StartPositionText, "a2a3 e7e5 a3a4 e5e4 d2d4", "e4d3", KindEnPassant},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7e8q", KindPromoQueen},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7e8n", KindPromoKnight},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7e8r", KindPromoRook},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7e8b", KindPromoBishop},
      {"k7/8/8/8/8/8/4p3/K2R1R2 b - -", "", "e2e1q", KindPromoQueen},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7d8q", KindCapPromoQueen},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7f8n", KindCapPromoKnight},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7d8r", KindCapPromoRook},
      {"3r1r1k/4P3/8/8/8/8/8/K7 w - -", "", "e7f8b", KindCapPromoBishop},
      {"k7/8/8/8/8/8/4p3/K2R1R2 b - -", "", "e2d1n", KindCapPromoKnight},
      {"r3k2r/1P6/8/8/8/8/8/4K3 w kq -", "", "b7a8q", KindCapPromoQueen},
      {"r3k2r/8/8/8/8/8/6p1/R3K2R b KQkq -", "", "g2h1r", KindCapPromoRook},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "", "e8g8", KindCastleBlackShort},
      {Castles, "", "e1g1", KindCastleWhiteShort},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "", "e8c8", KindCastleBlackLong},
      {Castles, "", "e1c1", KindCastleWhiteLong},
      {Castles, "h1g1 h8g8", "e1c1", KindCastleWhiteLong},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " after '" + c.prelude + "': " + c.move);
    const Move move = Prepare(c.text, c.prelude, c.move);
    ASSERT_EQ(KindOf(move), c.kind);
    // Sets the position up again to read the castling rights held at setup, then replays the
    // prelude and requires the same state Prepare reached, so replaying is deterministic and the
    // rights belong to this position.
    const uint16_t setupRights = [&] {
      PositionState now = PositionState::Take();
      EXPECT_TRUE(SetupBoard(c.text));
      const uint16_t rights = CastlingRights;
      EXPECT_TRUE(PlayMoves(c.prelude));
      EXPECT_EQ(Differences(now, PositionState::Take()), "");
      return rights;
    }();
    const PositionState before = PositionState::Take();
    const uint16_t countBefore = HistoryTop->ReversibleCount;
    UndoRecord undo{};
    SavePositionSnapshot(undo);
    MakeMove(move, undo);
    EXPECT_EQ(CheckPositionConsistency(), "");
    EXPECT_EQ(PositionKey, ExpectedKey(setupRights));
    EXPECT_EQ(PawnKey, ExpectedPawnKey());
    EXPECT_EQ(HistoryTop, before.historyTop + 1);
    EXPECT_EQ(HistoryTop[-1].MoveMade, move);
    // A quiet move of a non-pawn adds one to the reversible count; pawn moves, captures, en
    // passant, promotions and castling set it to 0. The piece is read on the target square because
    // the move has already been made.
    EXPECT_EQ(HistoryTop->ReversibleCount, c.kind == KindQuiet && !IsPawn(Board[ToSquare(move)]) ? countBefore + 1 : 0);
    // The side that moved must not have left its king attacked, so every case move is legal.
    EXPECT_FALSE(KingAttacked(move, before.sideToMove));
    UnmakeMove(move, undo);
    // Differences names every field that differs, so an empty string means unmake restored all of
    // them.
    EXPECT_EQ(Differences(before, PositionState::Take()), "");
    EXPECT_EQ(CheckPositionConsistency(), "");
  }
}

// After e2e4 the en-passant square is e3 (44); the null move removes it, gives the move to White,
// XORs its entry out of both keys and adds one to the reversible count.
TEST_F(MakeUnmake, NullMoveRemovesTheEnPassantSquareAndComesBack) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  ASSERT_TRUE(PlayMoves("e2e4"));
  const PositionState before = PositionState::Take();
  const uint16_t count = HistoryTop->ReversibleCount;
  UndoRecord undo{};
  MakeNullMove(undo);
  EXPECT_EQ(EnPassantSquare, 0);
  EXPECT_EQ(SideToMove, White);
  EXPECT_EQ(PositionKey, before.positionKey ^ Z(0, 44));
  EXPECT_EQ(PawnKey, before.pawnKey ^ Low(Z(0, 44)));
  EXPECT_EQ(HistoryTop[-1].MoveMade, NullMove);
  EXPECT_EQ(HistoryTop->ReversibleCount, count + 1);
  EXPECT_EQ(HistoryTop->Key, PositionKey);
  EXPECT_EQ(CheckPositionConsistency(), "");
  UnmakeNullMove(undo);
  EXPECT_EQ(Differences(before, PositionState::Take()), "");

  ASSERT_TRUE(PlayMoves("e7e5"));
  const PositionState quiet = PositionState::Take();
  ASSERT_TRUE(PlayMoves("g1f3"));
  const PositionState noSquare = PositionState::Take();
  // After g1f3 there is no en-passant square, and the key has no side-to-move term, so the null
  // move leaves it as it was.
  MakeNullMove(undo);
  EXPECT_EQ(PositionKey, noSquare.positionKey) << "a null move has no key of its own";
  UnmakeNullMove(undo);
  EXPECT_EQ(Differences(noSquare, PositionState::Take()), "");
  // quiet still has e6 as en-passant square and the knight on g1, so its key must differ from
  // noSquare's.
  EXPECT_NE(quiet.positionKey, noSquare.positionKey);
}

struct KeyCase {
  const char* text;
  const char* prelude;
  const char* move;
  std::vector<std::pair<int, int>> entries;  // (code, square) pairs XORed into PositionKey
  uint16_t rightsAfter;
};

// For e2e4 the pawn leaves 52, enters 36 and the entry for 44 is added. For e1f1 the king's two
// entries change and the rights entries 62 and 58 are added for White's two lost rights, leaving
// 0x18; the cases show K = 0x01, Q = 0x02, k = 0x08 and q = 0x10.
TEST_F(MakeUnmake, KeysChangeByTheRules) {
  const KeyCase cases[] = {
      {StartPositionText, "", "e2e4", {{1, 52}, {1, 36}, {0, 44}}, 0x1B},
      {StartPositionText, "e2e4", "g8f6", {{4, 6}, {4, 21}, {0, 44}}, 0x1B},
      {Castles, "", "e1f1", {{11, 60}, {11, 61}, {0, 62}, {0, 58}}, 0x18},
      {Castles, "e1f1 a8b8", "f1e1", {{11, 61}, {11, 60}}, 0x08},
      {Castles, "", "h1h8", {{7, 63}, {7, 7}, {8, 7}, {0, 62}, {0, 6}}, 0x12},
      {Castles, "", "e1g1", {{11, 60}, {11, 62}, {7, 63}, {7, 61}, {0, 62}, {0, 58}}, 0x18},
      {Castles, "", "e1c1", {{11, 60}, {11, 58}, {7, 56}, {7, 59}, {0, 62}, {0, 58}}, 0x18},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "", "e8g8", {{12, 4}, {12, 6}, {8, 7}, {8, 5}, {0, 6}, {0, 2}}, 0x03},
      {"r3k2r/1P6/8/8/8/8/8/4K3 w kq -", "", "b7a8n", {{1, 9}, {3, 0}, {8, 0}, {0, 2}}, 0x08},
      {Castles, "a1a2", "e8c8", {{12, 4}, {12, 2}, {8, 0}, {8, 3}, {0, 6}, {0, 2}}, 0x01},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " after '" + c.prelude + "': " + c.move);
    const Move move = Prepare(c.text, c.prelude, c.move);
    HashKey expected = PositionKey;
    for (auto [code, s] : c.entries) expected ^= Z(code, s);
    UndoRecord undo{};
    // No unmake follows; the next case's Prepare sets up its own position.
    MakeMove(move, undo);
    EXPECT_EQ(PositionKey, expected);
    EXPECT_EQ(CastlingRights, c.rightsAfter);
  }
}

// TotalMaterial sums both sides with a pawn as 1, and the delta is its change: e7d8q turns a pawn
// (1) and Black's rook (5) into a queen (9), so 9 - 1 - 5 = 3, while e7d8b gives 3 - 1 - 5 = -3.
TEST_F(MakeUnmake, CountersFollowTheMaterial) {
  struct Case { const char* text; const char* move; int total, whitePieces, blackPieces, whitePawns, blackPawns, delta; };
  const Case cases[] = {
      {"7k/4P3/8/8/8/8/8/K7 w - -", "e7e8n", 3, 3, 0, 0, 0, 2},
      {"7k/4P3/8/8/8/8/8/K7 w - -", "e7e8q", 9, 9, 0, 0, 0, 8},
      {"3r3k/4P3/8/8/8/8/8/K7 w - -", "e7d8q", 9, 9, 0, 0, 0, 3},
      {"3r3k/4P3/8/8/8/8/8/K7 w - -", "e7d8b", 3, 3, 0, 0, 0, -3},
      {"k7/8/8/8/8/8/4p3/K2R4 b - -", "e2d1q", 9, 0, 9, 0, 0, 3},
      {"4k3/8/8/8/8/8/3p4/4K3 w - -", "e1d2", 0, 0, 0, 0, 0, -1},
      {"4k3/8/8/8/8/2n5/8/R3K3 w - -", "a1a8", 8, 5, 3, 0, 0, 0},
      {"4k3/8/8/8/8/2n5/8/R3K3 b - -", "c3a2", 8, 5, 3, 0, 0, 0},
      {"4k3/8/2r5/8/8/8/8/R3K3 w - -", "a1c1", 10, 5, 5, 0, 0, 0},
      {"4k3/8/8/8/8/8/8/R2rK3 w - -", "e1d1", 5, 5, 0, 0, 0, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.move);
    const Move move = Prepare(c.text, "", c.move);
    UndoRecord undo{};
    SavePositionSnapshot(undo);
    MakeMove(move, undo);
    EXPECT_EQ(TotalMaterial, c.total);
    EXPECT_EQ(PieceMaterial[White], c.whitePieces);
    EXPECT_EQ(PieceMaterial[Black], c.blackPieces);
    EXPECT_EQ(PawnCount[White], c.whitePawns);
    EXPECT_EQ(PawnCount[Black], c.blackPawns);
    if (KindOf(move) != KindQuiet) {
      EXPECT_EQ(undo.MaterialDelta, c.delta);
    }
  }
}

// e2e4 resets the count to 0 and b8c6 after e4e5 makes it 1. The en-passant capture e5f6 resets it
// and lowers TotalMaterial from 78 (31 in pieces and 8 pawns per side) to 77. Three knight moves
// make it 3, and castling resets it to 0.
TEST_F(MakeUnmake, IrreversibleMovesResetTheCount) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  ASSERT_TRUE(PlayMoves("g1f3 g8h6 e2e4"));
  EXPECT_EQ(HistoryTop->ReversibleCount, 0);
  ASSERT_TRUE(PlayMoves("h6g8 e4e5 b8c6"));
  EXPECT_EQ(HistoryTop->ReversibleCount, 1);
  ASSERT_TRUE(PlayMoves("f1e2 f7f5"));
  ASSERT_EQ(EnPassantSquare, SquareNamed("f6"));
  ASSERT_TRUE(PlayMoves("e5f6"));
  EXPECT_EQ(TotalMaterial, 77);
  EXPECT_EQ(PawnCount[Black], 7);
  EXPECT_EQ(HistoryTop->ReversibleCount, 0);
  ASSERT_TRUE(PlayMoves("c6b8 b1c3 b8c6"));
  EXPECT_EQ(HistoryTop->ReversibleCount, 3);
  ASSERT_TRUE(PlayMoves("e1g1"));
  EXPECT_EQ(HistoryTop->ReversibleCount, 0);
  EXPECT_EQ(CheckPositionConsistency(), "");
}

// The square is set after any double step, even with no Black pawn able to capture; b8c6 clears
// it, so its entry leaves the key again.
TEST_F(MakeUnmake, DoubleStepAlwaysSetsTheSquareAndTheNextMoveClearsIt) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  const HashKey start = PositionKey;
  ASSERT_TRUE(PlayMoves("e2e4"));
  EXPECT_EQ(EnPassantSquare, 44);
  ASSERT_TRUE(PlayMoves("b8c6"));
  EXPECT_EQ(EnPassantSquare, 0);
  EXPECT_EQ(PositionKey, start ^ Z(1, 52) ^ Z(1, 36) ^ Z(4, 1) ^ Z(4, 18));
}

// A checked build stops on a result or null-move code with a message naming the routine; any other build
// refuses the code and changes nothing.
TEST_F(MakeUnmake, ResultCodesChangeNothingAndAreReported) {
  const Move codes[] = {ResultMated, ResultStalemate, ResultRepetition, NullMove, ResultFiftyMoves, ResultNoMaterial};
  ASSERT_TRUE(SetupBoard(StartPositionText));
  ASSERT_TRUE(PlayMoves("e2e4"));
  const PositionState before = PositionState::Take();
  // top and next copy the current history entry and the one above it, to check that a refused code
  // writes into neither.
  const HistoryEntry top = *HistoryTop, next = HistoryTop[1];
  for (Move code : codes) {
    SCOPED_TRACE(code);
    UndoRecord undo{};
    SavePositionSnapshot(undo);
    if constexpr (InvariantChecks) {
      EXPECT_DEATH(MakeMove(code, undo), "MakeMove: was given a result or null-move code");
      EXPECT_DEATH(UnmakeMove(code, undo), "UnmakeMove: was given a result or null-move code");
    } else {
      MakeMove(code, undo);
      UnmakeMove(code, undo);
    }
    EXPECT_EQ(Differences(before, PositionState::Take()), "");
    EXPECT_EQ(HistoryTop->MoveMade, top.MoveMade);
    EXPECT_EQ(HistoryTop->Key, top.Key);
    EXPECT_EQ(HistoryTop[1].Key, next.Key);
    EXPECT_EQ(HistoryTop[1].ReversibleCount, next.ReversibleCount);
  }
}

// Each routine checks the position it leaves, so a fault shows at the first make or unmake after it.
TEST_F(MakeUnmake, CheckedBuildsStopOnABrokenPosition) {
  // Each death test runs its block in a child process, so the corruption inside it never reaches
  // this process and the final consistency check passes.
  if constexpr (!InvariantChecks) GTEST_SKIP() << "built without invariant checks";
  ASSERT_TRUE(SetupBoard(StartPositionText));
  const Move knight = MakeMoveCode(SquareNamed("g1"), SquareNamed("f3"), KindQuiet);
  UndoRecord undo{};
  SavePositionSnapshot(undo);
  // Removing a7 from the Black pawn set makes the set disagree with the board, which MakeMove
  // reports under "PieceSet of p".
  EXPECT_DEATH(
      {
        PieceSet[BlackPawn] ^= SquareMask[SquareNamed("a7")];
        MakeMove(knight, undo);
      },
      "MakeMove: PieceSet of p");
  // The corruption comes after MakeMove, so only UnmakeMove can find it.
  EXPECT_DEATH(
      {
        MakeMove(knight, undo);
        TotalMaterial = static_cast<uint8_t>(TotalMaterial + 1);
        UnmakeMove(knight, undo);
      },
      "UnmakeMove: TotalMaterial");
  EXPECT_DEATH(
      {
        PositionKey ^= 1;
        MakeNullMove(undo);
      },
      "MakeNullMove: PositionKey");
  EXPECT_EQ(CheckPositionConsistency(), "");
}

// Random games from several positions: after every make the keys equal the keys recomputed from the
// pieces, and every legal move is made and unmade without a trace.
// The distinct positions of the leaf-count table: castling, en passant and promotions of both colours.
std::vector<std::string> TablePositions() {
  // Keeps the text before the first tab of each line, each distinct position once, in file order.
  std::ifstream file(ZELKOR_TEST_DATA "/perft.tsv");
  std::vector<std::string> texts;
  std::string line;
  while (std::getline(file, line)) {
    const std::string text = line.substr(0, line.find('\t'));
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
  return texts;
}

// The seed is fixed; each start gets two games of up to 80 plies, and setupRights is read at setup
// because ExpectedKey needs the rights held then.
TEST_F(MakeUnmake, RandomGamesKeepEveryRepresentationInStep) {
  const std::vector<std::string> starts = TablePositions();
  ASSERT_GE(starts.size(), 20u);
  std::mt19937 random(2024);
  int plies = 0;
  for (const std::string& text : starts) {
    for (int game = 0; game < 2; ++game) {
      ASSERT_TRUE(SetupBoard(text.c_str()));
      const uint16_t setupRights = CastlingRights;
      for (int ply = 0; ply < 80; ++ply) {
        ASSERT_EQ(CheckPositionConsistency(), "");
        const std::vector<Move> moves = SimpleLegalMoves();
        if (moves.empty()) break;
        const PositionState before = PositionState::Take();
        UndoRecord undo{};
        SavePositionSnapshot(undo);
        for (Move move : moves) {
          MakeMove(move, undo);
          ASSERT_EQ(PositionKey, ExpectedKey(setupRights)) << zelkor::testing::MoveText(move);
          ASSERT_EQ(PawnKey, ExpectedPawnKey()) << zelkor::testing::MoveText(move);
          ASSERT_EQ(CheckPositionConsistency(), "") << zelkor::testing::MoveText(move);
          UnmakeMove(move, undo);
          ASSERT_EQ(Differences(before, PositionState::Take()), "") << zelkor::testing::MoveText(move);
        }
        UndoRecord gameUndo{};
        // gameUndo is discarded: the game move is never taken back, and the next ply's checks
        // start from the new position.
        MakeMove(moves[random() % moves.size()], gameUndo);
        ++plies;
      }
    }
  }
  // At least 20 starts, two games each and up to 80 plies per game allow at least 3200 plies; more
  // than 2000 means most games ran long.
  EXPECT_GT(plies, 2000);
}

// The search fetches table buckets by the key a move probably leads to: it must be the real key for every
// plain move and capture that leaves the castling rights and the en-passant square alone.
TEST_F(MakeUnmake, ProbableKeyIsTheRealKeyOfPlainMoves) {
  std::mt19937 random(77);
  int checked = 0;
  for (const std::string& text : TablePositions()) {
    ASSERT_TRUE(SetupBoard(text.c_str()));
    for (int ply = 0; ply < 60; ++ply) {
      const std::vector<Move> moves = SimpleLegalMoves();
      if (moves.empty()) break;
      UndoRecord undo{};
      SavePositionSnapshot(undo);
      for (Move move : moves) {
        // The probable key is taken before the move, and compared only where the move kept the
        // rights and left no en-passant square, which excludes castling, promotions, en passant
        // and double steps.
        const HashKey probable = ProbableKeyAfter(move);
        const uint16_t rights = CastlingRights;
        MakeMove(move, undo);
        const MoveKind kind = KindOf(move);
        if ((kind == KindQuiet || kind == KindCapture) && rights == CastlingRights && EnPassantSquare == 0) {
          ASSERT_EQ(probable, PositionKey) << text << " " << zelkor::testing::MoveText(move);
          ++checked;
        }
        UnmakeMove(move, undo);
      }
      UndoRecord gameUndo{};
      MakeMove(moves[random() % moves.size()], gameUndo);
    }
  }
  EXPECT_GT(checked, 10000);
}

// ---- A game longer than the history stack ----

// Room the engine's deepest search line needs above the game's entry.
constexpr int SearchLineRoom = MaxPly + 1 + 128 + 1;

// keys[i] is the key after i plies and counts[i] the reversible count then; both begin with the
// setup position and grow by one per ply.
struct GameRecordOfKeys {
  std::vector<HashKey> keys;
  std::vector<int> counts;
};

// DrawResult by its definition, from a full record of the game.
Move ExpectedDrawResult(const GameRecordOfKeys& game, int repeats) {
  // Under 4 units of material with no pawns, such as a lone bishop or knight (3) against a bare
  // king, is a draw by material.
  if (TotalMaterial < 4 && (PieceSet[WhitePawn] | PieceSet[BlackPawn]) == 0) return ResultNoMaterial;
  const int now = static_cast<int>(game.keys.size()) - 1, count = game.counts[now];
  // A repetition needs at least four reversible plies, and at 100 the fifty-move result takes
  // precedence; otherwise positions with the same side to move, 4, 6, ... plies back within the
  // count, are compared until repeats matches are found.
  if (count < 4) return 0;
  if (count >= 100) return ResultFiftyMoves;
  int found = 0;
  for (int back = 4; back <= count; back += 2) {
    if (game.keys[now - back] == game.keys[now] && ++found == repeats) return ResultRepetition;
  }
  return 0;
}

// RepetitionAfter by its definition.
int ExpectedRepetitionAfter(const GameRecordOfKeys& game, Move move) {
  const PieceCode piece = Board[FromSquare(move)];
  // Only a quiet non-pawn move can repeat a position; the count after it is last + 1, and 100 or
  // more gives 2 and 76 to 99 gives 1 without looking at keys.
  if (KindOf(move) != KindQuiet || IsPawn(piece)) return 0;
  const int now = static_cast<int>(game.keys.size()), count = game.counts.back() + 1;
  if (count < 4) return 0;
  if (count >= 100) return 2;
  if (count >= 76) return 1;
  // The key after the move is the current key with the piece moved; an en-passant square exists
  // only after a pawn move, which reset the count, so count < 4 has already returned then.
  const HashKey key = PositionKey ^ ZobristTable[piece][FromSquare(move)] ^ ZobristTable[piece][ToSquare(move)];
  int found = 0;
  for (int back = 4; back <= count && found < 2; back += 2) found += game.keys[now - back] == key;
  return found;
}

TEST_F(MakeUnmake, GameOfTwoThousandPliesStaysInsideTheHistory) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  GameRecordOfKeys game{{PositionKey}, {0}};
  std::mt19937 random(99);
  int repetitionsSeen = 0, shifts = 0;
  Move lastMove[2] = {};
  // MakeHistoryRoom runs before every ply; a change in HistoryTop means entries were shifted, and
  // the top must always leave SearchLineRoom entries free.
  for (int ply = 0; ply < 2000; ++ply) {
    const HistoryEntry* topBefore = HistoryTop;
    MakeHistoryRoom();
    if (HistoryTop != topBefore) ++shifts;
    ASSERT_LE(HistoryTop - HistoryStack, HistorySize - SearchLineRoom);
    ASSERT_EQ(HistoryTop->Key, PositionKey);

    // Mostly quiet piece moves, so that positions repeat; now and then a pawn move or a capture.
    std::vector<Move> moves = SimpleLegalMoves(), quiet;
    ASSERT_FALSE(moves.empty()) << "the game ended at ply " << ply;
    for (Move move : moves) {
      if (KindOf(move) == KindQuiet && !IsPawn(Board[FromSquare(move)])) quiet.push_back(move);
    }
    // Taking back one's own last move often makes the positions recur.
    const Move last = lastMove[SideToMove];
    // The reverse of this side's last move is played half the time when it is legal and quiet;
    // otherwise 39 times in 40 a random quiet piece move is chosen, else any legal move.
    const Move undo = MakeMoveCode(ToSquare(last), FromSquare(last), KindQuiet);
    const bool canUndo = last != 0 && std::find(quiet.begin(), quiet.end(), undo) != quiet.end();
    const bool shuffle = !quiet.empty() && random() % 40 != 0;
    const Move move = canUndo && random() % 2 ? undo
                      : shuffle              ? quiet[random() % quiet.size()]
                                             : moves[random() % moves.size()];
    lastMove[SideToMove] = move;
    // RepetitionAfter is asked before the move is made and compared with the reference on the
    // recorded keys.
    ASSERT_EQ(RepetitionAfter(move), ExpectedRepetitionAfter(game, move)) << ply;
    UndoRecord saved{};
    MakeMove(move, saved);
    // The move is already made, so the moved piece is read on its target square.
    const bool reversible = KindOf(move) == KindQuiet && !IsPawn(Board[ToSquare(move)]);
    game.keys.push_back(PositionKey);
    game.counts.push_back(reversible ? game.counts.back() + 1 : 0);
    // DrawResult is checked for one and for two earlier occurrences.
    for (int repeats : {1, 2}) ASSERT_EQ(DrawResult(repeats), ExpectedDrawResult(game, repeats)) << ply;
    if (DrawResult(1) == ResultRepetition) ++repetitionsSeen;
  }
  // More than one shift and more than ten repetitions show that both paths were exercised.
  EXPECT_GT(shifts, 1);
  EXPECT_GT(repetitionsSeen, 10);
  EXPECT_EQ(CheckPositionConsistency(), "");
}

TEST_F(MakeUnmake, HistoryRoomKeepsTheNewestEntries) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  // Every entry records its old index: key 1000 + i and move i, with a count far past 100 (3000 +
  // i) for the first 700 entries and small counts after.
  for (int i = 0; i < HistorySize; ++i) {
    HistoryStack[i].Key = 1000 + static_cast<HashKey>(i);
    HistoryStack[i].ReversibleCount = static_cast<uint16_t>(i < 700 ? 3000 + i : i - 700);
    HistoryStack[i].MoveMade = static_cast<Move>(i);
  }
  // Twenty entries below the limit the search line still fits, so nothing may move.
  const int roomy = HistorySize - SearchLineRoom - 20;
  HistoryTop = HistoryStack + roomy;
  MakeHistoryRoom();
  EXPECT_EQ(HistoryTop, HistoryStack + roomy) << "nothing to do while the search line fits";

  const int full = HistorySize - SearchLineRoom;
  HistoryTop = HistoryStack + full;
  MakeHistoryRoom();
  // kept counts the entries from the bottom up to and including the new top; at least 100 must
  // survive, and the top must fall to half the stack or below.
  const int kept = static_cast<int>(HistoryTop - HistoryStack) + 1;
  EXPECT_GE(kept, 100);
  EXPECT_LE(HistoryTop - HistoryStack, HistorySize / 2);
  for (int i = 0; i < kept; ++i) {
    // Entries keep their order and only the newest survive: HistoryStack[i] holds old entry full -
    // (kept - 1) + i, so the new top holds the old top, entry full.
    const int old = full - (kept - 1) + i;
    ASSERT_EQ(HistoryStack[i].Key, 1000 + static_cast<HashKey>(old)) << i;
    ASSERT_EQ(HistoryStack[i].MoveMade, old) << i;
    // Counts past the fifty-move limit may be lowered, but never to 100 or less; the others stay.
    if (old >= 700) {
      ASSERT_EQ(HistoryStack[i].ReversibleCount, old - 700) << i;
    } else {
      ASSERT_GT(HistoryStack[i].ReversibleCount, 100) << i;
    }
  }
}

}  // namespace
