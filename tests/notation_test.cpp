// Coordinate move text, the FEN writer and the SAN reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "position/MakeMove.h"
#include "position/Setup.h"
#include "position/Tables.h"

namespace zelkor {
namespace {

// Squares and move codes from coordinates, written independently of the readers under test.
Square Sq(const char* text) { return static_cast<Square>((text[0] - 'a') + 8 * ('8' - text[1])); }
Move Code(const char* squares, MoveKind kind) { return MakeMoveCode(Sq(squares), Sq(squares + 2), kind); }

std::string Fen() {
  char buffer[100];
  PositionToFen(buffer);
  return buffer;
}

// Everything a reader must leave as it found it.
struct PositionImage {
  std::string fen;
  HashKey key;
  uint32_t pawnKey;
  const HistoryEntry* top;
  Bitboard byFile, diagA1H8, diagA8H1;

  static PositionImage Take() {
    return {Fen(), PositionKey, PawnKey, HistoryTop, OccupiedByFile, OccupiedDiagA1H8, OccupiedDiagA8H1};
  }
  bool operator==(const PositionImage&) const = default;
};

std::vector<std::string> PerftPositions() {
  std::ifstream file(std::string(ZELKOR_TEST_DATA) + "/perft.epd");
  std::vector<std::string> fens;
  for (std::string line; std::getline(file, line);) {
    const auto end = line.find(" ;");
    fens.push_back(line.substr(0, end));
  }
  return fens;
}

class NotationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitTables(); }

  static void Setup(const std::string& text) { ASSERT_TRUE(SetupBoard(text.c_str())) << text; }
};

// ---- Coordinate notation ----

enum class Reader { Game, Board, Both };

struct CoordinateCase {
  const char* fen;
  const char* text;
  Reader reader;
  Move expected;
};

constexpr const char* CastlingReady = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
constexpr const char* NoRights = "r3k2r/8/8/8/8/8/8/R3K2R w - -";
constexpr const char* PawnOnE7 = "k7/4P3/8/8/8/8/8/4K3 w - -";
constexpr const char* PawnOnE7RookOnE8 = "k3r3/4P3/8/8/8/8/8/K7 w - -";
constexpr const char* EnPassantD6 = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq d6";
constexpr const char* Start = StartPositionText;

