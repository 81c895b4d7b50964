// Static evaluation: every term from white's point of view into one running value that wraps in 16 bits,
// turned to the side to move at the end. Terms of one colour are written once as templates on the colour.
#include "eval/Evaluate.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "eval/SideTables.h"
#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor {
namespace {

// clang-format off
enum : int {
  A8, B8, C8, D8, E8, F8, G8, H8,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A1, B1, C1, D1, E1, F1, G1, H1,
};
// clang-format on

constexpr Bitboard Bits(std::initializer_list<int> squares) {
  Bitboard b = 0;
  for (int s : squares) b |= SquareBit(s);
  return b;
}

// The same squares seen from the other side of the board (rank 8 <-> rank 1, files kept).
constexpr Bitboard FlipRanks(Bitboard b) {
  Bitboard flipped = 0;
  for (int s = 0; s < 64; ++s) {
    if (b & SquareBit(s)) flipped |= SquareBit(s ^ 56);
  }
  return flipped;
}

constexpr Bitboard LightSquares = [] {
  Bitboard b = 0;
  for (int s = 0; s < 64; ++s) {
    if ((RowOf(s) + FileOf(s)) % 2 == 0) b |= SquareBit(s);
  }
  return b;
}();
static_assert(LightSquares == 0xAA55AA55AA55AA55);

// The larger of the row and the file difference.
constexpr auto Distance = [] {
  std::array<std::array<uint8_t, 64>, 64> table{};
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b) {
      const int rows = RowOf(a) > RowOf(b) ? RowOf(a) - RowOf(b) : RowOf(b) - RowOf(a);
      const int files = FileOf(a) > FileOf(b) ? FileOf(a) - FileOf(b) : FileOf(b) - FileOf(a);
      table[a][b] = static_cast<uint8_t>(std::max(rows, files));
    }
  }
  return table;
}();

// Attacker weight by distance to the enemy king.
constexpr uint8_t KnightWeight[8] = {4, 5, 5, 2, 1, 0, 0, 0};
constexpr uint8_t BishopWeight[8] = {5, 5, 4, 2, 1, 0, 0, 0};
constexpr uint8_t RookWeight[8] = {6, 5, 4, 2, 1, 0, 0, 0};
constexpr uint8_t QueenWeight[8] = {9, 9, 8, 4, 2, 1, 0, 0};

// By the king's exposure counter, 0..15.
constexpr int16_t ExposureFactor[16] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};

// By the attacker sum. The dip at 48 is intended. Sums of 128 and more need pieces that no game
// reaches but setup text can place; the table covers the whole byte so they read the top value.
constexpr auto AttackScale = [] {
  constexpr int16_t rising[58] = {0,   1,   3,   8,   10,  15,  20,  25,  30,  35,  40,  45,  50,  55,  60,
                                  65,  70,  75,  80,  85,  90,  95,  100, 110, 115, 117, 120, 122, 125, 127,
                                  130, 132, 135, 137, 140, 142, 145, 147, 150, 152, 155, 157, 160, 162, 165,
                                  167, 170, 172, 165, 167, 170, 172, 175, 177, 190, 192, 195, 197};
  std::array<int16_t, 256> table{};
  table.fill(200);
  std::copy(std::begin(rising), std::end(rising), table.begin());
  return table;
}();

// The king's shelter: which own pawns count for a king in a corner, and which own rooks void it.
struct ShelterRule {
  Bitboard rooks;      // an own rook here voids the shelter
  Bitboard pawns;      // each own pawn here counts in full
  Bitboard secondRow;  // an own pawn here counts half, once
  int base;            // 6 on the king's wing, 3 on the queen's wing
};

