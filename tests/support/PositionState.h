// A copy of every variable of the working position, for tests that check what make, unmake or setup change.
#pragma once

#include <string>

#include "position/Position.h"

namespace zelkor::testing {

struct PositionState {
  Colour sideToMove;
  PieceCode board[64];
  Bitboard pieceSet[11];
  Bitboard colourSet[2];
  Bitboard occupied, byFile, diagA1H8, diagA8H1;
  HashKey positionKey;
  uint32_t pawnKey;
  Square kingSquare[2];
  uint16_t castlingRights;
  Square enPassantSquare;
  uint8_t totalMaterial;
  uint8_t pieceMaterial[2];
  uint8_t pawnCount[2];
  const HistoryEntry* historyTop;

  static PositionState Take();
  bool operator==(const PositionState&) const = default;
};

// Names of the fields that differ, empty when none does.
std::string Differences(const PositionState& a, const PositionState& b);

// Plays moves given in coordinate text as game moves (made, never unmade); false if one is not legal.
bool PlayMoves(const std::string& moves);

}  // namespace zelkor::testing