const CoordinateCase CoordinateCases[] = {
    // Castling with the right gives the castling kind; without it a plain king move or capture.
    {CastlingReady, "e1g1", Reader::Both, CastleWhiteShort},
    {CastlingReady, "e1c1", Reader::Both, CastleWhiteLong},
    {CastlingReady, "e8g8", Reader::Both, CastleBlackShort},
    {CastlingReady, "e8c8", Reader::Both, CastleBlackLong},
    {NoRights, "e1g1", Reader::Both, Code("e1g1", KindQuiet)},
    {NoRights, "e1h1", Reader::Both, Code("e1h1", KindCapture)},
    {"r3k2r/8/8/8/8/8/8/R3K1NR w - -", "e1g1", Reader::Both, Code("e1g1", KindCapture)},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", "e1c1", Reader::Both, Code("e1c1", KindQuiet)},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Kq -", "e8c8", Reader::Both, CastleBlackLong},
    // Promotions: lower case for both readers, upper case only for the board reader.
    {PawnOnE7, "e7e8q", Reader::Both, Code("e7e8", KindPromoQueen)},
    {PawnOnE7, "e7e8n", Reader::Both, Code("e7e8", KindPromoKnight)},
    {PawnOnE7, "e7e8r", Reader::Both, Code("e7e8", KindPromoRook)},
    {PawnOnE7, "e7e8b", Reader::Both, Code("e7e8", KindPromoBishop)},
    {PawnOnE7, "e7e8Q", Reader::Board, Code("e7e8", KindPromoQueen)},
    {PawnOnE7, "e7e8B", Reader::Board, Code("e7e8", KindPromoBishop)},
    {PawnOnE7, "e7e8Q", Reader::Game, 0},
    {PawnOnE7RookOnE8, "e7e8q", Reader::Both, Code("e7e8", KindCapPromoQueen)},
    {PawnOnE7RookOnE8, "e7e8N", Reader::Board, Code("e7e8", KindCapPromoKnight)},
    {PawnOnE7RookOnE8, "e7e8r", Reader::Both, Code("e7e8", KindCapPromoRook)},
    {PawnOnE7RookOnE8, "e7e8b", Reader::Both, Code("e7e8", KindCapPromoBishop)},
    // No promotion letter: the rank is not examined; the word may end with white space.
    {PawnOnE7, "e7e8", Reader::Both, Code("e7e8", KindQuiet)},
    {PawnOnE7, "e7e8 ", Reader::Both, Code("e7e8", KindQuiet)},
    {PawnOnE7RookOnE8, "e7e8\n", Reader::Both, Code("e7e8", KindCapture)},
    // Any other character after a pawn's (or an empty square's) squares is not move text.
    {PawnOnE7, "e7e8k", Reader::Both, 0},
    {PawnOnE7RookOnE8, "e7e8x", Reader::Both, 0},
    {Start, "e2e4!", Reader::Both, 0},
    {Start, "e3e4q", Reader::Both, Code("e3e4", KindPromoQueen)},
    // A promotion letter where no pawn moves, a letter that names no piece, or more after the letter: no
    // move (the interface is told "Illegal move" rather than having another move played).
    {Start, "g1f3z", Reader::Both, 0},
    {Start, "g1f3q", Reader::Both, 0},
    {Start, "g1f3Q", Reader::Board, 0},
    {CastlingReady, "e1g1q", Reader::Both, 0},
    {PawnOnE7, "e7e8qq", Reader::Both, 0},
    {PawnOnE7, "e7e8q!", Reader::Both, 0},
    {Start, "g1f3", Reader::Both, Code("g1f3", KindQuiet)},
    // En passant onto the en-passant square; a pawn move elsewhere stays a plain move.
    {EnPassantD6, "e5d6", Reader::Both, Code("e5d6", KindEnPassant)},
    {EnPassantD6, "e5f6", Reader::Both, Code("e5f6", KindQuiet)},
    {EnPassantD6, "e5e6", Reader::Both, Code("e5e6", KindQuiet)},
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - -", "e4d5", Reader::Both, Code("e4d5", KindCapture)},
    // Not move text.
    {Start, "i2i4", Reader::Both, 0},
    {Start, "e9e8", Reader::Both, 0},
    {Start, "e2", Reader::Both, 0},
    {Start, "e2e", Reader::Both, 0},
    {Start, "", Reader::Both, 0},
    {Start, "E2E4", Reader::Both, 0},
    {Start, "e0e1", Reader::Both, 0},
    {Start, "a8a8", Reader::Both, 0},
    {Start, "e2e2", Reader::Both, 0},
    {Start, "e4e4q", Reader::Both, 0},
};

TEST_F(NotationTest, CoordinateTextGivesTheMoveOfTheSquaresContents) {
  for (const CoordinateCase& c : CoordinateCases) {
    Setup(c.fen);
    if (c.reader != Reader::Board) {
      EXPECT_EQ(ParseGameMove(c.text), c.expected) << c.text << " in " << c.fen;
    }
    if (c.reader != Reader::Game) {
      EXPECT_EQ(ParseBoardMove(c.text), c.expected) << c.text << " in " << c.fen;
    }
  }
}

TEST_F(NotationTest, GameMovesAreReadAgainstTheSnapshotNotTheWorkingPosition) {
  Setup(StartPositionText);
  UndoRecord undo{};
  SavePositionSnapshot(undo);
  const Move pawnPush = Code("e2e4", KindQuiet);
  MakeMove(pawnPush, undo);
  EXPECT_EQ(ParseGameMove("d1e2"), Code("d1e2", KindCapture));
  EXPECT_EQ(ParseBoardMove("d1e2"), Code("d1e2", KindQuiet));
  UnmakeMove(pawnPush, undo);
}