constexpr auto Shelter = [] {
  std::array<std::array<ShelterRule, 64>, 2> table{};
  const ShelterRule kingWing{Bits({G1, H1}), Bits({F2, G2, H2}), Bits({G3, H3}), 6};
  const ShelterRule queenWing{Bits({A1, B1}), Bits({A2, B2, C2}), Bits({A3, B3}), 3};
  for (const auto& [squares, rule] : {std::pair{Bits({F1, G1, H1}), kingWing}, std::pair{Bits({A1, B1, C1}), queenWing}}) {
    const ShelterRule mirrored{FlipRanks(rule.rooks), FlipRanks(rule.pawns), FlipRanks(rule.secondRow), rule.base};
    for (int s = 0; s < 64; ++s) {
      if (squares & SquareBit(s)) {
        table[White][s] = rule;
        table[Black][s ^ 56] = mirrored;
      }
    }
  }
  return table;
}();

// Indexed by colour: the rank in front of the enemy's pawns, the "seventh".
constexpr Bitboard SeventhRank[2] = {Bits({A2, B2, C2, D2, E2, F2, G2, H2}), Bits({A7, B7, C7, D7, E7, F7, G7, H7})};
// By the number of rooks there (two or more count as two).
constexpr int SeventhBonus[3] = {0, 12, 24};
// For two or more rooks there, by the row of the enemy king counted from its back rank.
constexpr int CutOffKingBonus[8] = {36, 12, 0, 0, 0, 0, 0, 0};

// Bishops on a7/b8 (g8/h7) shut in by an enemy pawn on b6/c7 (f7/g6), and the mirror for black.
template <Colour Us>
constexpr Bitboard TrappedBishops(Bitboard bishops, Bitboard enemyPawns) {
  if constexpr (Us == White) {
    return (((bishops & Bits({A7, B8})) >> 9) | ((bishops & Bits({G8, H7})) >> 7)) & enemyPawns;
  } else {
    return (((bishops & Bits({A2, B1})) << 7) | ((bishops & Bits({G1, H2})) << 9)) & enemyPawns;
  }
}

// Indexed by colour: the squares where TrappedBishops finds bishops.
constexpr Bitboard TrapSquares[2] = {Bits({A2, B1, G1, H2}), Bits({A7, B8, G8, H7})};

template <Colour Us>
int ShelterTerm() {
  constexpr Colour Them = Opponent(Us);
  const ShelterRule& rule = Shelter[Us][KingSquare[Us]];
  // Away from the corners there is no rule (base 0); an own rook on the rule's squares voids it.
  if (rule.base == 0 || (PieceSet[RookOf(Us)] & rule.rooks)) return 0;
  const Bitboard pawns = PieceSet[PawnOf(Us)];
  const int unit = rule.base + 6 * (PieceSet[QueenOf(Them)] != 0);
  return unit * FewSquareCount(pawns & rule.pawns) + unit / 2 * ((pawns & rule.secondRow) != 0);
}

// The counter of a king on file f from which of the three files f-1, f, f+1 hold own and enemy pawns
// (bit 2 = f-1, bit 1 = f, bit 0 = f+1; a file off the board is skipped, whatever its bit says).
// The king's own file has no pawn on the king's square; the neighbour files leave out the square beside the
// king on its rank.
constexpr auto ExposureByFiles = [] {
  std::array<std::array<std::array<uint8_t, 8>, 8>, 8> table{};
  for (int file = 0; file < 8; ++file) {
    for (int own = 0; own < 8; ++own) {
      for (int enemy = 0; enemy < 8; ++enemy) {
        int counter = 2 * ((own & 2) == 0);
        counter += ((enemy & 2) == 0) * (1 + (counter != 0));
        for (const auto& [exists, bit] : {std::pair{file != 7, 1}, std::pair{file != 0, 4}}) {
          counter += (exists && (own & bit) == 0) * (2 + (counter >= 4));
          counter += (exists && (enemy & bit) == 0) * (1 + (counter >= 4));
        }
        table[file][own][enemy] = static_cast<uint8_t>(counter);
      }
    }
  }
  return table;
}();

