// A deliberately naive evaluator, written square by square from the evaluation's rules and sharing no code
// with the engine: it produces tests/data/eval.tsv, which the engine's Evaluate and EvaluatePawns must match.
// Reads lines whose first tab-separated field is a position (placement, side, castling, en passant) and
// writes "position<TAB>Evaluate<TAB>EvaluatePawns" for each.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Square 0 is a8, 63 is h1; row 0 is rank 8.
int Row(int s) { return s / 8; }
int File(int s) { return s % 8; }
// King distance: the larger of the row and file gaps, so a8 (0) to h1 (63) is 7.
int Distance(int a, int b) { return std::max(std::abs(Row(a) - Row(b)), std::abs(File(a) - File(b))); }

// Square tables as seen from white, rank 8 first: kings 0-3, pawns 4-7, knights 8-9, bishops 10-11,
// rooks 12-13, queens 14-15.
// clang-format off
const int SquareTable[16][64] = {
    // King 0
    {4, 12, -4, -6, -6, -4, 12, 4,
     -9, -14, -24, -29, -29, -24, -14, -9,
     -19, -28, -39, -30, -30, -39, -28, -19,
     -25, -39, -40, -55, -55, -40, -39, -25,
     -25, -39, -40, -55, -55, -40, -39, -25,
     -19, -28, -39, -30, -30, -39, -28, -19,
     -9, -14, -24, -29, -29, -24, -14, -9,
     4, 12, -2, -6, -6, -2, 12, 4,},
    // King 1
    {0, 6, -2, -3, -3, -2, 6, 0,
     -3, -5, -10, -15, -15, -10, -5, -3,
     -7, -14, -14, -18, -18, -14, -14, -7,
     -8, -19, -28, -35, -35, -28, -19, -8,
     -8, -19, -28, -35, -35, -28, -19, -8,
     -7, -14, -12, -18, -18, -12, -14, -7,
     -3, -5, -14, -19, -19, -14, -5, -3,
     0, 6, -2, -3, -3, -2, 6, 0,},
    // King 2
    {-8, -6, -4, -2, -2, -4, -6, -8,
     -6, -4, -2, 0, 0, -2, -4, -6,
     -4, -2, 0, 2, 2, 0, -2, -4,
     -2, 0, 2, 4, 4, 2, 0, -2,
     -2, 0, 2, 4, 4, 2, 0, -2,
     -4, -2, 0, 2, 2, 0, -2, -4,
     -6, -4, -2, 0, 0, -2, -4, -6,
     -8, -6, -4, -2, -2, -4, -6, -8,},
    // King 3
    {-26, -19, -12, -9, -9, -12, -19, -26,
     -19, -15, -6, 0, 0, -6, -15, -19,
     -15, -6, 0, 4, 4, 0, -6, -15,
     -12, 0, 4, 9, 9, 4, 0, -12,
     -12, 0, 4, 9, 9, 4, 0, -12,
     -15, -6, 0, 4, 4, 0, -6, -15,
     -19, -15, -6, 0, 0, -6, -15, -19,
     -26, -19, -12, -9, -9, -12, -19, -26,},
    // Pawn 0
    {99, 99, 99, 99, 99, 99, 99, 99,
     18, 31, 33, 40, 40, 33, 31, 18,
     4, 5, 18, 26, 26, 18, 5, 4,
     1, 1, 4, 16, 16, 4, 1, 1,
     0, 0, 3, 12, 12, 3, 0, 0,
     0, -1, 1, 2, 2, -1, -1, 0,
     0, 0, 0, -9, -9, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0,},
    // Pawn 1
    {199, 199, 199, 199, 199, 199, 199, 199,
     29, 44, 48, 53, 53, 48, 44, 29,
     9, 10, 14, 20, 20, 14, 10, 9,
     3, 6, 10, 16, 16, 10, 6, 3,
     1, 4, 6, 14, 14, 6, 4, 1,
     0, 1, 0, 4, 4, 0, 1, 0,
     0, 0, 0, -9, -9, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0,},
    // Pawn 2
    {299, 299, 299, 299, 299, 299, 299, 299,
     52, 64, 67, 75, 75, 67, 64, 52,
     30, 32, 35, 45, 45, 35, 32, 30,
     15, 16, 22, 28, 28, 22, 16, 15,
     6, 8, 17, 20, 20, 17, 8, 6,
     2, 3, 1, 4, 4, 1, 3, 2,
     0, 0, 0, -9, -9, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0,},
    // Pawn 3
    {499, 499, 499, 499, 499, 499, 499, 499,
     72, 90, 99, 104, 104, 99, 90, 72,
     45, 54, 60, 65, 65, 60, 54, 45,
     18, 24, 28, 30, 28, 24, 30, 18,
     9, 12, 14, 18, 18, 14, 12, 9,
     1, 3, 1, 4, 4, 1, 3, 1,
     0, 0, 0, -9, -9, 0, 0, 0,
     0, 0, 0, 0, 0, 0, 0, 0,},
    // Knight 0
    {-20, -18, -6, -4, -4, -6, -18, -20,
     -15, -5, 0, 1, 1, 0, -5, -15,
     -9, 4, 10, 9, 9, 10, 4, -9,
     -6, 5, 12, 17, 17, 12, 5, -6,
     -6, 5, 12, 17, 17, 12, 5, -6,
     -9, 4, 10, 9, 9, 10, 4, -9,
     -15, -6, -1, 2, 2, -1, -6, -15,
     -20, -18, -12, -10, -10, -12, -18, -20,},
    // Knight 1
    {-19, -14, -6, -4, -4, -6, -14, -19,
     -14, -5, 0, 1, 1, 0, -5, -14,
     -9, 4, 8, 9, 9, 8, 4, -9,
     -6, 5, 9, 15, 15, 9, 5, -6,
     -6, 5, 9, 15, 15, 9, 5, -6,
     -9, 4, 8, 9, 9, 8, 4, -9,
     -14, -6, -1, 2, 2, -1, -6, -14,
     -19, -14, -8, -6, -6, -8, -14, -19,},
    // Bishop 0
    {-15, -12, -14, -9, -9, -14, -12, -27,
     6, 2, 2, 2, 2, 6, -12, -5,
     4, 5, 8, 8, 5, 4, -5, 0,
     6, 9, 13, 13, 9, 6, 0, 0,
     6, 9, 13, 13, 9, 6, 0, -5,
     4, 5, 8, 8, 5, 4, -5, -12,
     6, 2, 2, 2, 2, 6, -12, -15,
     -12, -14, -9, -9, -14, -12, -15, 0,},
    // Bishop 1
    {-15, -10, -9, -5, -5, -9, -10, -15,
     -10, 4, 2, 2, 2, 2, 4, -10,
     -1, 4, 8, 8, 8, 7, 4, -1,
     1, 7, 10, 13, 13, 10, 7, 1,
     1, 7, 10, 13, 13, 10, 7, 1,
     -1, 4, 8, 8, 8, 8, 4, -1,
     -10, 4, 2, 2, 2, 2, 4, -10,
     -15, -10, -9, -5, -5, -9, -10, -15,},
    // Rook 0
    {2, 4, 5, 6, 6, 5, 4, 2,
     7, 9, 11, 12, 12, 11, 9, 7,
     -1, 0, 4, 5, 5, 4, 0, -1,
     -3, -2, 3, 4, 4, 3, -2, -3,
     -4, -3, 2, 3, 3, 2, -3, -4,
     -4, -3, 2, 3, 3, 2, -3, -4,
     -6, -2, 2, 3, 3, 2, -2, -6,
     -10, -9, 0, 1, 1, 0, -9, -10,},
    // Rook 1
    {2, 4, 5, 6, 6, 5, 4, 2,
     7, 9, 11, 12, 12, 11, 9, 7,
     -1, 0, 4, 5, 5, 4, 0, -1,
     -3, -2, 3, 4, 4, 3, -2, -3,
     -4, -3, 2, 3, 3, 2, -3, -4,
     -4, -3, 2, 3, 3, 2, -3, -4,
     -6, -2, 2, 3, 3, 2, -2, -6,
     -8, -6, 0, 1, 1, 0, -6, -8,},
    // Queen 0
    {-1, 0, 1, 2, 2, 1, 0, -1,
     2, 4, 3, 3, 3, 3, 4, 2,
     1, 2, 2, 2, 2, 2, 2, 1,
     0, 1, 1, 1, 1, 1, 1, 0,
     0, 1, 1, 1, 1, 1, 1, 0,
     -1, 2, 1, 1, 1, 1, 2, -1,
     -2, -2, 0, 3, 3, 0, -2, -2,
     -4, -3, 0, 9, 9, 0, -3, -4,},
    // Queen 1
    {-1, 2, 3, 4, 4, 3, 2, -1,
     6, 7, 8, 9, 9, 8, 7, 6,
     3, 4, 5, 6, 6, 5, 4, 3,
     1, 2, 4, 7, 7, 4, 2, 1,
     0, 1, 3, 5, 5, 3, 1, 0,
     -1, 0, 1, 3, 3, 1, 0, -1,
     -2, -2, 0, 0, 0, 0, -2, -2,
     -4, -3, 0, 1, 1, 0, -3, -4,},
};
// clang-format on
enum { King0 = 0, Pawn0 = 4, Knight0 = 8, Bishop0 = 10, Rook0 = 12, Queen0 = 14 };

