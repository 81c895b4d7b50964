// The engine's shared vocabulary: squares, colours, piece codes, bitboards, move codes and the records
// that every layer exchanges.
#pragma once

#include <cstdint>

namespace zelkor {

// Square 0 is a8, 7 is h8, 56 is a1, 63 is h1. Row = s >> 3 (row 0 is rank 8), file = s & 7 (file a is 0).
// A square kept in a record or table is a Square, one byte; a square being computed on (steps, loops,
// -1 for none) is an int.
using Square = uint8_t;

// 1 = white, 0 = black; every per-colour array is indexed black first.
enum Colour : uint32_t { Black = 0, White = 1 };

constexpr Colour Opponent(Colour c) { return static_cast<Colour>(c ^ 1u); }

// Odd codes are white, even non-zero codes black.
using PieceCode = uint8_t;
inline constexpr PieceCode Empty = 0;
inline constexpr PieceCode WhitePawn = 1, BlackPawn = 2;
inline constexpr PieceCode WhiteKnight = 3, BlackKnight = 4;
inline constexpr PieceCode WhiteBishop = 5, BlackBishop = 6;
inline constexpr PieceCode WhiteRook = 7, BlackRook = 8;
inline constexpr PieceCode WhiteQueen = 9, BlackQueen = 10;
inline constexpr PieceCode WhiteKing = 11, BlackKing = 12;
inline constexpr const char* PieceLetters = ".PpNnBbRrQqKk";

constexpr PieceCode PawnOf(Colour c) { return static_cast<PieceCode>(2 - c); }
constexpr PieceCode KnightOf(Colour c) { return static_cast<PieceCode>(4 - c); }
constexpr PieceCode BishopOf(Colour c) { return static_cast<PieceCode>(6 - c); }
constexpr PieceCode RookOf(Colour c) { return static_cast<PieceCode>(8 - c); }
constexpr PieceCode QueenOf(Colour c) { return static_cast<PieceCode>(10 - c); }
constexpr PieceCode KingOf(Colour c) { return static_cast<PieceCode>(12 - c); }
constexpr Colour ColourOf(PieceCode p) { return static_cast<Colour>(p & 1u); }
constexpr bool IsPawn(PieceCode p) { return p == WhitePawn || p == BlackPawn; }

// Material units of the counters: pawn 1, knight 3, bishop 3, rook 5, queen 9; kings count nothing.
inline constexpr uint8_t PieceValue[13] = {0, 1, 1, 3, 3, 3, 3, 5, 5, 9, 9, 0, 0};

// Piece values in hundredths of a pawn: the evaluation's material and the move ordering's exchange values.
// Only the exchange gives the king one.
inline constexpr int PawnCentipawns = 100;
inline constexpr int KnightCentipawns = 310;
inline constexpr int BishopCentipawns = 315;
inline constexpr int RookCentipawns = 500;
inline constexpr int QueenCentipawns = 950;
inline constexpr int KingCentipawns = 2000;

// Square s is bit 63 - s: a8 is the most significant bit, h1 bit 0.
using Bitboard = uint64_t;

// The bit of square s; also the bit of index s in the rotated bit orders, which number their bits alike.
constexpr Bitboard SquareBit(int s) { return Bitboard{1} << (63 - s); }

constexpr int RowOf(int s) { return s >> 3; }
constexpr int FileOf(int s) { return s & 7; }

// Move: bits 0-5 to-square, bits 6-11 from-square, bits 12-15 kind. 0 means no move.
using Move = uint16_t;

// The kind of a move, bits 12-15 of its code. Kinds are counted on (the promotions of one move are four
// consecutive kinds, queen first), so they stay plain numbers.
using MoveKind = unsigned;

inline constexpr MoveKind KindQuiet = 0;
inline constexpr MoveKind KindCapture = 1;
inline constexpr MoveKind KindEnPassant = 2;
inline constexpr MoveKind KindSpecial = 3;
inline constexpr MoveKind KindPromoQueen = 4;
inline constexpr MoveKind KindPromoKnight = 5;
inline constexpr MoveKind KindPromoRook = 6;
inline constexpr MoveKind KindPromoBishop = 7;
inline constexpr MoveKind KindCapPromoQueen = 8;
inline constexpr MoveKind KindCapPromoKnight = 9;
inline constexpr MoveKind KindCapPromoRook = 10;
inline constexpr MoveKind KindCapPromoBishop = 11;
inline constexpr MoveKind KindCastleBlackShort = 12;
inline constexpr MoveKind KindCastleWhiteShort = 13;
inline constexpr MoveKind KindCastleBlackLong = 14;
inline constexpr MoveKind KindCastleWhiteLong = 15;

constexpr Move MakeMoveCode(int from, int to, MoveKind kind) {
  return static_cast<Move>((kind << 12) | (static_cast<unsigned>(from) << 6) | static_cast<unsigned>(to));
}
constexpr Square ToSquare(Move m) { return static_cast<Square>(m & 63); }
constexpr Square FromSquare(Move m) { return static_cast<Square>((m >> 6) & 63); }
constexpr MoveKind KindOf(Move m) { return m >> 12; }

inline constexpr Move CastleBlackShort = 0xC106;  // e8g8
inline constexpr Move CastleWhiteShort = 0xDF3E;  // e1g1
inline constexpr Move CastleBlackLong = 0xE102;   // e8c8
inline constexpr Move CastleWhiteLong = 0xFF3A;   // e1c1

// Kind-3 codes stand in for a move where there is none to play: 0x3000 + 65n.
inline constexpr Move ResultMated = 0x3000;
inline constexpr Move ResultStalemate = 0x3041;
inline constexpr Move ResultRepetition = 0x3082;
inline constexpr Move NullMove = 0x3104;
inline constexpr Move ResultFiftyMoves = 0x3186;
inline constexpr Move ResultNoMaterial = 0x31C7;

constexpr bool IsResultCode(Move m) { return KindOf(m) == KindSpecial; }

// Castling-right flags.
inline constexpr uint16_t RightWhiteShort = 0x01;
inline constexpr uint16_t RightWhiteLong = 0x02;
inline constexpr uint16_t RightBlackShort = 0x08;
inline constexpr uint16_t RightBlackLong = 0x10;
inline constexpr uint16_t AllCastlingRights = RightWhiteShort | RightWhiteLong | RightBlackShort | RightBlackLong;

// 64-bit Zobrist key; the low half (bits 0-31) is what the pawn key is built from.
using HashKey = uint64_t;

// One position of the game or of the search line.
struct HistoryEntry {
  HashKey Key;
  Move MoveMade;             // the move made from this position; NullMove for a null move; 0 while none
  uint16_t ReversibleCount;  // plies since the last capture, pawn move or castling
};

// A generated move with its ordering score, one 32-bit unit (score in the low half).
struct MoveEntry {
  int16_t Score;
  zelkor::Move Move;
};
static_assert(sizeof(MoveEntry) == 4);

// The longest pseudo-legal move list of any position that setup accepts (at most 16 pieces a side): no
// piece has more than a queen's 27 moves, so 15 pieces, a king's 8 moves and both castlings bound it.
inline constexpr int MaxMoves = 15 * 27 + 8 + 2;

// Search plies 0..135 each have a frame; one more frame before the root serves the pondering move.
inline constexpr int MaxPly = 136;

// Scores of the search.
inline constexpr int NoScore = -8190;
inline constexpr int MateScore = 8100;

}  // namespace zelkor