// The squares beside each square on its rank.
constexpr auto BesideOnRank = [] {
  std::array<Bitboard, 64> table{};
  for (int s = 0; s < 64; ++s) {
    if (FileOf(s) != 0) table[s] |= SquareBit(s - 1);
    if (FileOf(s) != 7) table[s] |= SquareBit(s + 1);
  }
  return table;
}();

// The files that hold a square of b: file f is bit 7 - f.
inline unsigned FilesOf(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return static_cast<unsigned>(b & 0xFF);
}

// Files f-1, f, f+1 of a FilesOf value as the three bits ExposureByFiles reads; one more bit up keeps the
// window inside the value for file a.
inline int FilesAround(unsigned files, int file) { return static_cast<int>((files << 1) >> (7 - file)) & 7; }

// How open the king's file and its neighbours are, 0..15; the enemy queen adds one. pawnFiles holds
// FilesOf of each colour's pawns, indexed by colour; a pawn beside the king asks for its own count.
template <Colour Us>
int ExposureCounter(const unsigned (&pawnFiles)[2]) {
  constexpr Colour Them = Opponent(Us);
  const int k = KingSquare[Us];
  const int file = FileOf(k);
  const Bitboard beside = BesideOnRank[k];
  unsigned own = pawnFiles[Us];
  unsigned enemy = pawnFiles[Them];
  if ((PieceSet[WhitePawn] | PieceSet[BlackPawn]) & beside) {
    own = FilesOf(PieceSet[PawnOf(Us)] & ~beside);
    enemy = FilesOf(PieceSet[PawnOf(Them)] & ~beside);
  }
  return ExposureByFiles[file][FilesAround(own, file)][FilesAround(enemy, file)] + (PieceSet[QueenOf(Them)] != 0);
}

struct PieceScore {
  int score;        // material, square values and piece terms, from Us's point of view
  unsigned attack;  // attacker weight near the enemy king; a byte
  int minors;       // knights and bishops, counted by the loops instead of bit counts
  int majors;       // rooks and queens
};

template <Colour Us>
PieceScore PieceTerms(int materialIndex, int pawnCount) {
  constexpr Colour Them = Opponent(Us);
  const int enemyKing = KingSquare[Them];
  const auto& distance = Distance[enemyKing];
  const Bitboard ownPawns = PieceSet[PawnOf(Us)];
  const Bitboard enemyPawns = PieceSet[PawnOf(Them)];
  int score = 0;
  unsigned attack = 0;
  int minors = 0;
  int majors = 0;

  const int16_t* knightTable = KnightTableByMaterial[materialIndex];
  for (Bitboard b = PieceSet[KnightOf(Us)]; b; b &= b - 1) {
    const int s = SquareOfLowestBit(b);
    score += KnightCentipawns + pawnCount + knightTable[Relative<Us>(s)];
    attack += KnightWeight[distance[s]];
    ++minors;
  }

  const Bitboard bishops = PieceSet[BishopOf(Us)];
  const int16_t* bishopTable = BishopTableByMaterial[materialIndex];
  for (Bitboard b = bishops; b; b &= b - 1) {
    const int s = SquareOfLowestBit(b);
    score += BishopCentipawns - pawnCount + bishopTable[Relative<Us>(s)];
    attack += BishopWeight[distance[s]];
    ++minors;
  }
  // Both terms are tested only where they can apply: most bishops stand elsewhere, or alone.
  if (bishops & TrapSquares[Us]) score -= 220 * (TrappedBishops<Us>(bishops, enemyPawns) != 0);
  if (bishops & (bishops - 1)) score += 32 * ((bishops & LightSquares) != 0 && (bishops & ~LightSquares) != 0);

  const Bitboard rooks = PieceSet[RookOf(Us)];
  const int16_t* rookTable = RookTableByMaterial[materialIndex];
  for (Bitboard b = rooks; b; b &= b - 1) {
    const int s = SquareOfLowestBit(b);
    score += RookCentipawns + rookTable[Relative<Us>(s)];
    attack += RookWeight[distance[s]];
    ++majors;
    const Bitboard ownOnFile = FileOthers[s] & ownPawns;
    if (ownOnFile) {
      // Behind the own pawn nearest rank 1, when that pawn is passed.
      const int p = SquareOfLowestBit(ownOnFile);
      score += 20 * ((FrontSpan[Us][p] & enemyPawns) == 0 && Relative<Us>(s) > Relative<Us>(p));
    } else {
      score += 8 + 12 * ((FileOthers[s] & enemyPawns) == 0);
    }
  }
  if (const Bitboard onSeventhRank = rooks & SeventhRank[Us]) {
    const int onSeventh = SquareCount(onSeventhRank);
    score += SeventhBonus[std::min(onSeventh, 2)] + (onSeventh >= 2) * CutOffKingBonus[RowOf(Relative<Us>(enemyKing))];
  }

  const int16_t* queenTable = QueenTableByMaterial[materialIndex];
  for (Bitboard b = PieceSet[QueenOf(Us)]; b; b &= b - 1) {
    const int s = SquareOfLowestBit(b);
    score += QueenCentipawns + queenTable[Relative<Us>(s)];
    attack += QueenWeight[distance[s]];
    ++majors;
  }
  return {score, attack & 0xFF, minors, majors};
}