// Attack weight of a piece by its king distance to the enemy king; most reach 0 by distance 5, and
// the queen's by distance 6.
const int KnightWeight[8] = {4, 5, 5, 2, 1, 0, 0, 0};
const int BishopWeight[8] = {5, 5, 4, 2, 1, 0, 0, 0};
const int RookWeight[8] = {6, 5, 4, 2, 1, 0, 0, 0};
const int QueenWeight[8] = {9, 9, 8, 4, 2, 1, 0, 0};
// Multiplier for a king's exposure count. The count is at most 14 plus 1 for an enemy queen, so 16
// entries cover every case.
const int ExposureFactor[16] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
const int AttackScale[58] = {0,   1,   3,   8,   10,  15,  20,  25,  30,  35,  40,  45,  50,  55,  60,
                             65,  70,  75,  80,  85,  90,  95,  100, 110, 115, 117, 120, 122, 125, 127,
                             130, 132, 135, 137, 140, 142, 145, 147, 150, 152, 155, 157, 160, 162, 165,
                             167, 170, 172, 165, 167, 170, 172, 175, 177, 190, 192, 195, 197};
// Sums of 58 or more all give 200.
int Scale(int sum) { return sum < 58 ? AttackScale[sum] : 200; }

// Each square holds a FEN letter or '.', with square 0 as a8.
struct Board {
  char at[64];  // FEN letters, '.' for empty
  bool whiteToMove;
  // Squares off the board never match, so callers may probe s - 9 or s + 7 near the edges.
  bool Is(int s, char piece) const { return s >= 0 && s < 64 && at[s] == piece; }
  int Count(char piece) const { return static_cast<int>(std::count(at, at + 64, piece)); }
  // Returns 64 when the piece is missing.
  int Find(char piece) const { return static_cast<int>(std::find(at, at + 64, piece) - at); }
  // A piece on file f (0-7) in rows [fromRow, toRow], leaving out square `except`.
  bool OnFile(char piece, int f, int fromRow, int toRow, int except = -1) const {
    // Files off the board hold nothing. Rows are clamped to 0-7, so a range such as 0 to -1 is
    // empty.
    if (f < 0 || f > 7) return false;
    for (int r = std::max(fromRow, 0); r <= std::min(toRow, 7); ++r)
      if (r * 8 + f != except && at[r * 8 + f] == piece) return true;
    return false;
  }
};

