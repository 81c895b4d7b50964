/*
 * Sets up the working position from FEN-style text, optionally reading an EPD am or bm operation.
 * SetupBoard resets everything, then reads placement, side to move, castling, en passant and the
 * operation in that order, with each reader advancing the same text pointer. It then checks the
 * counts gathered during placement, derives the colour, occupancy and rotated sets, and refuses
 * positions where a king could be taken or the kings touch. Only then does it add en passant to
 * the keys, store the first history key and refresh the game snapshot. PrintBoard writes any
 * 64-square board to standard output.
 */
#include "position/Setup.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "position/Attacks.h"
#include "position/Tables.h"

namespace zelkor {

namespace {

// Squares 0-7 and 56-63, the eighth and first rows, where no pawn may stand.
constexpr Bitboard FirstAndLastRows = 0xFF000000000000FFull;
constexpr int MostPiecesOfAColour = 16;
constexpr int MostPawnsOfAColour = 8;
// TotalMaterial is a byte: refuse positions whose pawns could all promote to queens past it.
constexpr int MostMaterial = 255;

// Clears the position, the game snapshot and the whole key history, leaving white to move and
// HistoryTop on entry 0.
void ResetPosition() {
  SideToMove = White;
  std::fill(std::begin(Board), std::end(Board), Empty);
  std::fill(std::begin(PieceSet), std::end(PieceSet), 0);
  ColourSet[Black] = ColourSet[White] = 0;
  Occupied = OccupiedByFile = OccupiedDiagA1H8 = OccupiedDiagA8H1 = 0;
  PositionKey = 0;
  PawnKey = 0;
  KingSquare[Black] = KingSquare[White] = NoKing;
  CastlingRights = 0;
  EnPassantSquare = 0;
  TotalMaterial = 0;
  PieceMaterial[Black] = PieceMaterial[White] = 0;
  PawnCount[Black] = PawnCount[White] = 0;
  GameSnapshot = GameSnapshotRecord{};
  GameSnapshot.GameSideToMove = White;
  std::fill(std::begin(HistoryStack), std::end(HistoryStack), HistoryEntry{});
  HistoryTop = HistoryStack;
}

void SkipSpaces(const char*& p) {
  while (*p == ' ') ++p;
}

// Counts gathered while reading the placement, checked before the position is accepted.
struct PlacementCounts {
  int kings[2] = {};
  int pieces[2] = {};
  int pawns[2] = {};
  int material = 0;
  int pieceMaterial[2] = {};
};

// Kings record only their square and a count; they have no PieceSet and add no material. Other
// pieces enter their set and the material count, and pawns also enter the pawn key's low 32 bits.
void PlacePiece(PieceCode code, int s, PlacementCounts& counts) {
  Colour colour = ColourOf(code);
  Board[s] = code;
  PositionKey ^= ZobristTable[code][s];
  ++counts.pieces[colour];
  if (code == KingOf(colour)) {
    KingSquare[colour] = static_cast<Square>(s);
    ++counts.kings[colour];
    return;
  }
  PieceSet[code] |= SquareMask[s];
  counts.material += PieceValue[code];
  if (IsPawn(code)) {
    PawnKey ^= static_cast<uint32_t>(ZobristTable[code][s]);
    ++counts.pawns[colour];
  } else {
    counts.pieceMaterial[colour] += PieceValue[code];
  }
}

// Digits skip that many squares and '/' is passed over, so the square counter alone decides where
// each piece goes. Letters are looked up from index 1, and a letter's index is its piece code.
bool ReadPlacement(const char*& p, PlacementCounts& counts) {
  int s = 0;
  while (s < 64) {
    char c = *p;
    // Text that ends before 64 squares are covered fails the setup.
    if (c == '\0') return false;
    ++p;
    if (c >= '1' && c <= '8') {
      s += c - '0';
    } else if (c != '/') {
      const char* letter = std::strchr(PieceLetters + 1, c);
      if (letter == nullptr) return false;
      PlacePiece(static_cast<PieceCode>(letter - PieceLetters), s++, counts);
    }
  }
  return true;
}

// Each side needs exactly one king, at most 16 men and 8 pawns, and no pawn may stand on the first
// or last row. Material plus 8 per pawn must fit a byte: with 16 pawns, 128 is added, leaving 127
// for the counted material.
bool Playable(const PlacementCounts& counts) {
  for (Colour colour : {Black, White}) {
    if (counts.kings[colour] != 1 || counts.pieces[colour] > MostPiecesOfAColour ||
        counts.pawns[colour] > MostPawnsOfAColour)
      return false;
  }
  if ((PieceSet[WhitePawn] | PieceSet[BlackPawn]) & FirstAndLastRows) return false;
  return counts.material + 8 * (counts.pawns[Black] + counts.pawns[White]) <= MostMaterial;
}

// Reads up to four characters and stops at the first that is not K, Q, k or q, consuming it. For
// "KQ -" the space after Q is eaten; four letters leave the pointer on the following space.
void ReadCastling(const char*& p) {
  for (int i = 0; i < 4 && *p != '\0'; ++i) {
    char c = *p++;
    if (c == 'K') CastlingRights |= RightWhiteShort;
    else if (c == 'Q') CastlingRights |= RightWhiteLong;
    else if (c == 'k') CastlingRights |= RightBlackShort;
    else if (c == 'q') CastlingRights |= RightBlackLong;
    else break;
  }
}

// Drops every right whose king or rook is not on its home square.
void DropImpossibleRights() {
  struct Home { uint16_t right; Square king; PieceCode kingCode; Square rook; PieceCode rookCode; };
  static constexpr Home Homes[4] = {{RightWhiteShort, 60, WhiteKing, 63, WhiteRook},
                                    {RightWhiteLong, 60, WhiteKing, 56, WhiteRook},
                                    {RightBlackShort, 4, BlackKing, 7, BlackRook},
                                    {RightBlackLong, 4, BlackKing, 0, BlackRook}};
  for (const Home& home : Homes) {
    if (Board[home.king] != home.kingCode || Board[home.rook] != home.rookCode) CastlingRights &= ~home.right;
  }
}

// The en-passant field counts only for an empty square the side to move captures onto with the enemy
// pawn that just made its double step beyond it.
Square ReadEnPassant(const char*& p) {
  if (*p == '-') {
    ++p;
    return 0;
  }
  if (*p == '\0') return 0;
  char file = *p++;
  if (*p == '\0') return 0;
  char rank = *p++;
  // The target must be on the sixth row when white moves and the third when black moves; anything
  // else reads as no right.
  if (file < 'a' || file > 'h' || rank != (SideToMove == White ? '6' : '3')) return 0;
  // For "e6", s = 8 × 2 + 4 = 20; with white to move, the black pawn must then stand on 28, e5.
  int s = 8 * ('8' - rank) + (file - 'a');
  int pawnSquare = SideToMove == White ? s + 8 : s - 8;
  if (Board[s] != Empty || Board[pawnSquare] != PawnOf(Opponent(SideToMove))) return 0;
  return static_cast<Square>(s);
}

// Tries only the first 'a' or 'b' in the rest. That must start "am " or "bm " followed by a move
// of at most nine characters ended by ';' or a space; otherwise `operation` keeps the cleared
// value SetupBoard gave it.
void ReadOperation(const char* p, EpdOperation* operation) {
  while (*p != '\0' && *p != 'a' && *p != 'b') ++p;
  if (*p == '\0' || p[1] != 'm' || p[2] != ' ' || p[3] == '\0') return;
  const char* move = p + 3;
  int length = 0;
  while (length < 9 && move[length] != '\0' && move[length] != ';' && move[length] != ' ') ++length;
  if (move[length] != ';' && move[length] != ' ') return;
  if (operation != nullptr) {
    operation->kind = *p;
    std::memcpy(operation->moveText, move, length);
    operation->moveText[length] = '\0';
  }
}

// Each colour set starts from the king's square, since kings have no PieceSet, and adds that
// colour's sets from pawn to queen, whose codes step by 2. The rotated sets are then computed in
// full from Occupied.
void BuildDerivedSets() {
  for (Colour colour : {Black, White}) {
    ColourSet[colour] = SquareMask[KingSquare[colour]];
    for (PieceCode code = PawnOf(colour); code <= QueenOf(colour); code = static_cast<PieceCode>(code + 2))
      ColourSet[colour] |= PieceSet[code];
  }
  Occupied = ColourSet[Black] | ColourSet[White];
  OccupiedByFile = RotateByFile(Occupied);
  OccupiedDiagA1H8 = RotateDiagA1H8(Occupied);
  OccupiedDiagA8H1 = RotateDiagA8H1(Occupied);
}

}  // namespace

// A false return leaves the working position as reset plus whatever had been read. Unknown or
// impossible castling and en-passant fields never fail; they are dropped.
bool SetupBoard(const char* text, EpdOperation* operation) {
  ResetPosition();
  if (operation != nullptr) *operation = EpdOperation{};
  const char* p = text;
  SkipSpaces(p);
  PlacementCounts counts;
  if (!ReadPlacement(p, counts)) return false;

  SkipSpaces(p);
  // The side must be known before en passant can be checked against it.
  if (*p == 'w' || *p == 'W') SideToMove = White;
  else if (*p == 'b' || *p == 'B') SideToMove = Black;
  else return false;
  ++p;
  SkipSpaces(p);
  ReadCastling(p);
  SkipSpaces(p);
  Square enPassant = ReadEnPassant(p);
  ReadOperation(p, operation);

  // Playability is tested only after the whole line is read, so `operation` may already be filled
  // on a false return.
  if (!Playable(counts)) return false;
  TotalMaterial = static_cast<uint8_t>(counts.material);
  for (Colour colour : {Black, White}) {
    PieceMaterial[colour] = static_cast<uint8_t>(counts.pieceMaterial[colour]);
    PawnCount[colour] = static_cast<uint8_t>(counts.pawns[colour]);
  }
  BuildDerivedSets();
  // The side to move could take the king, which the search has no way to represent; the attack test leaves
  // the kings out, since play never lets them touch.
  if (SquareAttackedBy(KingSquare[Opponent(SideToMove)], SideToMove) ||
      (KingAttacks[KingSquare[Black]] & SquareMask[KingSquare[White]]))
    return false;
  // Rights are filtered against the placed kings and rooks only now, and none of them enters the
  // keys.
  DropImpossibleRights();
  // The first move removes the en-passant entry from the keys, so the set-up key must hold it.
  EnPassantSquare = enPassant;
  if (enPassant != 0) {
    PositionKey ^= ZobristTable[0][enPassant];
    PawnKey ^= static_cast<uint32_t>(ZobristTable[0][enPassant]);
  }

  // Entry 0, where reset left HistoryTop, becomes the current position's entry with a count of 0.
  HistoryStack[0].Key = PositionKey;
  RefreshGameSnapshot();
  return true;
}

void PrintBoard(const PieceCode squares[64]) {
  for (int s = 0; s < 64; ++s) {
    if (FileOf(s) == 0) std::printf("\n%d ", 8 - RowOf(s));
    // Codes above 12 print with the letter at index 0, the same one used for empty squares.
    std::printf("%c ", PieceLetters[squares[s] <= 12 ? squares[s] : 0]);
  }
  std::printf("\n\n  A B C D E F G H\n");
}

}  // namespace zelkor
