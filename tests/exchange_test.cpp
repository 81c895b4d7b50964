// Static exchange evaluation: the swap sequences and the score forms they lead to. The expected values
// name the balance and the positional term (square values read at the square itself for both colours,
// from the tables the material count selects) so that a wrong table, orientation or balance shows.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "movegen/Exchange.h"
#include "position/MakeMove.h"
#include "support/MovegenTestSupport.h"

namespace zelkor {
namespace {

using testing::FindMove;
using testing::MoveText;
using testing::SetUpPosition;
using testing::SimpleLegalMoves;
using testing::SquareAt;

struct ExchangeCase {
  const char* name;
  const char* fen;
  PieceCode piece;
  const char* from;
  const char* to;
  int score;
};

std::string ExchangeName(const ::testing::TestParamInfo<ExchangeCase>& param) { return param.param.name; }

class ExchangeScoreTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeScoreTest, GivesTheScoreOfTheExchange) {
  const ExchangeCase& c = GetParam();
  SetUpPosition(c.fen);
  const Bitboard straight =
      PieceSet[WhiteRook] | PieceSet[BlackRook] | PieceSet[WhiteQueen] | PieceSet[BlackQueen];
  const Bitboard diagonal =
      PieceSet[WhiteBishop] | PieceSet[BlackBishop] | PieceSet[WhiteQueen] | PieceSet[BlackQueen];
  const Bitboard occupiedBefore = Occupied;
  EXPECT_EQ(ExchangeScore(c.piece, SquareAt(c.from), SquareAt(c.to), straight, diagonal), c.score);
  EXPECT_EQ(Occupied, occupiedBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExchangeScoreTest,
    ::testing::Values(
        // Swap list 100: undefended. Knight 1 e3 = 9, d5 = 15; Pawn 3 d5 = 30.
        ExchangeCase{"KnightTakesUndefendedPawn", "4k3/8/8/3p4/8/4N3/8/4K3 w - -", WhiteKnight, "e3", "d5",
                     -9500 + 100 + (15 - 9) + 30},
        // Swap list 100, 210: the pawn's recapture wins by more than 50, cut off on Black's side.
        ExchangeCase{"KnightTakesPawnDefendedByPawn", "4k3/8/2p5/3p4/8/4N3/8/4K3 w - -", WhiteKnight, "e3", "d5",
                     -30000 + (15 - 9) + 100 / 2 - 210},
        // Swap list 500, 450; back-propagation gives -450. Queen 1 d1 = 1, d5 = 7.
        ExchangeCase{"QueenTakesRookDefendedByRook", "3rk3/8/8/3r4/8/8/8/3QK3 w - -", WhiteQueen, "d1", "d5",
                     -30450 + (7 - 1)},
        // Swap list 100, 215, 95: the queen behind the bishop joins. Bishop 1 b2 = 4, f6 = 7; Pawn 2 f6 = 35.
        ExchangeCase{"BishopWithQueenBehind", "6nk/8/5p2/8/8/8/1B6/Q3K3 w - -", WhiteBishop, "b2", "f6",
                     -9405 + (7 - 4) + 35},
        // Swap list 100, 400, 100: the queen behind the rook recaptures. Rook 1 d2 = 3, d5 = 4; Pawn 2 d5 = 28.
        ExchangeCase{"RookWithQueenBehind", "3rk3/8/8/3p4/8/8/3R4/3QK3 w - -", WhiteRook, "d2", "d5",
                     -9500 + 100 + (4 - 3) + 28},
        // The same without the queen: swap list 100, 400, back-propagated to -400.
        ExchangeCase{"RookAlone", "3rk3/8/8/3p4/8/8/3R4/4K3 w - -", WhiteRook, "d2", "d5", -30400 + (4 - 3)},
        // Swap list 100, 210, 290: White's own recapture stays far ahead; cut off on White's side with the
        // balance before Black's capture. Knight 1 c3 = 8, d5 = 15; Pawn 3 d5 = 30.
        ExchangeCase{"OwnRecaptureCutsOff", "3rk3/8/8/3p4/4P3/2N5/8/4K3 w - -", WhiteKnight, "c3", "d5",
                     -9500 + 100 + (15 - 8) + 30},
        // The king recaptures when nothing else is left: swap list 100, 210.
        ExchangeCase{"KingRecaptures", "8/8/8/3pk3/8/4N3/8/4K3 w - -", WhiteKnight, "e3", "d5",
                     -30210 + (15 - 9)},
        // Not while an enemy piece still attacks the square: the exchange ends at 100.
        ExchangeCase{"KingCannotRecapture", "8/8/8/3pk3/2P5/4N3/8/4K3 w - -", WhiteKnight, "e3", "d5",
                     -9500 + 100 + (15 - 9) + 30},
        // A queen promotion by push counts 800 and the pawn as a queen. Pawn 3 e7 = 104; Queen 1 e8 = 4.
        ExchangeCase{"PromotionUndefended", "8/4P3/8/8/8/8/8/k5K1 w - -", WhitePawn, "e7", "e8", -8700 - 104 + 4},
        ExchangeCase{"PromotionAttackedByRook", "r7/4P3/8/8/8/8/8/k5K1 w - -", WhitePawn, "e7", "e8",
                     -30150 - 104 + 4},
        // Black movers read the tables at the square itself, as White's do: Pawn 3 e2 = -9, Queen 1 e1 = 1.
        ExchangeCase{"BlackPromotionKeepsTheTableOrientation", "k7/8/8/8/8/8/4p3/6K1 b - -", BlackPawn, "e2", "e1",
                     -8700 + 9 + 1},
        // Knight 1 e6 = 9, d4 = 15; the white pawn's Pawn 3 d4 = 18.
        ExchangeCase{"BlackKnightTakesUndefendedPawn", "4k3/8/4n3/8/3P4/8/8/4K3 b - -", BlackKnight, "e6", "d4",
                     -9500 + 100 + (15 - 9) + 18},
        // Balance exactly 0 onto an empty square, directly and after a recapture. Knight 1 e3 = 9, d5 = 15.
        ExchangeCase{"EmptySquareUndefended", "4k3/8/8/8/8/4N3/8/4K3 w - -", WhiteKnight, "e3", "d5",
                     -29985 + (15 - 9)},
        ExchangeCase{"EmptySquareEvenTrade", "4k3/8/5n2/8/4P3/4N3/8/4K3 w - -", WhiteKnight, "e3", "d5",
                     -29985 + (15 - 9)},
        // A king capture onto a square the opponent attacks, and one it does not. King 3 e1 = -9, f2 = -6;
        // Knight 1 f2 = -1.
        ExchangeCase{"KingIntoDefendedSquare", "k7/8/8/8/7b/8/5n2/4K3 w - -", WhiteKing, "e1", "f2", -32767},
        ExchangeCase{"KingTakesUndefendedKnight", "k7/8/8/8/8/8/5n2/4K3 w - -", WhiteKing, "e1", "f2",
                     -9500 + 310 + (-6 - (-9)) + (-1)}),
    ExchangeName);

// Every move of the side to move that the exchange could be asked about (captures of any victim, moves to
// empty squares, queen promotions by push and by capture), scored by the engine, which settles many
// exchanges early, and by the full exchange with every attacker gathered. Returns how many were compared.
int CompareWithFullExchange(const char* where) {
  const Bitboard straight =
      PieceSet[WhiteRook] | PieceSet[BlackRook] | PieceSet[WhiteQueen] | PieceSet[BlackQueen];
  const Bitboard diagonal =
      PieceSet[WhiteBishop] | PieceSet[BlackBishop] | PieceSet[WhiteQueen] | PieceSet[BlackQueen];
  MoveEntry list[MaxMoves];
  MoveEntry* const end = GenerateAllMoves[SideToMove](list);
  int compared = 0;
  for (const MoveEntry* e = list; e < end; ++e) {
    const MoveKind kind = KindOf(e->Move);
    const bool underPromotion = (kind >= KindPromoQueen + 1 && kind <= KindPromoQueen + 3) ||
                                (kind >= KindCapPromoQueen + 1 && kind <= KindCapPromoQueen + 3);
    if (kind >= KindCastleBlackShort || underPromotion) continue;
    const int from = FromSquare(e->Move);
    const int to = ToSquare(e->Move);
    const PieceCode piece = Board[from];
    const ExchangeStart start = StartExchange(piece, from, to);
    const int expected =
        ResolveExchange(piece, start.arriving, from, to, straight, diagonal, start.gain, start.positional);
    const int actual = ExchangeScore(piece, from, to, straight, diagonal);
    if (actual != expected) {
      ADD_FAILURE() << where << ": " << MoveText(e->Move) << " scores " << actual << ", in full " << expected;
      return compared;
    }
    ++compared;
  }
  return compared;
}

void PlayMove(Move move) {
  static UndoRecord undo;
  SavePositionSnapshot(undo);
  MakeMove(move, undo);
}

TEST(ExchangeAgreementTest, RealGamesScoreAsTheFullExchange) {
  std::ifstream games(ZELKOR_TEST_DATA "/games.uci");
  ASSERT_TRUE(games);
  int compared = 0;
  int game = 0;
  for (std::string line; std::getline(games, line);) {
    ++game;
    std::istringstream words(line);
    std::string word;
    words >> word;  // the result
    SetUpPosition(StartPositionText);
    for (int ply = 1; words >> word; ++ply) {
      const std::string where = "game " + std::to_string(game) + " ply " + std::to_string(ply);
      compared += CompareWithFullExchange(where.c_str());
      const Move move = FindMove(word);
      ASSERT_NE(move, 0) << where << " " << word;
      PlayMove(move);
    }
  }
  EXPECT_EQ(game, 102);
  EXPECT_GT(compared, 150000);
}

// Random games from a crowded middle game and from the start: many more captures, x-rays and recaptures by
// kings than real games show.
TEST(ExchangeAgreementTest, RandomGamesScoreAsTheFullExchange) {
  const char* const starts[] = {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                                StartPositionText};
  std::mt19937 random(3);
  int compared = 0;
  for (int game = 0; game < 60; ++game) {
    SetUpPosition(starts[game % 2]);
    for (int ply = 0; ply < 160; ++ply) {
      const std::string where = "random game " + std::to_string(game) + " ply " + std::to_string(ply);
      compared += CompareWithFullExchange(where.c_str());
      const std::vector<Move> moves = SimpleLegalMoves();
      if (moves.empty()) break;
      PlayMove(moves[random() % moves.size()]);
    }
  }
  EXPECT_GT(compared, 100000);
}

}  // namespace
}  // namespace zelkor