// Reads only the placement and the side letter. Any other field is ignored.
bool ParseBoard(const std::string& text, Board& board) {
  std::fill(board.at, board.at + 64, '.');
  size_t i = 0;
  int s = 0;
  for (; i < text.size() && text[i] != ' '; ++i) {
    const char c = text[i];
    if (c == '/') continue;
    if (c >= '1' && c <= '8') {
      s += c - '0';
    } else {
      // A piece placed after the board is already full fails the parse.
      if (s > 63) return false;
      board.at[s++] = c;
    }
  }
  // Slashes are skipped, so only the total must come to exactly 64. A digit that runs past the end
  // also fails here, as does a text with no side letter after the space.
  if (s != 64 || i + 1 >= text.size()) return false;
  // Any side letter other than 'w' means black.
  board.whiteToMove = text[i + 1] == 'w';
  return true;
}

int TotalMaterial(const Board& b) {
  int total = 0;
  for (char c : b.at) {
    switch (c) {
      case 'P':
      case 'p':
        total += 1;
        break;
      case 'N':
      case 'n':
      case 'B':
      case 'b':
        total += 3;
        break;
      case 'R':
      case 'r':
        total += 5;
        break;
      case 'Q':
      case 'q':
        total += 9;
        break;
      default:
        break;
    }
  }
  // Pawns count 1, minors 3, rooks 5 and queens 9, capped at 191; the start position gives 78.
  return std::min(total, 191);
}

