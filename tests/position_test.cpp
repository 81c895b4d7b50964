/*
 * Tests the position layer: the lookup tables built by InitTables, reading position text with
 * SetupBoard, and the consistency check. The table tests compare entries with known values and
 * with rays walked square by square. The setup tests feed FEN and EPD text, then read the global
 * position: Board, CastlingRights, the keys, HistoryTop and GameSnapshot. The key checks need the
 * Zobrist tables, so each fixture calls InitTables once before its suite. The position is shared
 * global state, so most tests begin with a fresh SetupBoard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "position/Attacks.h"
#include "position/Consistency.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"

using namespace zelkor;

namespace {

// Square 0 is a8 and 63 is h1, because rows are counted down from rank 8. So "e4" gives 8*(8-4)+4
// = 36 and "a1" gives 56.
int SquareNamed(const char* name) { return 8 * ('8' - name[1]) + (name[0] - 'a'); }

// Sets the bit of each named square; a name given twice just sets the same bit again.
Bitboard Squares(std::initializer_list<const char*> names) {
  Bitboard set = 0;
  for (const char* name : names) set |= SquareBit(SquareNamed(name));
  return set;
}

// Attacks of a slider found by stepping square by square, for comparison with the tables.
Bitboard WalkedAttacks(int s, Bitboard occupied, std::initializer_list<std::pair<int, int>> directions) {
  Bitboard attacks = 0;
  for (auto [dr, df] : directions) {
    // Each ray starts one step from s and runs to the board edge. The first occupied square is
    // added before the break, so a slider attacks its blocker whatever the blocker's colour.
    for (int r = RowOf(s) + dr, f = FileOf(s) + df; r >= 0 && r < 8 && f >= 0 && f < 8; r += dr, f += df) {
      attacks |= SquareBit(8 * r + f);
      if (occupied & SquareBit(8 * r + f)) break;
    }
  }
  return attacks;
}

class Tables : public ::testing::Test {
 protected:
  // The tables are global and built once here. The Zobrist test calls InitTables again and expects
  // the same values back.
  static void SetUpTestSuite() { InitTables(); }
};

TEST_F(Tables, LeaperRowsMatchTheKnownValues) {
  // Square 0 is bit 63, so a king on a8 attacks b8, a7 and b7. Those are bits 62, 55 and 54, which
  // together make 0x40C0000000000000.
  EXPECT_EQ(KingAttacks[0], 0x40C0000000000000ull);
  EXPECT_EQ(KingAttacks[63], 0x0302ull);
  EXPECT_EQ(KnightAttacks[0], 0x0020400000000000ull);
  EXPECT_EQ(KnightAttacks[SquareNamed("c6")], 0x5088008850000000ull);
  EXPECT_EQ(WhitePawnAttacks[SquareNamed("e2")], 0x140000ull);
  EXPECT_EQ(BlackPawnAttacks[SquareNamed("a7")], 0x0000400000000000ull);
  EXPECT_EQ(BlackPawnAttacks[SquareNamed("h2")], 0x02ull);
  // A pawn on its own last rank attacks nothing and has nothing ahead, so these rows must be empty
  // rather than wrap to the far side of the board.
  for (int file = 0; file < 8; ++file) {
    EXPECT_EQ(WhitePawnAttacks[file], 0u);
    EXPECT_EQ(BlackPawnAttacks[56 + file], 0u);
    EXPECT_EQ(WhiteFrontSpan[file], 0u);
    EXPECT_EQ(BlackFrontSpan[56 + file], 0u);
  }
}

TEST_F(Tables, LineRowsMatchTheKnownValues) {
  // Rank attacks are indexed by square and by the rank's 8-bit occupancy, with file a in the top
  // bit. A rook on a1 with a1 and h1 occupied (0x81) reaches b1 through h1, the low seven bits.
  EXPECT_EQ(RankAttacks[56][0x81], 0x7Full);
  const int e4 = SquareNamed("e4");
  // Only bit 3 is set and the rays still reach both ends of the file, so that bit blocks nothing
  // for e4.
  EXPECT_EQ(FileAttacks[e4][1 << 3], Squares({"e1", "e2", "e3", "e5", "e6", "e7", "e8"}));
  // a8 and h1 are each alone on their a1-h8 diagonal, so no index gives them any attacks.
  for (int index : {0, 1}) {
    EXPECT_EQ(DiagA1H8Attacks[0][index], 0u);
    EXPECT_EQ(DiagA1H8Attacks[63][index], 0u);
  }
  EXPECT_EQ(DiagA8H1Attacks[0][0x80], Squares({"b7", "c6", "d5", "e4", "f3", "g2", "h1"}));
  // The slider's own square never blocks it: setting bit 7 - file in any rank occupancy leaves the
  // attacks unchanged.
  for (int s = 0; s < 64; ++s) {
    const int ownBit = 7 - FileOf(s);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(RankAttacks[s][j], RankAttacks[s][j | (1 << ownBit)]) << s << " " << j;
  }
}

TEST_F(Tables, DiagonalShiftsAndMasksFollowTheirRankPattern) {
  // Each shift is 64 minus the lengths of this diagonal and of every diagonal before it. a8's
  // diagonal has length 1, giving 63; b8's adds 2, giving 61; h8 lies on the long diagonal and
  // gives 64 - 36 = 28. Each mask is 2^length - 1.
  const int shiftRank8[8] = {63, 61, 58, 54, 49, 43, 36, 28};
  const int shiftRank1[8] = {28, 21, 15, 10, 6, 3, 1, 0};
  const int maskRank8[8] = {1, 3, 7, 15, 31, 63, 127, 255};
  const int maskRank7[8] = {3, 7, 15, 31, 63, 127, 255, 127};
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(DiagA1H8Shift[f], shiftRank8[f]);
    EXPECT_EQ(DiagA1H8Shift[56 + f], shiftRank1[f]);
    EXPECT_EQ(DiagA8H1Shift[f], shiftRank8[7 - f]);
    EXPECT_EQ(DiagA8H1Shift[56 + f], shiftRank1[7 - f]);
    EXPECT_EQ(DiagA1H8Mask[f], maskRank8[f]);
    EXPECT_EQ(DiagA1H8Mask[8 + f], maskRank7[f]);
    EXPECT_EQ(DiagA1H8Mask[56 + f], maskRank8[7 - f]);
    EXPECT_EQ(DiagA8H1Mask[f], maskRank8[7 - f]);
    EXPECT_EQ(DiagA8H1Mask[56 + f], maskRank8[f]);
  }
  // a7 lies on the seven-square a7-g1 diagonal (127), and b7 on the long a8-h1 diagonal (255).
  EXPECT_EQ(DiagA8H1Mask[8], 127);
  EXPECT_EQ(DiagA8H1Mask[9], 255);
}

TEST_F(Tables, RotatedMasksPlaceTheQuotedSquares) {
  struct Case { const char* square; int byFile, a1h8, a8h1; };
  // Bit position of each named square in the by-file order and in the two diagonal orders.
  const Case cases[] = {{"e8", 39, 49, 57}, {"h8", 63, 28, 63}, {"a1", 0, 35, 0}};
  for (const Case& c : cases) {
    const int s = SquareNamed(c.square);
    EXPECT_EQ(SquareMaskByFile[s], Bitboard{1} << c.byFile) << c.square;
    EXPECT_EQ(SquareMaskDiagA1H8[s], Bitboard{1} << c.a1h8) << c.square;
    EXPECT_EQ(SquareMaskDiagA8H1[s], Bitboard{1} << c.a8h1) << c.square;
  }
  EXPECT_EQ(SquareMask[0], 0x8000000000000000ull);
  EXPECT_EQ(SquareMask[63], 1u);
  EXPECT_EQ(SquareMask[56], 0x80u);
  Bitboard byFile = 0, a1h8 = 0, a8h1 = 0;
  for (int s = 0; s < 64; ++s) {
    byFile |= SquareMaskByFile[s];
    a1h8 |= SquareMaskDiagA1H8[s];
    a8h1 |= SquareMaskDiagA8H1[s];
  }
  // In each order the 64 single-square masks together cover every bit, so rotating a full board
  // must give a full board.
  EXPECT_EQ(byFile & a1h8 & a8h1, ~Bitboard{0}) << "each order is a permutation of the 64 bits";
  EXPECT_EQ(RotateByFile(~Bitboard{0}), ~Bitboard{0});
  EXPECT_EQ(RotateDiagA1H8(~Bitboard{0}), ~Bitboard{0});
  EXPECT_EQ(RotateDiagA8H1(~Bitboard{0}), ~Bitboard{0});
}

TEST_F(Tables, SliderLookupsAgreeWithStepping) {
  std::mt19937_64 random(7);
  const auto straight = {std::pair{0, 1}, std::pair{0, -1}, std::pair{1, 0}, std::pair{-1, 0}};
  const auto diagonal = {std::pair{1, 1}, std::pair{1, -1}, std::pair{-1, 1}, std::pair{-1, -1}};
  for (int trial = 0; trial < 400; ++trial) {
    // ANDing two random words sets each bit with a chance of about one quarter, so rays often run
    // several squares. The fixed seed makes any failure repeatable.
    const Bitboard occupied = random() & random();
    for (int s = 0; s < 64; ++s) {
      // Rook attacks join the rank lookup on the plain occupancy with the file lookup on the
      // file-rotated occupancy. Bishop attacks use the two diagonal rotations.
      const Bitboard rook = RankAttacksFrom(s, occupied) | FileAttacksFrom(s, RotateByFile(occupied));
      const Bitboard bishop =
          DiagA1H8AttacksFrom(s, RotateDiagA1H8(occupied)) | DiagA8H1AttacksFrom(s, RotateDiagA8H1(occupied));
      ASSERT_EQ(rook, WalkedAttacks(s, occupied, straight)) << s;
      ASSERT_EQ(bishop, WalkedAttacks(s, occupied, diagonal)) << s;
    }
  }
  for (int s = 0; s < 64; ++s) {
    // The reach tables are the attacks on an empty board.
    EXPECT_EQ(RookReach[s], WalkedAttacks(s, 0, straight));
    EXPECT_EQ(BishopReach[s], WalkedAttacks(s, 0, diagonal));
    EXPECT_EQ(QueenReach[s], RookReach[s] | BishopReach[s]);
  }
}

TEST_F(Tables, FileAndFrontMasks) {
  const int e4 = SquareNamed("e4");
  EXPECT_EQ(FileOthers[e4], Squares({"e1", "e2", "e3", "e5", "e6", "e7", "e8"}));
  // a3 is on the edge file, so only the b file is adjacent; the own file is left out.
  EXPECT_EQ(AdjacentFiles[SquareNamed("a3")], Squares({"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"}));
  EXPECT_EQ(WhiteFrontFile[e4], Squares({"e5", "e6", "e7", "e8"}));
  EXPECT_EQ(BlackFrontFile[e4], Squares({"e3", "e2", "e1"}));
  // A front span holds the squares ahead on the own file and the adjacent files; for h6 these are
  // only the g and h files.
  EXPECT_EQ(WhiteFrontSpan[SquareNamed("h6")], Squares({"g7", "h7", "g8", "h8"}));
  EXPECT_EQ(BlackFrontSpan[SquareNamed("a3")], Squares({"a2", "b2", "a1", "b1"}));
}

TEST_F(Tables, EnPassantMasksSwapTargetAndCapturedPawn) {
  for (int s = 0; s < 64; ++s) {
    // En-passant targets lie on rank 6 (squares 16-23) and on rank 3 (40-47); the masks of every
    // other square are empty.
    const bool target = (s >= 16 && s < 24) || (s >= 40 && s < 48);
    if (!target) {
      EXPECT_EQ(EnPassantByFile[s] | EnPassantDiagA1H8[s] | EnPassantDiagA8H1[s], 0u) << s;
      continue;
    }
    // The pawn that moved two squares stands just past the target. For a rank-6 target it is on
    // rank 5 (s + 8); for a rank-3 target it is on rank 4 (s - 8).
    const int captured = s < 24 ? s + 8 : s - 8;
    EXPECT_EQ(EnPassantByFile[s], SquareMaskByFile[s] | SquareMaskByFile[captured]);
    EXPECT_EQ(EnPassantDiagA1H8[s], SquareMaskDiagA1H8[s] | SquareMaskDiagA1H8[captured]);
    EXPECT_EQ(EnPassantDiagA8H1[s], SquareMaskDiagA8H1[s] | SquareMaskDiagA8H1[captured]);
  }
}

TEST_F(Tables, LowestBitIsTheSquareNearestH1) {
  // Square s is bit 63 - s, so the lowest bit is the highest-numbered square. c3 is 42 and e5 is
  // 28, so c3 is returned.
  EXPECT_EQ(SquareOfLowestBit(~Bitboard{0}), 63);
  EXPECT_EQ(SquareOfLowestBit(0x8000000000000000ull), 0);
  EXPECT_EQ(SquareOfLowestBit(Squares({"c3", "e5"})), SquareNamed("c3"));
}

TEST_F(Tables, MaterialSelectsTheSquareTables) {
  struct Case { int material, king, pawn, piece; };
  // Expected table choice by total material. Kings switch at 71, 47 and 15, pawns at 71, 63 and
  // 15, and the other pieces only at 71. 78 is the start position.
  const Case cases[] = {{191, 0, 0, 0}, {78, 0, 0, 0}, {71, 0, 0, 0}, {70, 1, 1, 1}, {63, 1, 1, 1},
                        {62, 1, 2, 1}, {47, 1, 2, 1}, {46, 2, 2, 1}, {15, 2, 2, 1}, {14, 3, 3, 1}, {0, 3, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.material);
    EXPECT_EQ(KingTableByMaterial[c.material], KingTables[c.king]);
    EXPECT_EQ(PawnTableByMaterial[c.material], PawnTables[c.pawn]);
    EXPECT_EQ(KnightTableByMaterial[c.material], KnightTables[c.piece]);
    EXPECT_EQ(BishopTableByMaterial[c.material], BishopTables[c.piece]);
    EXPECT_EQ(RookTableByMaterial[c.material], RookTables[c.piece]);
    EXPECT_EQ(QueenTableByMaterial[c.material], QueenTables[c.piece]);
  }
  // Material above 191 is clamped to 191, the largest index.
  EXPECT_EQ(MaterialIndex(250), 191);
  // These cells match the reference evaluator's tables. Pawn table 3 is not symmetric on d5 (27),
  // so a table mirrored by file would fail this check.
  EXPECT_EQ(KingTables[0][60], -6);
  EXPECT_EQ(KingTables[0][58], -2);
  EXPECT_EQ(PawnTables[3][27], 30);
  EXPECT_EQ(BishopTables[0][7], -27);
  EXPECT_EQ(QueenTables[1][63], -4);
}

TEST_F(Tables, ZobristKeysAreDistinctNonZeroAndFixed) {
  // 13 piece codes times 64 squares gives 832 keys; all must differ and none may be zero.
  std::set<HashKey> keys(&ZobristTable[0][0], &ZobristTable[0][0] + 13 * 64);
  EXPECT_EQ(keys.size(), 832u);
  EXPECT_EQ(keys.count(0), 0u);
  const HashKey first = ZobristTable[1][0];
  // Building the tables again must give the same keys, so the keys come from a fixed sequence.
  InitTables();
  EXPECT_EQ(ZobristTable[1][0], first);
  // Row 0 of the table also supplies the castling keys: square 62 (g1) for white short, square 2
  // (c8) for black long. Holding no rights gives key 0.
  EXPECT_EQ(CastlingRightsKey[RightWhiteShort | RightBlackLong], ZobristTable[0][62] ^ ZobristTable[0][2]);
  EXPECT_EQ(CastlingRightsKey[0], 0u);
}

// ---- Setup ----

class Setup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitTables(); }
};

TEST_F(Setup, StartPosition) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  // 78 is 2 × (8 pawns + 31), where 31 is two knights, two bishops, two rooks and a queen at 3, 3,
  // 5 and 9.
  EXPECT_EQ(TotalMaterial, 78);
  EXPECT_EQ(PieceMaterial[White], 31);
  EXPECT_EQ(PieceMaterial[Black], 31);
  EXPECT_EQ(PawnCount[White], 8);
  EXPECT_EQ(PawnCount[Black], 8);
  EXPECT_EQ(KingSquare[Black], 4);
  EXPECT_EQ(KingSquare[White], 60);
  // 0x1B means all four rights; white's pair alone is 0x03, as the "KQ" case below shows.
  EXPECT_EQ(CastlingRights, 0x1B);
  // Zero means there is no en-passant square; a8 can never be one.
  EXPECT_EQ(EnPassantSquare, 0);
  EXPECT_EQ(SideToMove, White);
  EXPECT_EQ(HistoryTop, HistoryStack);
  EXPECT_EQ(HistoryTop->ReversibleCount, 0);
  EXPECT_EQ(HistoryTop->Key, PositionKey);
  // With every right still held, no castling key is in the key, so it is just the XOR of the piece
  // keys. The pawn key is the XOR of the pawn keys' low 32 bits.
  HashKey pieces = 0;
  uint32_t pawns = 0;
  for (int s = 0; s < 64; ++s) {
    if (Board[s] == Empty) continue;
    pieces ^= ZobristTable[Board[s]][s];
    if (IsPawn(Board[s])) pawns ^= static_cast<uint32_t>(ZobristTable[Board[s]][s]);
  }
  EXPECT_EQ(PositionKey, pieces);
  EXPECT_EQ(PawnKey, pawns);
  EXPECT_EQ(CheckPositionConsistency(), "");
  // The snapshot holds the board, king squares, rights and side as they were at setup.
  EXPECT_EQ(GameSnapshot.GameRights, 0x1B);
  EXPECT_EQ(GameSnapshot.GameKingSquare[White], 60);
  EXPECT_EQ(GameSnapshot.GameSideToMove, White);
  EXPECT_TRUE(std::equal(std::begin(Board), std::end(Board), GameSnapshot.GameBoard));
}

struct TextCase {
  const char* name;
  const char* text;
};

// Makes gtest print the text of a failing case instead of the raw bytes of the parameter.
void PrintTo(const TextCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class RejectedText : public Setup, public ::testing::WithParamInterface<TextCase> {};

TEST_P(RejectedText, IsRefused) { EXPECT_FALSE(SetupBoard(GetParam().text)) << GetParam().text; }

// The case names become the test names. The texts cover missing fields, bad letters, impossible
// king, pawn and piece counts, and the side not to move being in check.
INSTANTIATE_TEST_SUITE_P(
    Setup, RejectedText,
    ::testing::Values(
        TextCase{"Empty", ""}, TextCase{"Spaces", "   "}, TextCase{"ShortPlacement", "8/8/8"},
        TextCase{"PlacementWithoutSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
        TextCase{"BadLetter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq -"},
        TextCase{"BadSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -"},
        TextCase{"NoKings", "8/8/8/8/8/8/8/8 w - -"}, TextCase{"NoBlackKing", "8/8/8/8/8/8/8/K7 w - -"},
        TextCase{"TwoWhiteKings", "k7/8/8/8/8/8/8/K6K w - -"},
        TextCase{"WhitePawnOnRank8", "P6k/8/8/8/8/8/8/K7 w - -"},
        TextCase{"BlackPawnOnRank1", "7k/8/8/8/8/8/8/K6p w - -"},
        TextCase{"WhitePawnOnRank1", "7k/8/8/8/8/8/8/K6P b - -"},
        TextCase{"SideNotToMoveInCheck", "k7/8/8/8/8/8/8/K6r b - -"},
        TextCase{"SideNotToMoveInCheckByPawn", "8/8/8/8/8/8/1p6/K6k b - -"},
        TextCase{"SideNotToMoveInCheckByKnight", "8/8/8/8/8/1n6/8/K6k b - -"},
        TextCase{"SideNotToMoveInCheckByBishop", "k7/8/8/8/8/8/8/K6B w - -"},
        TextCase{"KingsSideBySide", "8/8/8/4k3/5K2/8/8/R7 b - -"},
        TextCase{"KingsCornerToCorner", "8/8/8/8/8/8/1k6/K7 w - -"},
        TextCase{"NinePawns", "k7/8/8/8/8/P7/PPPPPPPP/K7 w - -"},
        TextCase{"SeventeenPieces", "k7/8/8/8/8/NNNNNNNN/PPPPPPPP/K7 w - -"},
        TextCase{"MaterialBeyondTheCounter", "qqqqkqqq/pppppppp/8/8/8/8/PPPPPPPP/QQQQKQQQ w - -"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(Setup, AcceptsPositionsThatLookLikeChess) {
  // Upper-case side letters, leading spaces, missing fields and move counters are all accepted. So
  // are sixteen pieces per side, and six queens with two knights (60), while seven queens (63) are
  // refused above.
  const char* texts[] = {"4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "  4k3/8/8/8/8/8/8/4K3 W",
                         "4k3/8/8/8/8/8/8/4K3 B", "k7/8/8/8/8/8/PPPPPPPP/KNNNNNNN w - -",
                         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 12 40",
                         "qqnqknqq/pppppppp/8/8/8/8/PPPPPPPP/QQNQKNQQ w - -"};
  for (const char* text : texts) {
    EXPECT_TRUE(SetupBoard(text)) << text;
    EXPECT_EQ(CheckPositionConsistency(), "") << text;
  }
}

TEST_F(Setup, DigitThatOvershootsEndsThePlacement) {
  // The last 8, after the king on a1, runs past the board's end. The placement just stops and the
  // king stays on a1 (56).
  ASSERT_TRUE(SetupBoard("k7/8/8/8/8/8/8/K8 w - -"));
  EXPECT_EQ(Board[56], WhiteKing);
}

struct FieldCase {
  const char* text;
  uint16_t rights;
  Square enPassant;
  Colour side;
};

TEST_F(Setup, SideCastlingAndEnPassantFields) {
  // e3 is square 44 and d6 is 19. An en-passant field is kept only when the side to move is the
  // capturing side, the target is empty and the other side's pawn stands just past it. No
  // capturing pawn is needed, as the d6 case with a black pawn on d5 shows.
  const FieldCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 0x1B, 44, Black},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x1B, 44, Black},
      {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", 0x1B, 19, White},
      {StartPositionText, 0x1B, 0, White},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -", 0, 0, White},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kq -", RightWhiteShort | RightBlackLong, 0, White},
      // Text that ends early keeps what it has read.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", 0, 0, White},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ", 0, 0, White},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ", 0x03, 0, White},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e", 0x1B, 0, Black},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq ", 0x1B, 0, Black},
      // Rights without king and rook at home are dropped.
      {"r3k3/8/8/8/8/8/8/4K2R w KQkq -", RightWhiteShort | RightBlackLong, 0, White},
      {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq -", RightBlackShort | RightBlackLong, 0, White},
      {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq -", RightWhiteShort | RightWhiteLong | RightBlackShort, 0, Black},
      // En-passant fields that name no capture are ignored.
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e3", 0x1B, 0, White},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq e3", 0x1B, 0, Black},
      {"rnbqkbnr/pppppppp/8/8/4P3/4N3/PPPP1PPP/RNBQKB1R b KQkq e3", 0x1B, 0, Black},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e4", 0x1B, 0, Black},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq z3", 0x1B, 0, Black},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e9", 0x1B, 0, Black},
      {"rnbqkbnr/ppp1pppp/8/3p4/8/8/PPPPPPPP/RNBQKBNR w KQkq d6", 0x1B, 19, White},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq d6", 0x1B, 0, White},
  };
  // The live fields and the game snapshot must both carry the expected values.
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(SetupBoard(c.text));
    EXPECT_EQ(CastlingRights, c.rights);
    EXPECT_EQ(EnPassantSquare, c.enPassant);
    EXPECT_EQ(SideToMove, c.side);
    EXPECT_EQ(GameSnapshot.GameEnPassant, c.enPassant);
    EXPECT_EQ(GameSnapshot.GameRights, c.rights);
    EXPECT_EQ(GameSnapshot.GameSideToMove, c.side);
  }
}

TEST_F(Setup, EpdOperations) {
  struct Case { const char* text; char kind; const char* move; };
  // Only am and bm are read, as kind 'a' or 'b', and only the first move after the opcode is kept.
  // The operation needs its closing semicolon, nine characters fit but ten give nothing, and
  // another opcode first leaves the kind 0 even when bm follows.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm e4;", 'b', "e4"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - am Kd2; id \"x\";", 'a', "Kd2"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm e4 e3;", 'b', "e4"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm e4", 0, ""},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm ", 0, ""},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm", 0, ""},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm abcdefghij;", 0, ""},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - bm abcdefghi;", 'b', "abcdefghi"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0, ""},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - c0 \"bm\"; bm e4;", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EpdOperation operation;
    // A preset kind that no case expects shows that SetupBoard writes the kind even when it finds
    // no operation.
    operation.kind = 'x';
    ASSERT_TRUE(SetupBoard(c.text, &operation));
    EXPECT_EQ(operation.kind, c.kind);
    EXPECT_STREQ(operation.moveText, c.move);
  }
}

TEST_F(Setup, ClearsTheFormerGame) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  // Acts as if a game had been played, so the next setup has something to clear.
  HistoryTop = HistoryStack + 5;
  HistoryTop->Key = 1;
  // The move counters in the text are not kept: the reversible count is 0 after setup.
  ASSERT_TRUE(SetupBoard("4k3/8/8/8/8/8/8/4K3 b - - 37 80"));
  EXPECT_EQ(HistoryTop, HistoryStack);
  // History entries above the top are wiped as well, not only the pointer.
  EXPECT_EQ(HistoryStack[5].Key, 0u);
  EXPECT_EQ(HistoryTop->ReversibleCount, 0);
  EXPECT_EQ(TotalMaterial, 0);
  EXPECT_EQ(GameSnapshot.GameSideToMove, Black);
  EXPECT_EQ(CheckPositionConsistency(), "");
}

TEST_F(Setup, PrintBoardDrawsRankEightFirst) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  ::testing::internal::CaptureStdout();
  PrintBoard(Board);
  const std::string start = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(start,
            "\n8 r n b q k b n r \n7 p p p p p p p p \n6 . . . . . . . . \n5 . . . . . . . . "
            "\n4 . . . . . . . . \n3 . . . . . . . . \n2 P P P P P P P P \n1 R N B Q K B N R "
            "\n\n  A B C D E F G H\n");
  // An all-zero board prints 64 dots, so code 0 is shown as an empty square.
  const PieceCode empty[64] = {};
  ::testing::internal::CaptureStdout();
  PrintBoard(empty);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '.'), 64);
}

TEST_F(Setup, ConsistencyCheckNamesTheFirstMismatch) {
  ASSERT_TRUE(SetupBoard(StartPositionText));
  // The message names the first mismatch found; breaking one piece set names that set.
  PieceSet[WhiteKnight] ^= SquareMask[SquareNamed("f3")];
  EXPECT_NE(CheckPositionConsistency().find("PieceSet of N"), std::string::npos);
  ASSERT_TRUE(SetupBoard(StartPositionText));
  OccupiedDiagA8H1 ^= 1;
  EXPECT_NE(CheckPositionConsistency().find("OccupiedDiagA8H1"), std::string::npos);
  ASSERT_TRUE(SetupBoard(StartPositionText));
  PositionKey ^= ZobristTable[0][62];
  // A right still held adds no key, so XORing its key in is reported, and PositionKey comes first
  // in the message.
  EXPECT_EQ(CheckPositionConsistency().find("PositionKey"), 0u) << "a right still held has no key";
  ASSERT_TRUE(SetupBoard("4k3/8/8/8/8/8/8/4K3 w - -"));
  // With the right already lost, its key may be in or out. The history entry gets the same key so
  // that it does not disagree.
  PositionKey ^= ZobristTable[0][62];
  HistoryTop->Key = PositionKey;
  EXPECT_EQ(CheckPositionConsistency(), "") << "a lost right's key may stay in";
  PawnKey ^= 1;
  EXPECT_NE(CheckPositionConsistency().find("PawnKey"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Setup, KeyOfASetUpEnPassantSquareIsRemovedByTheNextMove) {
  ASSERT_TRUE(SetupBoard("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
  // The setup with a valid e3 records square 44.
  ASSERT_EQ(EnPassantSquare, 44);
  ASSERT_TRUE(SetupBoard("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"));
  const HashKey withoutSquare = PositionKey;
  const uint32_t pawnsWithoutSquare = PawnKey;
  ASSERT_TRUE(SetupBoard("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3"));
  // Setting up an en-passant square XORs row 0's key for that square into both keys; the pawn key
  // takes the low 32 bits.
  EXPECT_EQ(PositionKey, withoutSquare ^ ZobristTable[0][44]);
  EXPECT_EQ(PawnKey, pawnsWithoutSquare ^ static_cast<uint32_t>(ZobristTable[0][44]));
  EXPECT_EQ(HistoryTop->Key, PositionKey);
  EXPECT_EQ(CheckPositionConsistency(), "");
}

// Every prefix of a text in a buffer of exactly its size: reads must stop at the terminating zero (the
// address sanitizer build reports any read past it), and the position is accepted once the side to move
// has been read.
TEST_F(Setup, ReadsStopAtTheEndOfTheText) {
  const std::string texts[] = {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 bm e5;",
                               "  r3k2r/8/8/8/8/8/8/R3K2R w KQkq - am O-O; id \"a\";",
                               "4k3/8/8/8/8/8/8/4K3 w - - bm Kd2"};
  for (const std::string& text : texts) {
    // Index one past the first w or b after the placement. For the third text the placement is 19
    // characters, the w is at index 20, so every prefix of 21 characters or more must be accepted.
    const size_t sideEnd = text.find_first_of("wb", text.find(' ', text.find_first_not_of(' '))) + 1;
    for (size_t length = 0; length <= text.size(); ++length) {
      // A new heap buffer of exactly length + 1 bytes puts the sanitizer's boundary right after
      // the zero.
      std::unique_ptr<char[]> buffer(new char[length + 1]);
      std::memcpy(buffer.get(), text.data(), length);
      buffer[length] = '\0';
      EpdOperation operation;
      EXPECT_EQ(SetupBoard(buffer.get(), &operation), length >= sideEnd) << buffer.get();
    }
  }
}

TEST_F(Setup, GameSnapshotChangesOnlyWhenRefreshed) {
  ASSERT_TRUE(SetupBoard("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"));
  const GameSnapshotRecord atSetup = GameSnapshot;
  // Hand edits to the live position must leave the snapshot alone until RefreshGameSnapshot copies
  // the position over.
  Board[60] = Empty;
  Board[62] = WhiteKing;
  KingSquare[White] = 62;
  CastlingRights = RightBlackShort;
  SideToMove = Black;
  EXPECT_EQ(std::memcmp(&atSetup, &GameSnapshot, sizeof GameSnapshot), 0);
  RefreshGameSnapshot();
  EXPECT_EQ(GameSnapshot.GameBoard[62], WhiteKing);
  EXPECT_EQ(GameSnapshot.GameBoard[60], Empty);
  EXPECT_EQ(GameSnapshot.GameKingSquare[White], 62);
  EXPECT_EQ(GameSnapshot.GameKingSquare[Black], 4);
  EXPECT_EQ(GameSnapshot.GameRights, RightBlackShort);
  EXPECT_EQ(GameSnapshot.GameSideToMove, Black);
}

}  // namespace