TEST_F(NotationTest, CastlingTextDoesNotLookAtThePieceOnTheKingSquare) {
  Setup(CastlingReady);
  GameSnapshot.GameBoard[60] = WhiteQueen;
  EXPECT_EQ(ParseGameMove("e1g1"), CastleWhiteShort);
}

struct TextCase {
  Move move;
  const char* text;
};

const TextCase TextCases[] = {
    {Code("e2e4", KindQuiet), "e2e4"},
    {Code("a8h1", KindCapture), "a8h1"},
    {Code("e5d6", KindEnPassant), "e5d6"},
    {Code("e7e8", KindPromoQueen), "e7e8q"},
    {Code("e7e8", KindPromoKnight), "e7e8n"},
    {Code("e7e8", KindPromoRook), "e7e8r"},
    {Code("e7e8", KindPromoBishop), "e7e8b"},
    {Code("e7d8", KindCapPromoQueen), "e7d8q"},
    {Code("e7d8", KindCapPromoKnight), "e7d8n"},
    {Code("b2a1", KindCapPromoRook), "b2a1r"},
    {Code("b2a1", KindCapPromoBishop), "b2a1b"},
    {CastleWhiteShort, "e1g1"},
    {CastleWhiteLong, "e1c1"},
    {CastleBlackShort, "e8g8"},
    {CastleBlackLong, "e8c8"},
    // Castling kinds give their text whatever the square fields hold.
    {static_cast<Move>(KindCastleWhiteShort << 12), "e1g1"},
    {static_cast<Move>((KindCastleBlackLong << 12) | 0x0FFF), "e8c8"},
    // A result code is written as its two square fields.
    {ResultStalemate, "b8b8"},
    {ResultMated, "a8a8"},
};

TEST_F(NotationTest, MoveToTextWritesSquaresAndPromotionLetter) {
  for (const TextCase& c : TextCases) {
    char buffer[8];
    std::memset(buffer, 0x7F, sizeof buffer);
    const char* end = MoveToText(buffer, c.move);
    EXPECT_STREQ(buffer, c.text) << std::hex << c.move;
    EXPECT_EQ(end, buffer + std::strlen(c.text));
    EXPECT_EQ(buffer[6], 0x7F) << "wrote past six characters";
  }
}

// Every code a coordinate text can stand for, on a board of two kings: text and code must agree both ways.
TEST_F(NotationTest, EveryQuietCaptureAndPromotionCodeSurvivesTextAndBack) {
  Setup("K7/8/8/8/8/8/8/k7 w - -");
  for (int from = 1; from < 64; ++from) {
    if (from == 56) continue;
    for (int to = 0; to < 64; ++to) {
      if (to == from) continue;
      const bool occupied = to == 0 || to == 56;
      std::vector<MoveKind> kinds = {occupied ? KindCapture : KindQuiet};
      for (MoveKind k = KindPromoQueen; k <= KindPromoBishop; ++k) kinds.push_back(occupied ? k + 4 : k);
      for (MoveKind kind : kinds) {
        const Move move = MakeMoveCode(from, to, kind);
        char text[MoveTextSize];
        MoveToText(text, move);
        ASSERT_EQ(ParseBoardMove(text), move) << text;
        ASSERT_EQ(ParseGameMove(text), move) << text;
      }
    }
  }
}