// Minor pieces against major pieces, white's point of view; minors and majors are white's count less black's.
int MaterialBalance(int minors, int majors) {
  if (PieceMaterial[White] < 5 && PieceMaterial[Black] < 5) return 0;
  const bool whiteQueen = PieceSet[WhiteQueen] != 0;
  const bool blackQueen = PieceSet[BlackQueen] != 0;
  const bool queensMatched = whiteQueen == blackQueen;
  if (minors != 0) {
    switch (majors) {
      case -2: return minors > 2 ? 130 : 0;
      case -1: return minors > 1 ? 100 : minors == 1 ? -60 : 0;
      case 0: return queensMatched ? (minors > 0 ? 100 : -100) : 0;
      case 1: return minors < -1 ? -100 : minors == -1 ? 60 : 0;
      case 2: return minors < -2 ? -130 : 0;
      default: return 0;
    }
  }
  if (majors == 0) return 60 * (whiteQueen && !blackQueen) - 60 * (blackQueen && !whiteQueen);
  return queensMatched ? (majors > 0 ? 100 : -100) : 0;
}

constexpr int SideSign[2] = {-1, 1};

}  // namespace

int16_t Evaluate() {
  const int pawnCount = PawnCount[White] + PawnCount[Black];
  if (TotalMaterial < 4 && pawnCount == 0) return 0;

  const int materialIndex = MaterialIndex(TotalMaterial);
  const int16_t* kingTable = KingTableByMaterial[materialIndex];
  int d = kingTable[KingSquare[White]] - kingTable[KingSquare[Black]];

  int exposureWhite = 0;
  int exposureBlack = 0;
  if (TotalMaterial >= 36) {
    d += ShelterTerm<White>() - ShelterTerm<Black>();
    const unsigned pawnFiles[2] = {FilesOf(PieceSet[BlackPawn]), FilesOf(PieceSet[WhitePawn])};
    exposureWhite = ExposureCounter<White>(pawnFiles);
    exposureBlack = ExposureCounter<Black>(pawnFiles);
  }

  if (pawnCount > 0) d += EvaluatePawns();

  const PieceScore white = PieceTerms<White>(materialIndex, pawnCount);
  const PieceScore black = PieceTerms<Black>(materialIndex, pawnCount);
  d += white.score - black.score + MaterialBalance(white.minors - black.minors, white.majors - black.majors);

  // Products wrap in 16 bits like the running value itself.
  if (PieceMaterial[Black] > 13) d -= ExposureFactor[exposureWhite] * AttackScale[black.attack];
  if (PieceMaterial[White] > 13) d += ExposureFactor[exposureBlack] * AttackScale[white.attack];

  return static_cast<int16_t>(SideSign[SideToMove] * d);
}

}  // namespace zelkor
