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

void SavePositionSnapshot(UndoRecord& undo) {
  undo.SavedOccupied = Occupied;
  undo.SavedMoverSet = ColourSet[SideToMove];
  undo.SavedByFile = OccupiedByFile;
  undo.SavedDiagA1H8 = OccupiedDiagA1H8;
  undo.SavedDiagA8H1 = OccupiedDiagA8H1;
  undo.SavedKey = PositionKey;
  undo.SavedPawnKey = PawnKey;
  undo.SavedRights = CastlingRights;
  undo.SavedEnPassant = EnPassantSquare;
}

}  // namespace zelkor