// Piece material leaves out pawns and kings.
int PieceMaterial(const Board& b, bool white) {
  const char* letters = white ? "NBRQ" : "nbrq";
  return 3 * b.Count(letters[0]) + 3 * b.Count(letters[1]) + 5 * b.Count(letters[2]) + 9 * b.Count(letters[3]);
}

// Thresholds match the engine's table choice: kings at 71, 47 and 15, pawns at 71, 63 and 15,
// other pieces at 71.
int KingTable(int tm) { return tm >= 71 ? 0 : tm >= 47 ? 1 : tm >= 15 ? 2 : 3; }
int PawnTable(int tm) { return Pawn0 + (tm >= 71 ? 0 : tm >= 63 ? 1 : tm >= 15 ? 2 : 3); }
int PieceTable(int first, int tm) { return first + (tm >= 71 ? 0 : 1); }

int PawnScore(const Board& b) {
  const int table = PawnTable(TotalMaterial(b));
  int score = 0;
  for (int s = 0; s < 64; ++s) {
    const int r = Row(s), f = File(s);
    if (b.at[s] == 'P') {
      // Black uses square 63 - s, which mirrors both the rank and the file, so asymmetric rows are
      // mirrored across files too.
      score += 100 + SquareTable[table][s];
      bool passed = true;
      // Passed means no enemy pawn ahead on this file or an adjacent one; for white, "ahead" is
      // rows 0 to r - 1.
      for (int ff = f - 1; ff <= f + 1; ++ff)
        if (b.OnFile('p', ff, 0, r - 1)) passed = false;
      if (b.OnFile('P', f, 0, 7, s)) {
        score -= 8;
        // Of a doubled pair, only the front pawn can count as passed.
        if (passed && b.OnFile('P', f, 0, r - 1)) passed = false;
      }
      // The bonus grows toward promotion: a white pawn on e5 (row 3) gets 64, and one on the
      // seventh rank gets 96.
      if (passed) score += 16 * (7 - r);
      const bool isolated = !b.OnFile('P', f - 1, 0, 7) && !b.OnFile('P', f + 1, 0, 7);
      // An isolated pawn loses 18 when an enemy pawn faces it on its file, and 24 otherwise.
      if (isolated) score -= b.OnFile('p', f, 0, r - 1) ? 18 : 24;
      if (!isolated && !passed && s >= 16) {
        const int attackers = (f > 0 && b.Is(s - 9, 'p')) + (f < 7 && b.Is(s - 7, 'p'));
        if (attackers > 0) {
          const int defenders = (f > 0 && b.Is(s + 7, 'P')) + (f < 7 && b.Is(s + 9, 'P'));
          // Enemy pawns diagonally ahead attack; own pawns diagonally behind defend. One attacker
          // and no defender costs 16, one of each costs 8, and one attacker with two defenders
          // costs 0.
          score -= 8 * ((attackers == 2 ? 3 : 2) - defenders);
        }
      }
    } else if (b.at[s] == 'p') {
      score -= 100 + SquareTable[table][63 - s];
      bool passed = true;
      for (int ff = f - 1; ff <= f + 1; ++ff)
        if (b.OnFile('P', ff, r + 1, 7)) passed = false;
      if (b.OnFile('p', f, 0, 7, s)) {
        score += 8;
        if (passed && b.OnFile('p', f, r + 1, 7)) passed = false;
      }
      if (passed) score -= 16 * r;
      const bool isolated = !b.OnFile('p', f - 1, 0, 7) && !b.OnFile('p', f + 1, 0, 7);
      if (isolated) score += b.OnFile('P', f, r + 1, 7) ? 18 : 24;
      if (!isolated && !passed && s < 48) {
        const int attackers = (f > 0 && b.Is(s + 7, 'P')) + (f < 7 && b.Is(s + 9, 'P'));
        if (attackers > 0) {
          const int defenders = (f > 0 && b.Is(s - 9, 'p')) + (f < 7 && b.Is(s - 7, 'p'));
          score += 8 * ((attackers == 2 ? 3 : 2) - defenders);
        }
      }
    }
  }
  // The sum is cut to 16 bits, as in the engine.
  return static_cast<int16_t>(score);
}

