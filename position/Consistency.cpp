/*
 * Rebuilds the piece sets, colour sets, king squares, material, pawn counts and hash keys from the
 * board array alone, and compares each with the globals kept up to date move by move. The first
 * disagreement comes back as text, and an empty string means all agree. ExpectConsistentPosition
 * prints that text to standard error and aborts.
 */
#include "position/Consistency.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "position/Position.h"
#include "position/Tables.h"

namespace zelkor {

namespace {

// Both values are written in hexadecimal, counts included.
std::string Mismatch(const std::string& name, uint64_t held, uint64_t expected) {
  std::ostringstream text;
  text << name << " is 0x" << std::hex << held << " but the board gives 0x" << expected;
  return text.str();
}

// True when `residue` is the XOR of the keys of some subset of the rights not held now.
bool LostRightsKey(HashKey residue) {
  const unsigned notHeld = ~CastlingRights & AllCastlingRights;
  // (subset - 1) & notHeld walks every subset from the whole down to 0: for notHeld 0101 it visits
  // 0101, 0100, 0001, 0000.
  for (unsigned subset = notHeld;; subset = (subset - 1) & notHeld) {
    if (CastlingRightsKey[subset] == residue) return true;
    if (subset == 0) return false;
  }
}

}  // namespace

std::string CheckPositionConsistency() {
  // Indexed by piece code; kings are counted in kings and kingSquare instead.
  Bitboard pieceSet[11] = {};
  Bitboard colourSet[2] = {};
  int kings[2] = {};
  // NoKing stays where a colour has no king, and the king count check below reports that first.
  Square kingSquare[2] = {NoKing, NoKing};
  int totalMaterial = 0, pieceMaterial[2] = {}, pawnCount[2] = {};
  HashKey pieceKey = 0;
  uint32_t pawnKey = 0;

  for (int s = 0; s < 64; ++s) {
    const PieceCode code = Board[s];
    if (code == Empty) continue;
    // A code past BlackKing is reported before it can index any table.
    if (code > BlackKing) return Mismatch("Board entry", code, 0);
    const Colour colour = ColourOf(code);
    colourSet[colour] |= SquareMask[s];
    pieceKey ^= ZobristTable[code][s];
    if (code == KingOf(colour)) {
      ++kings[colour];
      kingSquare[colour] = static_cast<Square>(s);
      // A king adds to its colour set and the piece key, but to no material and no piece set.
      continue;
    }
    pieceSet[code] |= SquareMask[s];
    totalMaterial += PieceValue[code];
    if (IsPawn(code)) {
      ++pawnCount[colour];
      // The pawn key takes the low 32 bits of each pawn's Zobrist key.
      pawnKey ^= static_cast<uint32_t>(ZobristTable[code][s]);
    } else {
      pieceMaterial[colour] += PieceValue[code];
    }
  }

  // Checks run in order (piece sets, each colour with black first, occupancy, rights, en passant,
  // keys), and the first mismatch is returned.
  for (PieceCode code = WhitePawn; code <= BlackQueen; ++code) {
    if (PieceSet[code] != pieceSet[code]) return Mismatch(std::string("PieceSet of ") + PieceLetters[code],
                                                          PieceSet[code], pieceSet[code]);
  }
  for (Colour colour : {Black, White}) {
    const char* side = colour == White ? " (white)" : " (black)";
    if (kings[colour] != 1) return Mismatch(std::string("king count") + side, kings[colour], 1);
    if (KingSquare[colour] != kingSquare[colour])
      return Mismatch(std::string("KingSquare") + side, KingSquare[colour], kingSquare[colour]);
    if (ColourSet[colour] != colourSet[colour])
      return Mismatch(std::string("ColourSet") + side, ColourSet[colour], colourSet[colour]);
    if (PieceMaterial[colour] != pieceMaterial[colour])
      return Mismatch(std::string("PieceMaterial") + side, PieceMaterial[colour], pieceMaterial[colour]);
    if (PawnCount[colour] != pawnCount[colour])
      return Mismatch(std::string("PawnCount") + side, PawnCount[colour], pawnCount[colour]);
  }
  const Bitboard occupied = colourSet[Black] | colourSet[White];
  if (Occupied != occupied) return Mismatch("Occupied", Occupied, occupied);
  // Each rotated copy is compared with a rotation of the rebuilt occupancy, so a stale rotation is
  // caught even when Occupied is right.
  if (OccupiedByFile != RotateByFile(occupied)) return Mismatch("OccupiedByFile", OccupiedByFile, RotateByFile(occupied));
  if (OccupiedDiagA1H8 != RotateDiagA1H8(occupied))
    return Mismatch("OccupiedDiagA1H8", OccupiedDiagA1H8, RotateDiagA1H8(occupied));
  if (OccupiedDiagA8H1 != RotateDiagA8H1(occupied))
    return Mismatch("OccupiedDiagA8H1", OccupiedDiagA8H1, RotateDiagA8H1(occupied));
  if (TotalMaterial != totalMaterial) return Mismatch("TotalMaterial", TotalMaterial, totalMaterial);

  if (CastlingRights & ~AllCastlingRights)
    return Mismatch("CastlingRights", CastlingRights, 0);
  // Square 0 means no en passant square; otherwise it must lie on row 2 with White to move and on
  // row 5 with Black to move.
  if (EnPassantSquare != 0 && RowOf(EnPassantSquare) != (SideToMove == White ? 2 : 5))
    return Mismatch("EnPassantSquare", EnPassantSquare, 0);

  const HashKey enPassantKey = EnPassantSquare != 0 ? ZobristTable[0][EnPassantSquare] : 0;
  // PawnKey also carries the low 32 bits of the en passant key.
  if ((PawnKey ^ pawnKey) != static_cast<uint32_t>(enPassantKey))
    return Mismatch("PawnKey", PawnKey, pawnKey ^ static_cast<uint32_t>(enPassantKey));
  // Once the piece and en passant keys are removed, what is left must be the key of some set of
  // rights no longer held.
  if (!LostRightsKey(PositionKey ^ pieceKey ^ enPassantKey))
    return Mismatch("PositionKey apart from lost castling rights", PositionKey, pieceKey ^ enPassantKey);
  // The top history entry must hold the same key.
  if (HistoryTop->Key != PositionKey) return Mismatch("key of the current history entry", HistoryTop->Key, PositionKey);
  return {};
}

void InvariantBroken(const char* where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where, what.c_str());
  std::abort();
}

void ExpectConsistentPosition(const char* where) {
  // An empty string means every check passed.
  if (std::string fault = CheckPositionConsistency(); !fault.empty()) InvariantBroken(where, fault);
}

}  // namespace zelkor
