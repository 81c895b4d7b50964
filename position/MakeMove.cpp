/*
 * Plays and takes back moves on the calling thread's working position. MakeMove hands the move to
 * a colour-specialised MakeAs. MakeAs pushes a key-history entry and updates the board, piece and
 * colour sets, rotated occupancy, both keys, material counts, king square, castling rights and en
 * passant step by step. It writes into the undo record only the moved piece's old set, the
 * captured piece and the material change. UnmakeAs needs SavePositionSnapshot to have filled the
 * rest of that record before the make: it copies occupancy, the mover's colour set, keys and en
 * passant back, rebuilds the board, sets and counts, and pops the entry.
 */
#include "position/MakeMove.h"

#include <algorithm>

#include "position/Consistency.h"
#include "position/Tables.h"

namespace zelkor {

namespace {

// The castling right that a rook on each corner stands for; a capture on the corner or the rook leaving
// it loses that right.
constexpr uint16_t CornerRight(int s) {
  // Square 0 is a8 and 63 is h1, so the four corners give black long, black short, white long and
  // white short. Any other square gives 0, which leaves CastlingRights unchanged in LoseRights.
  return s == 0 ? RightBlackLong : s == 7 ? RightBlackShort : s == 56 ? RightWhiteLong : s == 63 ? RightWhiteShort : 0;
}

// Indexed by colour: entry 0 holds black's two rights and entry 1 white's, the same order as
// MakeByColour.
constexpr uint16_t BothRights[2] = {RightBlackShort | RightBlackLong, RightWhiteShort | RightWhiteLong};

// Piece code (black) of the promotion kinds' pieces: queen, knight, rook, bishop; white is one less.
constexpr PieceCode PromotionPiece[4] = {BlackQueen, BlackKnight, BlackRook, BlackBishop};

// The king's and rook's start and end squares of one castling move. The table runs black short,
// white short, black long, white long.
struct Castling {
  Square kingFrom, kingTo, rookFrom, rookTo;
};
// Indexed by kind - 12.
constexpr Castling CastlingSquares[4] = {{4, 6, 7, 5}, {60, 62, 63, 61}, {4, 2, 0, 3}, {60, 58, 56, 59}};

// Clears only those of `rights` still held, and changes PositionKey by one entry for exactly that
// lost subset. Example: if white holds only the short right and its king moves, lost is the short
// right alone, and the key changes by that one entry.
inline void LoseRights(uint16_t rights) {
  uint16_t lost = CastlingRights & rights;
  CastlingRights ^= lost;
  PositionKey ^= CastlingRightsKey[lost];
}

// Used for each square whose occupancy flips: the from square, and all four castling squares.
inline void ToggleRotated(int s) {
  OccupiedByFile ^= SquareMaskByFile[s];
  OccupiedDiagA1H8 ^= SquareMaskDiagA1H8[s];
  OccupiedDiagA8H1 ^= SquareMaskDiagA8H1[s];
}

inline void SetRotated(int s) {
  OccupiedByFile |= SquareMaskByFile[s];
  OccupiedDiagA1H8 |= SquareMaskDiagA1H8[s];
  OccupiedDiagA8H1 |= SquareMaskDiagA8H1[s];
}

// The pawn key uses the low 32 bits of the same Zobrist entries that PositionKey uses for pawns
// and the en-passant square.
inline uint32_t PawnPart(HashKey key) { return static_cast<uint32_t>(key); }

// A result or null-move code is no move to play. A checked build stops on one; any other build refuses it
// and leaves the position as it is, since the worker thread must not throw.
inline bool RefusedSpecial(Move move, const char* operation) {
  if (!IsResultCode(move)) return false;
  if constexpr (InvariantChecks) InvariantBroken(operation, "was given a result or null-move code");
  return true;
}

// Us is the side to move. Them and the pawn and king codes are compile-time constants, so each
// case folds to one colour's squares and codes.
template <Colour Us>
void MakeAs(Move move, UndoRecord& undo) {
  constexpr Colour Them = Opponent(Us);
  constexpr PieceCode OurPawn = PawnOf(Us);
  const MoveKind kind = KindOf(move);
  const int from = FromSquare(move), to = ToSquare(move);
  const Bitboard fromTo = SquareMask[from] | SquareMask[to];

  // The move is stored on the entry of the position it was played from. The new top entry starts
  // with no move, and its count and key are filled in at the end.
  HistoryTop->MoveMade = move;
  const uint16_t previousCount = HistoryTop->ReversibleCount;
  HistoryEntry* entry = ++HistoryTop;
  entry->MoveMade = 0;
  // Stays 0 unless the move is a quiet non-pawn move, which continues the previous count by one.
  // Captures, pawn moves, promotions, en passant and castling all restart it.
  uint16_t reversibleCount = 0;

  // An en-passant right lasts one move, so its entry leaves both keys before a new double step may
  // add one.
  if (EnPassantSquare != 0) {
    PositionKey ^= ZobristTable[0][EnPassantSquare];
    PawnKey ^= PawnPart(ZobristTable[0][EnPassantSquare]);
    EnPassantSquare = 0;
  }

  switch (kind) {
    case KindQuiet:
    case KindCapture: {
      if (kind == KindQuiet) {
        // A quiet target was empty and becomes occupied, while a capture target stays occupied. So
        // only the quiet case touches the rotated sets at `to`.
        SetRotated(to);
        reversibleCount = static_cast<uint16_t>(previousCount + 1);
      } else {
        const PieceCode captured = Board[to];
        undo.CapturedPiece = captured;
        // MaterialDelta is the negative victim value; unmake subtracts it to give the value back.
        undo.MaterialDelta = static_cast<int8_t>(-PieceValue[captured]);
        TotalMaterial = static_cast<uint8_t>(TotalMaterial + undo.MaterialDelta);
        PieceSet[captured] ^= SquareMask[to];
        ColourSet[Them] ^= SquareMask[to];
        PositionKey ^= ZobristTable[captured][to];
        if (IsPawn(captured)) {
          --PawnCount[Them];
          PawnKey ^= PawnPart(ZobristTable[captured][to]);
        } else {
          PieceMaterial[Them] = static_cast<uint8_t>(PieceMaterial[Them] + undo.MaterialDelta);
        }
        // A capture on a corner removes that corner's right. The test skips the lookup once no
        // rights remain.
        if (CastlingRights != 0) LoseRights(CornerRight(to));
      }
      ToggleRotated(from);
      const PieceCode piece = Board[from];
      const HashKey pieceKeys = ZobristTable[piece][from] ^ ZobristTable[piece][to];
      PositionKey ^= pieceKeys;
      // Kings have no PieceSet and leave MovedPieceSet unwritten; unmake recognises a king move by
      // KingSquare instead.
      switch (piece) {
        case OurPawn:
          reversibleCount = 0;
          undo.MovedPieceSet = PieceSet[OurPawn];
          PieceSet[OurPawn] ^= fromTo;
          PawnKey ^= PawnPart(pieceKeys);
          // Squares count from a8 = 0. A white double step from e2 (52) to e4 (36) lowers the
          // index by 16 and sets en passant on e3, 36 + 8 = 44; for black the signs flip.
          if (from - to == (Us == White ? 16 : -16)) {
            EnPassantSquare = static_cast<Square>(Us == White ? to + 8 : to - 8);
            PositionKey ^= ZobristTable[0][EnPassantSquare];
            PawnKey ^= PawnPart(ZobristTable[0][EnPassantSquare]);
          }
          break;
        case KingOf(Us):
          KingSquare[Us] = static_cast<Square>(to);
          // Any king move drops both of the mover's rights, held or not.
          LoseRights(BothRights[Us]);
          break;
        case RookOf(Us):
          undo.MovedPieceSet = PieceSet[piece];
          PieceSet[piece] ^= fromTo;
          LoseRights(CornerRight(from));
          break;
        default:
          undo.MovedPieceSet = PieceSet[piece];
          PieceSet[piece] ^= fromTo;
          break;
      }
      Board[to] = piece;
      Board[from] = Empty;
      ColourSet[Us] ^= fromTo;
      Occupied = ColourSet[Black] | ColourSet[White];
      break;
    }

    case KindEnPassant: {
      // The captured pawn stands just behind the target from the mover's side: to + 8 for white,
      // to - 8 for black.
      const int victim = Us == White ? to + 8 : to - 8;
      undo.MovedPieceSet = PieceSet[OurPawn];
      undo.CapturedPiece = Board[victim];
      Board[to] = OurPawn;
      Board[from] = Empty;
      Board[victim] = Empty;
      // En passant takes exactly 1 off TotalMaterial for the pawn, the same amount a promotion
      // subtracts for the pawn it replaces.
      --TotalMaterial;
      --PawnCount[Them];
      const HashKey keys = ZobristTable[PawnOf(Them)][victim] ^ ZobristTable[OurPawn][to] ^ ZobristTable[OurPawn][from];
      PositionKey ^= keys;
      PawnKey ^= PawnPart(keys);
      PieceSet[PawnOf(Them)] ^= SquareMask[victim];
      ColourSet[Them] ^= SquareMask[victim];
      PieceSet[OurPawn] ^= fromTo;
      ColourSet[Us] ^= fromTo;
      Occupied = ColourSet[Black] | ColourSet[White];
      // The from square is toggled on its own. The target filling and the victim's square emptying
      // come from one per-target EnPassant entry.
      OccupiedByFile ^= SquareMaskByFile[from] ^ EnPassantByFile[to];
      OccupiedDiagA1H8 ^= SquareMaskDiagA1H8[from] ^ EnPassantDiagA1H8[to];
      OccupiedDiagA8H1 ^= SquareMaskDiagA8H1[from] ^ EnPassantDiagA8H1[to];
      break;
    }

    case KindPromoQueen:
    case KindPromoKnight:
    case KindPromoRook:
    case KindPromoBishop:
    case KindCapPromoQueen:
    case KindCapPromoKnight:
    case KindCapPromoRook:
    case KindCapPromoBishop: {
      // Black codes minus Us (0 for black, 1 for white) give the mover's piece. kind & 3 picks
      // queen, knight, rook or bishop in PromotionPiece order.
      const PieceCode promoted = static_cast<PieceCode>(PromotionPiece[kind & 3] - Us);
      // A new piece worth v that takes one worth w gives delta = v - 1 - w, the 1 being the pawn
      // that leaves.
      int8_t delta = static_cast<int8_t>(PieceValue[promoted] - 1);
      PieceMaterial[Us] = static_cast<uint8_t>(PieceMaterial[Us] + PieceValue[promoted]);
      if (kind < KindCapPromoQueen) {
        SetRotated(to);
      } else {
        const PieceCode captured = Board[to];
        undo.CapturedPiece = captured;
        if (CastlingRights != 0) LoseRights(CornerRight(to));
        // The victim stands on the last row, where no pawn can be, so only PieceMaterial changes
        // and the pawn key is untouched.
        PieceMaterial[Them] = static_cast<uint8_t>(PieceMaterial[Them] - PieceValue[captured]);
        delta = static_cast<int8_t>(delta - PieceValue[captured]);
        PieceSet[captured] ^= SquareMask[to];
        ColourSet[Them] ^= SquareMask[to];
        PositionKey ^= ZobristTable[captured][to];
      }
      undo.MaterialDelta = delta;
      TotalMaterial = static_cast<uint8_t>(TotalMaterial + delta);
      ToggleRotated(from);
      undo.MovedPieceSet = PieceSet[OurPawn];
      Board[from] = Empty;
      Board[to] = promoted;
      PawnKey ^= PawnPart(ZobristTable[OurPawn][from]);
      PositionKey ^= ZobristTable[promoted][to] ^ ZobristTable[OurPawn][from];
      --PawnCount[Us];
      // OR is enough: the promoted kind's set has nothing on `to`, which was empty or held an
      // enemy piece.
      PieceSet[promoted] |= SquareMask[to];
      PieceSet[OurPawn] ^= SquareMask[from];
      ColourSet[Us] ^= fromTo;
      Occupied = ColourSet[Black] | ColourSet[White];
      break;
    }

    default: {  // castling, kinds 12..15
      const Castling& c = CastlingSquares[kind - KindCastleBlackShort];
      constexpr PieceCode OurRook = RookOf(Us), OurKing = KingOf(Us);
      LoseRights(BothRights[Us]);
      KingSquare[Us] = c.kingTo;
      // The king's and rook's entries on all four squares change the key; only the rook has a
      // PieceSet to move below.
      PositionKey ^= ZobristTable[OurKing][c.kingFrom] ^ ZobristTable[OurKing][c.kingTo] ^
                     ZobristTable[OurRook][c.rookFrom] ^ ZobristTable[OurRook][c.rookTo];
      Board[c.kingFrom] = Empty;
      Board[c.rookFrom] = Empty;
      Board[c.kingTo] = OurKing;
      Board[c.rookTo] = OurRook;
      const Bitboard rookSquares = SquareMask[c.rookFrom] | SquareMask[c.rookTo];
      PieceSet[OurRook] ^= rookSquares;
      ColourSet[Us] ^= rookSquares | SquareMask[c.kingFrom] | SquareMask[c.kingTo];
      // All four squares flip (two empty, two fill), so XOR on Occupied and on the rotated sets is
      // exact.
      Occupied ^= rookSquares | SquareMask[c.kingFrom] | SquareMask[c.kingTo];
      ToggleRotated(c.kingFrom);
      ToggleRotated(c.kingTo);
      ToggleRotated(c.rookFrom);
      ToggleRotated(c.rookTo);
      break;
    }
  }

  SideToMove = Them;
  // Count and key are stored after every change, so the repetition and fifty-move walks see the
  // position after the move.
  entry->ReversibleCount = reversibleCount;
  entry->Key = PositionKey;
}

// Us is the side that made the move. Snapshot fields come back by copy. What the snapshot lacks is
// rebuilt per kind: the board, piece sets, Them's colour set, king square and counts.
template <Colour Us>
void UnmakeAs(Move move, UndoRecord& undo) {
  constexpr Colour Them = Opponent(Us);
  constexpr PieceCode OurPawn = PawnOf(Us);
  const MoveKind kind = KindOf(move);
  const int from = FromSquare(move), to = ToSquare(move);

  SideToMove = Us;
  OccupiedByFile = undo.SavedByFile;
  OccupiedDiagA1H8 = undo.SavedDiagA1H8;
  OccupiedDiagA8H1 = undo.SavedDiagA8H1;
  Occupied = undo.SavedOccupied;
  // Only the mover's colour set was saved. Them's set gets the captured square back below.
  ColourSet[Us] = undo.SavedMoverSet;
  EnPassantSquare = undo.SavedEnPassant;
  PositionKey = undo.SavedKey;
  PawnKey = undo.SavedPawnKey;

  switch (kind) {
    case KindQuiet:
    case KindCapture: {
      CastlingRights = undo.SavedRights;
      const PieceCode piece = Board[to];
      // A piece landing on KingSquare is the king. Since the king has no set, only its square
      // moves back.
      if (to == KingSquare[Us]) KingSquare[Us] = static_cast<Square>(from);
      else PieceSet[piece] = undo.MovedPieceSet;
      Board[from] = piece;
      Board[to] = Empty;
      if (kind == KindCapture) {
        const PieceCode captured = undo.CapturedPiece;
        // Subtracting the negative delta adds the victim's value back to TotalMaterial and, for
        // non-pawns, to PieceMaterial.
        TotalMaterial = static_cast<uint8_t>(TotalMaterial - undo.MaterialDelta);
        if (IsPawn(captured)) ++PawnCount[Them];
        else PieceMaterial[Them] = static_cast<uint8_t>(PieceMaterial[Them] - undo.MaterialDelta);
        PieceSet[captured] |= SquareMask[to];
        ColourSet[Them] |= SquareMask[to];
        Board[to] = captured;
      }
      break;
    }

    // Rights are not restored here because the make never changes them for en passant.
    case KindEnPassant: {
      const int victim = Us == White ? to + 8 : to - 8;
      Board[from] = OurPawn;
      Board[to] = Empty;
      ++TotalMaterial;
      ++PawnCount[Them];
      Board[victim] = undo.CapturedPiece;
      PieceSet[undo.CapturedPiece] |= SquareMask[victim];
      ColourSet[Them] |= SquareMask[victim];
      PieceSet[OurPawn] = undo.MovedPieceSet;
      break;
    }

    case KindPromoQueen:
    case KindPromoKnight:
    case KindPromoRook:
    case KindPromoBishop:
    case KindCapPromoQueen:
    case KindCapPromoKnight:
    case KindCapPromoRook:
    case KindCapPromoBishop: {
      const PieceCode promoted = Board[to];
      CastlingRights = undo.SavedRights;
      TotalMaterial = static_cast<uint8_t>(TotalMaterial - undo.MaterialDelta);
      PieceMaterial[Us] = static_cast<uint8_t>(PieceMaterial[Us] - PieceValue[promoted]);
      ++PawnCount[Us];
      Board[from] = OurPawn;
      PieceSet[OurPawn] = undo.MovedPieceSet;
      PieceSet[promoted] ^= SquareMask[to];
      Board[to] = Empty;
      if (kind >= KindCapPromoQueen) {
        const PieceCode captured = undo.CapturedPiece;
        PieceSet[captured] |= SquareMask[to];
        ColourSet[Them] |= SquareMask[to];
        PieceMaterial[Them] = static_cast<uint8_t>(PieceMaterial[Them] + PieceValue[captured]);
        Board[to] = captured;
      }
      break;
    }

    // Occupancy, the mover's set and the keys came from the snapshot, so only the board, the rook
    // set, the king square and the rights need rebuilding.
    default: {  // castling, kinds 12..15
      const Castling& c = CastlingSquares[kind - KindCastleBlackShort];
      CastlingRights = undo.SavedRights;
      KingSquare[Us] = c.kingFrom;
      Board[c.kingTo] = Empty;
      Board[c.rookTo] = Empty;
      Board[c.kingFrom] = KingOf(Us);
      Board[c.rookFrom] = RookOf(Us);
      PieceSet[RookOf(Us)] ^= SquareMask[c.rookFrom] | SquareMask[c.rookTo];
      break;
    }
  }

  // Pops the entry the make pushed. The entry below keeps the move as MoveMade until the next make
  // overwrites it.
  --HistoryTop;
}

using MoveRoutine = void (*)(Move, UndoRecord&);
// Indexed by colour. MakeMove calls the routine for SideToMove, and UnmakeMove calls the one for
// its opponent, the side that moved.
constexpr MoveRoutine MakeByColour[2] = {MakeAs<Black>, MakeAs<White>};
constexpr MoveRoutine UnmakeByColour[2] = {UnmakeAs<Black>, UnmakeAs<White>};

// Room the deepest search line needs above the game's last entry: one entry per search ply, the pondering
// move, the walk along the principal variation and the temporary entry of the repetition test.
constexpr int SearchLineRoom = MaxPly + 1 + 128 + 1;
// Game moves that may be played between two calls of MakeHistoryRoom (the reply and the expected answer).
constexpr int GameMovesBetweenCalls = 8;
// Once HistoryTop's index reaches this, at most a search line's room plus eight game moves remain
// above it.
constexpr int HistoryRoomLimit = HistorySize - SearchLineRoom - GameMovesBetweenCalls;
// The repetition and fifty-move walks look back at most 100 entries; keep a margin.
constexpr int HistoryKept = 128;

}  // namespace

void MakeMove(Move move, UndoRecord& undo) {
  if (RefusedSpecial(move, "MakeMove")) return;
  MakeByColour[SideToMove](move, undo);
  if constexpr (InvariantChecks) ExpectConsistentPosition("MakeMove");
}

void UnmakeMove(Move move, UndoRecord& undo) {
  if (RefusedSpecial(move, "UnmakeMove")) return;
  UnmakeByColour[Opponent(SideToMove)](move, undo);
  if constexpr (InvariantChecks) ExpectConsistentPosition("UnmakeMove");
}

// Only the side, the en-passant right and the history change. It saves just the keys, en passant
// and rights, so no SavePositionSnapshot is needed.
void MakeNullMove(UndoRecord& undo) {
  HistoryTop->MoveMade = NullMove;
  const uint16_t previousCount = HistoryTop->ReversibleCount;
  HistoryEntry* entry = ++HistoryTop;
  entry->MoveMade = 0;
  // Passing counts as a reversible move and continues the previous count by one.
  entry->ReversibleCount = static_cast<uint16_t>(previousCount + 1);
  undo.SavedKey = PositionKey;
  undo.SavedPawnKey = PawnKey;
  undo.SavedEnPassant = EnPassantSquare;
  if (EnPassantSquare != 0) {
    PositionKey ^= ZobristTable[0][EnPassantSquare];
    PawnKey ^= PawnPart(ZobristTable[0][EnPassantSquare]);
    EnPassantSquare = 0;
  }
  undo.SavedRights = CastlingRights;
  entry->Key = PositionKey;
  SideToMove = Opponent(SideToMove);
  if constexpr (InvariantChecks) ExpectConsistentPosition("MakeNullMove");
}

void UnmakeNullMove(UndoRecord& undo) {
  SideToMove = Opponent(SideToMove);
  CastlingRights = undo.SavedRights;
  EnPassantSquare = undo.SavedEnPassant;
  PawnKey = undo.SavedPawnKey;
  PositionKey = undo.SavedKey;
  --HistoryTop;
  if constexpr (InvariantChecks) ExpectConsistentPosition("UnmakeNullMove");
}

void MakeHistoryRoom() {
  if (HistoryTop - HistoryStack < HistoryRoomLimit) return;
  // The last 128 entries, current one included, move to the start; the current entry ends at index
  // 127 and older ones are dropped.
  HistoryEntry* first = HistoryTop - (HistoryKept - 1);
  std::copy(first, HistoryTop + 1, HistoryStack);
  HistoryTop = HistoryStack + (HistoryKept - 1);
  // Counts above ReversibleCountCap are lowered to it, so counts that keep rising across many
  // shifts cannot wrap.
  for (HistoryEntry* entry = HistoryStack; entry <= HistoryTop; ++entry)
    entry->ReversibleCount = std::min(entry->ReversibleCount, ReversibleCountCap);
}

}  // namespace zelkor
