#include "position/Position.h"

#include <algorithm>
#include <iterator>

namespace zelkor {

Colour SideToMove;
PieceCode Board[64];
Bitboard PieceSet[11];
Bitboard ColourSet[2];
Bitboard Occupied;
Bitboard OccupiedByFile;
Bitboard OccupiedDiagA1H8;
Bitboard OccupiedDiagA8H1;
HashKey PositionKey;
uint32_t PawnKey;
Square KingSquare[2] = {NoKing, NoKing};
uint16_t CastlingRights;
Square EnPassantSquare;
uint8_t TotalMaterial;
uint8_t PieceMaterial[2];
uint8_t PawnCount[2];

HistoryEntry HistoryStack[HistorySize];
HistoryEntry* HistoryTop = HistoryStack;

GameSnapshotRecord GameSnapshot;

void RefreshGameSnapshot() {
  std::copy(std::begin(Board), std::end(Board), GameSnapshot.GameBoard);
  GameSnapshot.GameSideToMove = SideToMove;
  GameSnapshot.GameEnPassant = EnPassantSquare;
  GameSnapshot.GameRights = CastlingRights;
  GameSnapshot.GameKingSquare[Black] = KingSquare[Black];
  GameSnapshot.GameKingSquare[White] = KingSquare[White];
}

void SavePositionSnapshot(PlyFrame& frame) {
  frame.SavedOccupied = Occupied;
  frame.SavedMoverSet = ColourSet[SideToMove];
  frame.SavedByFile = OccupiedByFile;
  frame.SavedDiagA1H8 = OccupiedDiagA1H8;
  frame.SavedDiagA8H1 = OccupiedDiagA8H1;
  frame.SavedKey = PositionKey;
  frame.SavedPawnKey = PawnKey;
  frame.SavedRights = CastlingRights;
  frame.SavedEnPassant = EnPassantSquare;
}

}  // namespace zelkor