// How open the files around a king are; own and enemy are the pawn letters of the king's side and the other.
int Exposure(const Board& b, int k, char own, char enemy) {
  const int f = File(k);
  int counter = 0;
  // Counts open files around the king. A missing own pawn on the king's file adds 2; a missing
  // enemy pawn adds 1, or 2 if the count is already above 0.
  if (!b.OnFile(own, f, 0, 7, k)) counter = 2;
  if (!b.OnFile(enemy, f, 0, 7, k)) counter += counter == 0 ? 1 : 2;
  for (int side : {1, -1}) {
    if (f + side < 0 || f + side > 7) continue;
    // The adjacent files weigh more once the count reaches 4. The worst case is 2+2, then 3+2 for
    // each side file, giving 14.
    if (!b.OnFile(own, f + side, 0, 7, k + side)) counter += counter >= 4 ? 3 : 2;
    if (!b.OnFile(enemy, f + side, 0, 7, k + side)) counter += counter >= 4 ? 2 : 1;
  }
  return counter;
}

bool OnBothSquareColours(const Board& b, char bishop) {
  bool light = false, dark = false;
  for (int s = 0; s < 64; ++s)
    if (b.at[s] == bishop) ((Row(s) + File(s)) % 2 == 0 ? light : dark) = true;
  return light && dark;
}

