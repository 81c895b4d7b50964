/*
 * Builds the constant lookup tables once at start-up: leaper and pawn attacks, sliding attacks
 * indexed by the occupancy byte of one line, and masks derived from them. Files and diagonals are
 * read from rotated bitboards, in which each line's squares sit in consecutive bits. The Index
 * functions define those orders, Rotate converts an ordinary board into them, and BuildLine's bit
 * convention matches the shifts used by the lookups in Tables.h. InitTables runs the builders in
 * dependency order: the masks read the sliders' empty-occupancy entries, and the en-passant masks
 * read SquareMask.
 */
#include "position/Tables.h"

#include "position/TableInit.h"

namespace zelkor {

Bitboard SquareMask[64];
Bitboard SquareMaskByFile[64];
Bitboard SquareMaskDiagA1H8[64];
Bitboard SquareMaskDiagA8H1[64];

Bitboard KingAttacks[64];
Bitboard KnightAttacks[64];
Bitboard WhitePawnAttacks[64];
Bitboard BlackPawnAttacks[64];

Bitboard RankAttacks[64][256];
Bitboard FileAttacks[64][256];
Bitboard DiagA1H8Attacks[64][256];
Bitboard DiagA8H1Attacks[64][256];

uint8_t DiagA1H8Shift[64];
uint8_t DiagA1H8Mask[64];
uint8_t DiagA8H1Shift[64];
uint8_t DiagA8H1Mask[64];

Bitboard RookReach[64];
Bitboard BishopReach[64];
Bitboard QueenReach[64];

Bitboard FileOthers[64];
Bitboard AdjacentFiles[64];
Bitboard WhiteFrontSpan[64];
Bitboard BlackFrontSpan[64];
Bitboard WhiteFrontFile[64];
Bitboard BlackFrontFile[64];

Bitboard EnPassantByFile[64];
Bitboard EnPassantDiagA1H8[64];
Bitboard EnPassantDiagA8H1[64];

namespace {

constexpr int SquareAt(int row, int file) { return 8 * row + file; }
constexpr bool OnBoard(int row, int file) { return row >= 0 && row < 8 && file >= 0 && file < 8; }

// Diagonals are numbered 0..14; both orders store them one after another, shortest first.
constexpr int DiagonalLength(int d) { return d <= 7 ? d + 1 : 15 - d; }
// Offset of diagonal d's first square in the rotated order, which is the summed lengths of all
// lower-numbered diagonals. For d = 9 it is 64 - 6 * 7 / 2 = 43, and diagonals 9..14 fill indices
// 43..63.
constexpr int DiagonalStart(int d) { return d <= 7 ? d * (d + 1) / 2 : 64 - (15 - d) * (16 - d) / 2; }
// Lowest file on a diagonal: a1-h8 parallels (number row + file) and a8-h1 parallels (number 7 - file + row).
constexpr int LowestFileA1H8(int d) { return d <= 7 ? 0 : d - 7; }
constexpr int LowestFileA8H1(int e) { return e <= 7 ? 7 - e : 0; }

constexpr int NumberA1H8(int s) { return FileOf(s) + RowOf(s); }
constexpr int NumberA8H1(int s) { return 7 - FileOf(s) + RowOf(s); }

// File h takes indices 0..7 and file a 56..63, each ordered from rank 8 down, so each file is one
// byte and FileAttacksFrom shifts by 8 * file.
int IndexByFile(int s) { return 8 * (7 - FileOf(s)) + RowOf(s); }
// Index = start of the diagonal + distance from its lowest file; e4 (row 4, file 4, d = 8, lowest
// file 1) lands at 36 + 3 = 39.
int IndexA1H8(int s) {
  int d = NumberA1H8(s);
  return DiagonalStart(d) + FileOf(s) - LowestFileA1H8(d);
}
int IndexA8H1(int s) {
  int e = NumberA8H1(s);
  return DiagonalStart(e) + FileOf(s) - LowestFileA8H1(e);
}

template <int (*IndexOf)(int)>
Bitboard Rotate(Bitboard b) {
  Bitboard rotated = 0;
  for (int s = 0; s < 64; ++s) {
    if (b & SquareBit(s)) rotated |= SquareBit(IndexOf(s));
  }
  return rotated;
}

// Steps are (row, file) deltas; targets off the board are dropped, so edge squares get fewer
// attacks.
Bitboard LeaperAttacks(int s, const int (*steps)[2], int count) {
  Bitboard attacks = 0;
  for (int i = 0; i < count; ++i) {
    int row = RowOf(s) + steps[i][0], file = FileOf(s) + steps[i][1];
    if (OnBoard(row, file)) attacks |= SquareBit(SquareAt(row, file));
  }
  return attacks;
}

// Fills the table for every square of one line. squares[p] is the square at position p; in an occupancy
// value position p is bit length - 1 - p. The slider's own square counts as occupied whatever the index says.
void BuildLine(Bitboard (*table)[256], const int* squares, int length) {
  // Every occupancy k below 2^length is tabulated. Each ray grows outward from the slider and
  // stops after the first occupied square, so a blocker is included. Example, a rank with own = 3
  // (d-file) and k = 4: bit 2 is position 5, so the entry holds a, b, c, e and f.
  for (int own = 0; own < length; ++own) {
    Bitboard* entries = table[squares[own]];
    for (int k = 0; k < (1 << length); ++k) {
      auto occupied = [&](int p) { return (k >> (length - 1 - p)) & 1; };
      Bitboard reach = 0;
      for (int p = own + 1; p < length; ++p) {
        reach |= SquareBit(squares[p]);
        if (occupied(p)) break;
      }
      for (int p = own - 1; p >= 0; --p) {
        reach |= SquareBit(squares[p]);
        if (occupied(p)) break;
      }
      entries[k] = reach;
    }
    // The diagonal lookups mask with (1 << length) - 1, so these indices are never read for this
    // line; they are set to 0.
    for (int k = 1 << length; k < 256; ++k) entries[k] = 0;
  }
}

void BuildLeapers() {
  static constexpr int KingSteps[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  static constexpr int KnightSteps[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
  // Row 0 is rank 8, so white pawns attack toward lower rows.
  static constexpr int WhitePawnSteps[2][2] = {{-1, -1}, {-1, 1}};
  static constexpr int BlackPawnSteps[2][2] = {{1, -1}, {1, 1}};
  for (int s = 0; s < 64; ++s) {
    KingAttacks[s] = LeaperAttacks(s, KingSteps, 8);
    WhitePawnAttacks[s] = LeaperAttacks(s, WhitePawnSteps, 2);
    BlackPawnAttacks[s] = LeaperAttacks(s, BlackPawnSteps, 2);
    KnightAttacks[s] = LeaperAttacks(s, KnightSteps, 8);
  }
}

void BuildSliders() {
  int squares[8];
  for (int row = 0; row < 8; ++row) {
    for (int file = 0; file < 8; ++file) squares[file] = SquareAt(row, file);
    BuildLine(RankAttacks, squares, 8);
  }
  for (int file = 0; file < 8; ++file) {
    for (int row = 0; row < 8; ++row) squares[row] = SquareAt(row, file);
    BuildLine(FileAttacks, squares, 8);
  }
  for (int d = 0; d < 15; ++d) {
    int length = DiagonalLength(d), low = LowestFileA1H8(d);
    // Position p has file low + p and row d - file, walking the diagonal from its lowest file.
    for (int p = 0; p < length; ++p) squares[p] = SquareAt(d - (low + p), low + p);
    BuildLine(DiagA1H8Attacks, squares, length);
    for (int p = 0; p < length; ++p) {
      // Position p sits at bit 63 - (start + p); shifting by 64 - start - length leaves it at bit
      // length - 1 - p, the bit BuildLine reads.
      DiagA1H8Shift[squares[p]] = static_cast<uint8_t>(64 - DiagonalStart(d) - length);
      DiagA1H8Mask[squares[p]] = static_cast<uint8_t>((1 << length) - 1);
    }
  }
  for (int e = 0; e < 15; ++e) {
    int length = DiagonalLength(e), low = LowestFileA8H1(e);
    for (int p = 0; p < length; ++p) squares[p] = SquareAt(e - 7 + low + p, low + p);
    BuildLine(DiagA8H1Attacks, squares, length);
    for (int p = 0; p < length; ++p) {
      DiagA8H1Shift[squares[p]] = static_cast<uint8_t>(64 - DiagonalStart(e) - length);
      DiagA8H1Mask[squares[p]] = static_cast<uint8_t>((1 << length) - 1);
    }
  }
}

Bitboard FileSet(int file) {
  Bitboard set = 0;
  for (int row = 0; row < 8; ++row) set |= SquareBit(SquareAt(row, file));
  return set;
}

// Squares of files file - 1 .. file + 1 (clipped) on rows first .. last.
Bitboard Block(int firstFile, int lastFile, int firstRow, int lastRow) {
  Bitboard set = 0;
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int file = firstFile; file <= lastFile; ++file) {
      if (OnBoard(row, file)) set |= SquareBit(SquareAt(row, file));
    }
  }
  return set;
}

void BuildMasks() {
  for (int s = 0; s < 64; ++s) {
    SquareMask[s] = SquareBit(s);
    SquareMaskByFile[s] = RotateByFile(SquareMask[s]);
    SquareMaskDiagA1H8[s] = RotateDiagA1H8(SquareMask[s]);
    SquareMaskDiagA8H1[s] = RotateDiagA8H1(SquareMask[s]);
    int row = RowOf(s), file = FileOf(s);
    FileOthers[s] = FileSet(file) & ~SquareMask[s];
    AdjacentFiles[s] = (file > 0 ? FileSet(file - 1) : 0) | (file < 7 ? FileSet(file + 1) : 0);
    // Rows 0..row - 1 lie ahead of a white pawn; on row 0 the range and the mask are empty.
    WhiteFrontSpan[s] = Block(file - 1, file + 1, 0, row - 1);
    BlackFrontSpan[s] = Block(file - 1, file + 1, row + 1, 7);
    WhiteFrontFile[s] = Block(file, file, 0, row - 1);
    BlackFrontFile[s] = Block(file, file, row + 1, 7);
    // Entry 0 is the empty line, so these are full rook, bishop and queen lines from s, which
    // needs BuildSliders to have run.
    RookReach[s] = RankAttacks[s][0] | FileAttacks[s][0];
    BishopReach[s] = DiagA1H8Attacks[s][0] | DiagA8H1Attacks[s][0];
    QueenReach[s] = RookReach[s] | BishopReach[s];
  }
}

void BuildEnPassantMasks() {
  // Only en-passant target squares get masks; every other square stays 0.
  for (int s = 0; s < 64; ++s) EnPassantByFile[s] = EnPassantDiagA1H8[s] = EnPassantDiagA8H1[s] = 0;
  auto build = [](int target, int captured) {
    // Holds both squares in each rotated order, so a single XOR toggles the target and the
    // captured pawn together.
    Bitboard both = SquareMask[target] | SquareMask[captured];
    EnPassantByFile[target] = RotateByFile(both);
    EnPassantDiagA1H8[target] = RotateDiagA1H8(both);
    EnPassantDiagA8H1[target] = RotateDiagA8H1(both);
  };
  // Rank-6 targets pair with the pawn on rank 5 one row below; rank-3 targets pair with the pawn
  // on rank 4.
  for (int target = 16; target < 24; ++target) build(target, target + 8);
  for (int target = 40; target < 48; ++target) build(target, target - 8);
}

}  // namespace

Bitboard RotateByFile(Bitboard b) { return Rotate<IndexByFile>(b); }
Bitboard RotateDiagA1H8(Bitboard b) { return Rotate<IndexA1H8>(b); }
Bitboard RotateDiagA8H1(Bitboard b) { return Rotate<IndexA8H1>(b); }

void InitTables() {
  BuildLeapers();
  BuildSliders();
  BuildMasks();
  BuildEnPassantMasks();
  InitMaterialSelectors();
  InitZobristTable();
}

}  // namespace zelkor