// Every generated move of the reference positions reads back from its text, by both readers and as SAN
// input (plain coordinates, and with the piece letter in front).
TEST_F(NotationTest, EveryGeneratedMoveSurvivesTextAndBack) {
  int checked = 0;
  for (const std::string& fen : PerftPositions()) {
    Setup(fen);
    MoveEntry moves[MaxMoves];
    MoveEntry* end = GenerateAllMoves[SideToMove](moves);
    for (MoveEntry* entry = moves; entry != end; ++entry) {
      const Move move = entry->Move;
      char text[MoveTextSize];
      MoveToText(text, move);
      EXPECT_EQ(ParseBoardMove(text), move) << text << " in " << fen;
      EXPECT_EQ(ParseGameMove(text), move) << text << " in " << fen;
      EXPECT_EQ(ParseSan(text), move) << text << " in " << fen;
      const PieceCode piece = Board[FromSquare(move)];
      if (!IsPawn(piece)) {
        const std::string withLetter = std::string(1, "...NNBBRRQQKK"[piece]) + text;
        EXPECT_EQ(ParseSan(withLetter.c_str()), move) << withLetter << " in " << fen;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

// ---- FEN writer ----

struct FenCase {
  const char* setup;
  const char* expected;
};

constexpr const char* AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
constexpr const char* Alternating = "1n1n1n1k/n1n1n1n1/8/8/8/8/N1N1N1N1/1N1N1N1K w - -";

const FenCase FenCases[] = {
    {StartPositionText, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    // After 1. e4: black to move, en-passant square e3.
    {AfterE4, AfterE4},
    // Empty ranks between others, ranks ending in empty squares, no rights.
    {"4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - -"},
    {"k6K/8/8/8/8/8/8/8 b - -", "k6K/8/8/8/8/8/8/8 b - -"},
    {"7k/8/8/8/8/8/8/K7 w - -", "7k/8/8/8/8/8/8/K7 w - -"},
    // Only some rights, in KQkq order.
    {"r3k2r/8/8/8/8/8/8/R3K2R w Qk -", "r3k2r/8/8/8/8/8/8/R3K2R w Qk -"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b q -", "r3k2r/8/8/8/8/8/8/R3K2R b q -"},
    // Every square of a rank alternating between pieces and gaps.
    {Alternating, Alternating},
    {EnPassantD6, EnPassantD6},
};

TEST_F(NotationTest, FenWriterGivesTheFourPositionFields) {
  for (const FenCase& c : FenCases) {
    Setup(c.setup);
    char buffer[100];
    std::memset(buffer, 0x7F, sizeof buffer);
    PositionToFen(buffer);
    EXPECT_STREQ(buffer, c.expected);
    const size_t length = std::strlen(buffer);
    EXPECT_LE(length, 81u);
    for (size_t i = length + 1; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << "wrote past the text";
  }
}

TEST_F(NotationTest, FenOfTheReferencePositionsMatchesTheirSetupText) {
  const std::vector<std::string> fens = PerftPositions();
  ASSERT_EQ(fens.size(), 25u);
  for (std::string fen : fens) {
    while (!fen.empty() && fen.back() == ' ') fen.pop_back();
    Setup(fen);
    EXPECT_EQ(Fen(), fen);
  }
}

TEST_F(NotationTest, FenAfterADoubleStepShowsTheSkippedSquare) {
  // A black pawn on d4 can take e3 en passant, so the square is kept whoever tracks it.
  Setup("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -");
  UndoRecord undo{};
  SavePositionSnapshot(undo);
  const Move push = Code("e2e4", KindQuiet);
  MakeMove(push, undo);
  EXPECT_EQ(Fen(), "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3");
  UnmakeMove(push, undo);
  EXPECT_EQ(Fen(), "rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq -");
}

// One writer across a run of unrelated positions, forwards and back, so that its kept rank texts are stale
// every time: each result must still be PositionToFen's text with the separator in place of the spaces.
TEST_F(NotationTest, FenFieldWriterAgreesWithTheFenWriterAcrossPositions) {
  std::vector<std::string> setups = PerftPositions();
  for (const FenCase& c : FenCases) setups.push_back(c.setup);
  std::vector<std::string> run(setups.begin(), setups.end());
  run.insert(run.end(), setups.rbegin(), setups.rend());
  FenFieldWriter writer;
  for (const std::string& setup : run) {
    Setup(setup);
    std::string expected = Fen();
    std::replace(expected.begin(), expected.end(), ' ', '\t');
    char buffer[120];
    std::memset(buffer, 0x7F, sizeof buffer);
    const char* end = writer.Write(buffer, '\t');
    ASSERT_EQ(std::string(static_cast<const char*>(buffer), end), expected) << setup;
    for (size_t i = 88; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7F) << "wrote past 88 characters";
  }
}

// ---- SAN reader ----

struct SanCase {
  const char* fen;
  const char* word;
  Move expected;
};

constexpr const char* KnightsB1F3 = "rnbqkbnr/pppppppp/8/8/8/5N2/PPP1PPPP/RNBQKB1R w KQkq -";
constexpr const char* PinnedRook = "2k5/8/8/r3R2K/8/8/8/R7 w - -";
constexpr const char* TwoQueens = "7k/8/8/8/Q7/8/8/3QK3 w - -";
constexpr const char* CastlingBlack = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";
constexpr const char* BlackPromotes = "4k3/8/8/8/8/8/3p4/2R4K b - -";

const SanCase SanCases[] = {
    // Piece moves; decorations are dropped wherever they stand.
    {Start, "Nf3", Code("g1f3", KindQuiet)},
    {Start, "Nxf3", Code("g1f3", KindQuiet)},
    {Start, "Nf3+!?", Code("g1f3", KindQuiet)},
    {Start, "Nc3", Code("b1c3", KindQuiet)},
    {Start, "Nd4", 0},
    {Start, "Bb5", 0},
    {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "Bc4", Code("f1c4", KindQuiet)},
    {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -", "Nxe5", Code("f3e5", KindCapture)},
    // Pawn pushes, single and double, for both sides.
    {Start, "e4", Code("e2e4", KindQuiet)},
    {Start, "e3", Code("e2e3", KindQuiet)},
    {AfterE4, "e5", Code("e7e5", KindQuiet)},
    {AfterE4, "d6", Code("d7d6", KindQuiet)},
    {Start, "a1", 0},
    {AfterE4, "h8", 0},
    // Pawn captures and en passant.
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "exd5", Code("e4d5", KindCapture)},
    {EnPassantD6, "exd6", Code("e5d6", KindEnPassant)},
    {EnPassantD6, "exd6e.p.", 0},
    {EnPassantD6, "cxd6", 0},
    // Disambiguation by file and by rank; ambiguity gives nothing.
    {KnightsB1F3, "Nbd2", Code("b1d2", KindQuiet)},
    {KnightsB1F3, "Nfd2", Code("f3d2", KindQuiet)},
    {KnightsB1F3, "N1d2", Code("b1d2", KindQuiet)},
    {KnightsB1F3, "N3d2", Code("f3d2", KindQuiet)},
    {KnightsB1F3, "Nd2", 0},
    {KnightsB1F3, "Ncd2", 0},
    {KnightsB1F3, "N9d2", 0},
    {TwoQueens, "Qd4", 0},
    {TwoQueens, "Qad4", Code("a4d4", KindQuiet)},
    {TwoQueens, "Q1d4", Code("d1d4", KindQuiet)},
    // A lone slider on a line through the square moves only when nothing stands between, in every direction.
    {Start, "Ra3", 0},
    {Start, "Qd3", 0},
    {Start, "Qh5", 0},
    {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -", "Qh5", Code("d1h5", KindQuiet)},
    {AfterE4, "Ra6", 0},
    {"4k3/8/8/8/8/8/8/R3K3 w - -", "Rd1", Code("a1d1", KindQuiet)},
    {"4k3/8/8/8/8/8/8/R3K3 w - -", "Rf1", 0},
    {"4k3/8/8/8/8/8/6b1/4K3 b - -", "Bb7", Code("g2b7", KindQuiet)},
    {"4k3/8/8/8/8/5P2/6b1/4K3 b - -", "Bb7", 0},
    {"4k3/8/8/8/8/5P2/6b1/4K3 b - -", "Bxf3", Code("g2f3", KindCapture)},
    {"3qk3/8/8/8/8/8/8/4K3 b - -", "Qa5", Code("d8a5", KindQuiet)},
    {"3qk3/8/8/8/8/8/8/4K3 b - -", "Qd1", Code("d8d1", KindQuiet)},
    {"3qk3/8/8/3P4/8/8/8/4K3 b - -", "Qd1", 0},
    // Of two rooks that reach e1 the pinned one is not a candidate.
    {PinnedRook, "Re1", Code("a1e1", KindQuiet)},
    {PinnedRook, "Rxe1+", Code("a1e1", KindQuiet)},
    // Castling, with letters or zeros; the path is not examined.
    {CastlingReady, "O-O", CastleWhiteShort},
    {CastlingReady, "0-0", CastleWhiteShort},
    {CastlingReady, "O-O-O", CastleWhiteLong},
    {CastlingReady, "0-0-0+", CastleWhiteLong},
    {CastlingBlack, "O-O", CastleBlackShort},
    {CastlingBlack, "O-O-O", CastleBlackLong},
    {NoRights, "O-O", 0},
    {NoRights, "O-O-O", 0},
    {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq -", "O-O", CastleWhiteShort},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq -", "O-O-O", 0},
    {CastlingReady, "OOOO", 0},
    // Promotions by a push and by a capture.
    {PawnOnE7, "e8=Q", Code("e7e8", KindPromoQueen)},
    {PawnOnE7, "e8Q", Code("e7e8", KindPromoQueen)},
    {PawnOnE7, "e8=n", Code("e7e8", KindPromoKnight)},
    {PawnOnE7, "e8=R+", Code("e7e8", KindPromoRook)},
    {"k2r4/4P3/8/8/8/8/8/4K3 w - -", "exd8=N", Code("e7d8", KindCapPromoKnight)},
    {"k2r4/4P3/8/8/8/8/8/4K3 w - -", "exd8=Q#", Code("e7d8", KindCapPromoQueen)},
    {"k3r3/3P4/8/8/8/8/8/4K3 w - -", "dxe8=B", Code("d7e8", KindCapPromoBishop)},
    {BlackPromotes, "dxc1=Q", Code("d2c1", KindCapPromoQueen)},
    {BlackPromotes, "d1=R", Code("d2d1", KindPromoRook)},
    {"4k3/8/8/8/8/8/4p3/3RK3 b - -", "exd1=N", Code("e2d1", KindCapPromoKnight)},
    {BlackPromotes, "Nd1Q", 0},
    {AfterE4, "e8=Q", 0},
    // The king goes wherever the text says; the caller checks.
    {"4k3/8/8/8/8/8/8/4K3 w - -", "Kg2", Code("e1g2", KindQuiet)},
    {"4k3/8/8/8/8/8/8/4K3 b - -", "Kd7", Code("e8d7", KindQuiet)},
    // Coordinates, with and without piece letter and promotion letter.
    {Start, "e2e4", Code("e2e4", KindQuiet)},
    {Start, "e2-e4", Code("e2e4", KindQuiet)},
    {Start, "Ng1f3", Code("g1f3", KindQuiet)},
    {PawnOnE7, "e7e8q", Code("e7e8", KindPromoQueen)},
    {PawnOnE7, "e7e8=Q", Code("e7e8", KindPromoQueen)},
    // Unreadable words.
    {Start, "", 0},
    {Start, "N", 0},
    {Start, "Zf3", 0},
    {Start, "Nf9", 0},
    {Start, "nf3", 0},
    {Start, "e2e4e5", 0},
    {Start, "--", 0},
    // Only the first nine characters count.
    {Start, "Nf3!!!!!!3", Code("g1f3", KindQuiet)},
    {Start, "N!!!!!!!!f3", 0},
    {Start, "e4+++++++++++++++++++++++++++++++", Code("e2e4", KindQuiet)},
};

TEST_F(NotationTest, SanWordsGiveTheMoveOrNothing) {
  for (const SanCase& c : SanCases) {
    Setup(c.fen);
    const PositionImage before = PositionImage::Take();
    EXPECT_EQ(ParseSan(c.word), c.expected) << c.word << " in " << c.fen;
    EXPECT_TRUE(PositionImage::Take() == before) << c.word << " changed the position";
  }
}

TEST_F(NotationTest, ResolvingAmongCandidatesKeepsToTheMask) {
  Setup(KnightsB1F3);
  const Bitboard fileB = 0x8080808080808080ULL >> 1;
  EXPECT_EQ(ResolveSanMove("N", Sq("d2"), ~0ULL), 0);
  EXPECT_EQ(ResolveSanMove("N", Sq("d2"), fileB), Code("b1d2", KindQuiet));
  EXPECT_EQ(ResolveSanMove("N", Sq("d2"), 0), 0);
  EXPECT_EQ(ResolveSanMove("P", Sq("d2"), ~0ULL), 0);
  // Pawns and the king ignore the mask.
  EXPECT_EQ(ResolveSanMove("K", Sq("d2"), 0), Code("e1d2", KindQuiet));
}

// Settling an ambiguity makes moves; with the key history full there is no room to try one.
TEST_F(NotationTest, AmbiguousSanWithTheKeyHistoryFullGivesNothing) {
  Setup(PinnedRook);
  HistoryEntry* const top = HistoryTop;
  HistoryStack[HistorySize - 1] = *top;
  HistoryTop = HistoryStack + HistorySize - 1;
  EXPECT_EQ(ParseSan("Re1"), 0);
  EXPECT_EQ(ParseSan("Rae1"), Code("a1e1", KindQuiet));
  EXPECT_EQ(HistoryTop, HistoryStack + HistorySize - 1);
  HistoryTop = top;
  EXPECT_EQ(ParseSan("Re1"), Code("a1e1", KindQuiet));
}

TEST_F(NotationTest, PromotionKindsForEveryCharacter) {
  for (int c = -128; c < 128; ++c) {
    const char letter = static_cast<char>(c);
    MoveKind quiet = 0;
    switch (letter) {
      case 'Q': case 'q': quiet = KindPromoQueen; break;
      case 'N': case 'n': quiet = KindPromoKnight; break;
      case 'R': case 'r': quiet = KindPromoRook; break;
      case 'B': case 'b': quiet = KindPromoBishop; break;
      default: break;
    }
    EXPECT_EQ(PromotionKindQuiet(letter), quiet) << c;
    EXPECT_EQ(PromotionKindCapture(letter), quiet == 0 ? 0 : quiet + 4) << c;
  }
}

// Real games: the SAN of every main-line move gives the move that the reference list holds.
std::vector<std::string> MainLineWords(std::istream& in) {
  std::vector<std::string> words;
  int comment = 0, variation = 0;
  for (std::string word; in >> word;) {
    if (word[0] == '[' && comment == 0 && variation == 0) {
      std::string rest;
      std::getline(in, rest);
      continue;
    }
    std::string plain;
    for (char c : word) {
      if (c == '{') ++comment;
      else if (c == '}') --comment;
      else if (c == '(' && comment == 0) ++variation;
      else if (c == ')' && comment == 0) --variation;
      else if (comment == 0 && variation == 0) plain += c;
    }
    const size_t dots = plain.find_last_of('.');
    if (dots != std::string::npos) plain.erase(0, dots + 1);
    if (plain.empty() || plain[0] == '$') continue;
    words.push_back(plain);
  }
  return words;
}

TEST_F(NotationTest, SanOfRealGamesGivesTheirMoves) {
  std::ifstream pgn(std::string(ZELKOR_TEST_DATA) + "/games.pgn");
  std::ifstream uci(std::string(ZELKOR_TEST_DATA) + "/games.uci");
  ASSERT_TRUE(pgn && uci);
  const std::vector<std::string> words = MainLineWords(pgn);
  size_t next = 0;
  int games = 0, moves = 0;
  for (std::string line; std::getline(uci, line);) {
    std::istringstream fields(line);
    std::string result;
    fields >> result;
    Setup(StartPositionText);
    for (std::string expected; fields >> expected;) {
      ASSERT_LT(next, words.size());
      const std::string& san = words[next++];
      const Move move = ParseSan(san.c_str());
      char text[MoveTextSize];
      MoveToText(text, move);
      ASSERT_EQ(text, expected) << "game " << games + 1 << ", SAN " << san;
      UndoRecord undo{};
      SavePositionSnapshot(undo);
      MakeMove(move, undo);
      ++moves;
    }
    ASSERT_LT(next, words.size());
    EXPECT_EQ(words[next++], result) << "game " << games + 1;
    ++games;
  }
  EXPECT_EQ(games, 102);
  EXPECT_EQ(next, words.size());
  EXPECT_GT(moves, 5000);
}

}  // namespace
}  // namespace zelkor
