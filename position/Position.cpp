/*
 * Defines the per-thread working position and key history, and copies them three ways.
 * GameSnapshot, which all threads share, gets the board, side, en passant, rights and kings. A
 * PositionRecord gets everything, including the used part of the history. An UndoRecord gets what
 * unmake restores by copy. Each copy reads or writes only the calling thread's own variables.
 */
#include "position/Position.h"

#include <algorithm>
#include <iterator>

namespace zelkor {

thread_local constinit Colour SideToMove;
thread_local constinit PieceCode Board[64];
thread_local constinit Bitboard PieceSet[11];
thread_local constinit Bitboard ColourSet[2];
thread_local constinit Bitboard Occupied;
thread_local constinit Bitboard OccupiedByFile;
thread_local constinit Bitboard OccupiedDiagA1H8;
thread_local constinit Bitboard OccupiedDiagA8H1;
thread_local constinit HashKey PositionKey;
thread_local constinit uint32_t PawnKey;
// Kings start unplaced rather than at square 0, which is a8.
thread_local constinit Square KingSquare[2] = {NoKing, NoKing};
thread_local constinit uint16_t CastlingRights;
thread_local constinit Square EnPassantSquare;
thread_local constinit uint8_t TotalMaterial;
thread_local constinit uint8_t PieceMaterial[2];
thread_local constinit uint8_t PawnCount[2];

thread_local constinit HistoryEntry HistoryStack[HistorySize]{};
thread_local constinit HistoryEntry* HistoryTop = nullptr;  // set by the first setup or restore

// Not thread_local: a single record that RefreshGameSnapshot and setup's reset write.
GameSnapshotRecord GameSnapshot;

void RefreshGameSnapshot() {
  std::copy(std::begin(Board), std::end(Board), GameSnapshot.GameBoard);
  GameSnapshot.GameSideToMove = SideToMove;
  GameSnapshot.GameEnPassant = EnPassantSquare;
  GameSnapshot.GameRights = CastlingRights;
  GameSnapshot.GameKingSquare[Black] = KingSquare[Black];
  GameSnapshot.GameKingSquare[White] = KingSquare[White];
}

void CapturePosition(PositionRecord& record) {
  record.sideToMove = SideToMove;
  std::copy(std::begin(Board), std::end(Board), record.board);
  std::copy(std::begin(PieceSet), std::end(PieceSet), record.pieceSet);
  std::copy(std::begin(ColourSet), std::end(ColourSet), record.colourSet);
  record.occupied = Occupied;
  record.occupiedByFile = OccupiedByFile;
  record.occupiedDiagA1H8 = OccupiedDiagA1H8;
  record.occupiedDiagA8H1 = OccupiedDiagA8H1;
  record.positionKey = PositionKey;
  record.pawnKey = PawnKey;
  std::copy(std::begin(KingSquare), std::end(KingSquare), record.kingSquare);
  record.castlingRights = CastlingRights;
  record.enPassantSquare = EnPassantSquare;
  record.totalMaterial = TotalMaterial;
  std::copy(std::begin(PieceMaterial), std::end(PieceMaterial), record.pieceMaterial);
  std::copy(std::begin(PawnCount), std::end(PawnCount), record.pawnCount);
  // The length covers entries from the stack's start up to and including HistoryTop; a top at
  // index 4 gives 5. With no setup yet it is 0.
  record.historyLength = HistoryTop == nullptr ? 0 : static_cast<int>(HistoryTop - HistoryStack) + 1;
  std::copy_n(HistoryStack, record.historyLength, record.history);
}

void RestorePosition(const PositionRecord& record) {
  SideToMove = record.sideToMove;
  std::copy(std::begin(record.board), std::end(record.board), Board);
  std::copy(std::begin(record.pieceSet), std::end(record.pieceSet), PieceSet);
  std::copy(std::begin(record.colourSet), std::end(record.colourSet), ColourSet);
  Occupied = record.occupied;
  OccupiedByFile = record.occupiedByFile;
  OccupiedDiagA1H8 = record.occupiedDiagA1H8;
  OccupiedDiagA8H1 = record.occupiedDiagA8H1;
  PositionKey = record.positionKey;
  PawnKey = record.pawnKey;
  std::copy(std::begin(record.kingSquare), std::end(record.kingSquare), KingSquare);
  CastlingRights = record.castlingRights;
  EnPassantSquare = record.enPassantSquare;
  TotalMaterial = record.totalMaterial;
  std::copy(std::begin(record.pieceMaterial), std::end(record.pieceMaterial), PieceMaterial);
  std::copy(std::begin(record.pawnCount), std::end(record.pawnCount), PawnCount);
  std::copy_n(record.history, record.historyLength, HistoryStack);
  // The top returns to the last copied entry, so length 5 gives index 4. An empty record puts the
  // top at index 0 with that entry blanked, so there is always a current entry.
  HistoryTop = HistoryStack + std::max(record.historyLength - 1, 0);
  if (record.historyLength == 0) *HistoryTop = HistoryEntry{};
}

void SavePositionSnapshot(UndoRecord& undo) {
  undo.SavedOccupied = Occupied;
  // Only the mover's colour set is kept. Unmake rebuilds the opponent's by adding the captured
  // square back.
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