int Evaluate(const Board& b) {
  const int tm = TotalMaterial(b);
  const int pawns = b.Count('P') + b.Count('p');
  // Without pawns, less than a rook's worth in total scores as a draw; king and bishop against
  // king gives 3.
  if (tm < 4 && pawns == 0) return 0;
  const int wk = b.Find('K'), bk = b.Find('k');
  const bool whiteQueen = b.Count('Q') > 0, blackQueen = b.Count('q') > 0;
  // Start from the king tables' difference; the result is from white's view until the end.
  int d = SquareTable[KingTable(tm)][wk] - SquareTable[KingTable(tm)][bk];
  int ew = 0, eb = 0;
  // The shield and exposure terms apply only with 36 or more material; otherwise ew and eb stay 0,
  // giving factor 1.
  if (tm >= 36) {
    int o = blackQueen ? 6 : 0;
    // A king on f1, g1 or h1 with no rook on g1 or h1 scores each pawn on f2-h2 at o + 6, where o
    // is 6 when black has a queen. With a black queen and three pawns that is 36, and a pawn on g3
    // or h3 adds half.
    if ((wk == 61 || wk == 62 || wk == 63) && !b.Is(62, 'R') && !b.Is(63, 'R')) {
      for (int s : {53, 54, 55}) d += b.Is(s, 'P') ? o + 6 : 0;
      if (b.Is(46, 'P') || b.Is(47, 'P')) d += (o + 6) / 2;
    }
    if ((wk == 56 || wk == 57 || wk == 58) && !b.Is(56, 'R') && !b.Is(57, 'R')) {
      for (int s : {48, 49, 50}) d += b.Is(s, 'P') ? o + 3 : 0;
      if (b.Is(40, 'P') || b.Is(41, 'P')) d += (o + 3) / 2;
    }
    o = whiteQueen ? 6 : 0;
    if ((bk == 5 || bk == 6 || bk == 7) && !b.Is(6, 'r') && !b.Is(7, 'r')) {
      for (int s : {13, 14, 15}) d -= b.Is(s, 'p') ? o + 6 : 0;
      if (b.Is(22, 'p') || b.Is(23, 'p')) d -= (o + 6) / 2;
    }
    if ((bk == 0 || bk == 1 || bk == 2) && !b.Is(0, 'r') && !b.Is(1, 'r')) {
      for (int s : {8, 9, 10}) d -= b.Is(s, 'p') ? o + 3 : 0;
      if (b.Is(16, 'p') || b.Is(17, 'p')) d -= (o + 3) / 2;
    }
    ew = Exposure(b, wk, 'P', 'p') + (blackQueen ? 1 : 0);
    eb = Exposure(b, bk, 'p', 'P') + (whiteQueen ? 1 : 0);
  }
  // PawnScore is already from white's view.
  if (pawns > 0) d += PawnScore(b);

  int minors = 0, majors = 0, w = 0, bl = 0;
  for (int s = 0; s < 64; ++s) {
    switch (b.at[s]) {
      case 'N':
        // Knights gain a point per pawn on the board and bishops lose one. minors and majors count
        // white's pieces minus black's.
        d += 310 + pawns + SquareTable[PieceTable(Knight0, tm)][s];
        ++minors;
        // w sums white's attack weights near the black king, and bl sums black's near the white
        // king.
        w += KnightWeight[Distance(s, bk)];
        break;
      case 'n':
        d -= 310 + pawns + SquareTable[PieceTable(Knight0, tm)][63 - s];
        --minors;
        bl += KnightWeight[Distance(s, wk)];
        break;
      case 'B':
        d += 315 - pawns + SquareTable[PieceTable(Bishop0, tm)][s];
        ++minors;
        w += BishopWeight[Distance(s, bk)];
        break;
      case 'b':
        d -= 315 - pawns + SquareTable[PieceTable(Bishop0, tm)][63 - s];
        --minors;
        bl += BishopWeight[Distance(s, wk)];
        break;
      case 'Q':
        d += 950 + SquareTable[PieceTable(Queen0, tm)][s];
        ++majors;
        w += QueenWeight[Distance(s, bk)];
        break;
      case 'q':
        d -= 950 + SquareTable[PieceTable(Queen0, tm)][63 - s];
        --majors;
        bl += QueenWeight[Distance(s, wk)];
        break;
      case 'R':
      case 'r': {
        const bool white = b.at[s] == 'R';
        const char own = white ? 'P' : 'p', enemy = white ? 'p' : 'P';
        const int sign = white ? 1 : -1;
        d += sign * (500 + SquareTable[PieceTable(Rook0, tm)][white ? s : 63 - s]);
        majors += sign;
        (white ? w : bl) += RookWeight[Distance(s, white ? bk : wk)];
        // The file is searched from rank 1 upward, so for white this finds the rearmost own pawn.
        int pawn = -1;  // the own pawn on the file nearest rank 1
        for (int r = 7; r >= 0 && pawn < 0; --r)
          if (r * 8 + File(s) != s && b.at[r * 8 + File(s)] == own) pawn = r * 8 + File(s);
        if (pawn >= 0) {
          bool passed = true;
          for (int ff = File(pawn) - 1; ff <= File(pawn) + 1; ++ff)
            if (white ? b.OnFile(enemy, ff, 0, Row(pawn) - 1) : b.OnFile(enemy, ff, Row(pawn) + 1, 7))
              passed = false;
          // A rook behind its own passed pawn gets 20: behind means toward rank 1 for white (s >
          // pawn) and toward rank 8 for black.
          if (passed && (white ? s > pawn : s < pawn)) d += sign * 20;
        } else {
          // With no own pawn on its file, the rook gets 8 if an enemy pawn is on the file and 20
          // if the file is open.
          d += sign * (b.OnFile(enemy, File(s), 0, 7, s) ? 8 : 20);
        }
        break;
      }
      default:
        break;
    }
  }
  // The trapped bishops, the pairs and the rooks on the seventh, each once per side.
  if ((b.Is(8, 'B') && b.Is(17, 'p')) || (b.Is(1, 'B') && b.Is(10, 'p')) || (b.Is(6, 'B') && b.Is(13, 'p')) ||
      (b.Is(15, 'B') && b.Is(22, 'p')))
    d -= 220;
  if (OnBothSquareColours(b, 'B')) d += 32;
  if ((b.Is(48, 'b') && b.Is(41, 'P')) || (b.Is(57, 'b') && b.Is(50, 'P')) || (b.Is(62, 'b') && b.Is(53, 'P')) ||
      (b.Is(55, 'b') && b.Is(46, 'P')))
    d += 220;
  if (OnBothSquareColours(b, 'b')) d -= 32;
  // Rooks on the seventh rank (row 1) for white, and on the second (row 6) for black.
  int onSeventh = 0, onSecond = 0;
  for (int f = 0; f < 8; ++f) {
    onSeventh += b.at[8 + f] == 'R';
    onSecond += b.at[48 + f] == 'r';
  }
  if (onSeventh == 1) d += 12;
  // Two or more get 24, plus 36 if the enemy king is on its back rank or 12 if it is one rank in
  // front.
  if (onSeventh >= 2) d += 24 + (bk <= 7 ? 36 : bk <= 15 ? 12 : 0);
  if (onSecond == 1) d -= 12;
  if (onSecond >= 2) d -= 24 + (wk >= 56 ? 36 : wk >= 48 ? 12 : 0);

  // Material imbalance counts only when either side has at least a rook's worth of pieces.
  if (PieceMaterial(b, true) >= 5 || PieceMaterial(b, false) >= 5) {
    const bool matched = whiteQueen == blackQueen;
    if (minors != 0) {
      // Signed counts: majors -1 with minors 2 means white has two minors for a rook, worth +100.
      if (majors == -2 && minors > 2)
        d += 130;
      else if (majors == -1 && minors > 1)
        d += 100;
      else if (majors == -1 && minors == 1)
        d -= 60;
      else if (majors == 0 && matched)
        d += minors > 0 ? 100 : -100;
      else if (majors == 1 && minors < -1)
        d -= 100;
      else if (majors == 1 && minors == -1)
        d += 60;
      else if (majors == 2 && minors < -2)
        d -= 130;
    } else if (majors == 0) {
      // Equal counts but only one queen, for example queen against rook, are worth 60.
      if (whiteQueen && !blackQueen) d += 60;
      if (blackQueen && !whiteQueen) d -= 60;
    } else if (matched) {
      d += majors > 0 ? 100 : -100;
    }
  }
  // Applies only when the attacker has more than 13 in pieces, for example queen and rook. The low
  // byte of the weight sum is scaled: bl 10 gives 40, and ew 5 gives factor 2, so 80 is taken.
  if (PieceMaterial(b, false) > 13) d -= static_cast<int16_t>(ExposureFactor[ew] * Scale(bl & 0xFF));
  if (PieceMaterial(b, true) > 13) d += static_cast<int16_t>(ExposureFactor[eb] * Scale(w & 0xFF));
  const int16_t score = static_cast<int16_t>(d);
  // The score is for the side to move, so black to move negates it.
  return b.whiteToMove ? score : static_cast<int16_t>(-score);
}

}  // namespace

int main() {
  for (std::string line; std::getline(std::cin, line);) {
    // Only the first tab-separated field is read; other fields on the line are ignored.
    const std::string position = line.substr(0, line.find('\t'));
    Board board;
    if (!ParseBoard(position, board)) {
      std::cerr << "not a position: " << position << "\n";
      return 1;
    }
    // PawnScore is written from white's view even when black is to move, unlike the Evaluate
    // column.
    std::cout << position << '\t' << Evaluate(board) << '\t' << PawnScore(board) << '\n';
  }
  return 0;
}
