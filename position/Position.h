// The one working position, the game snapshot that the main thread reads while the worker searches, the
// key history of the game and search line, and the undo record of make/unmake.
#pragma once

#include "position/Types.h"

namespace zelkor {

// ---- The working position. Only setup, make/unmake and game moves write these. ----
extern Colour SideToMove;
extern PieceCode Board[64];
extern Bitboard PieceSet[11];  // indexed by piece code 1..10; kings have no set
extern Bitboard ColourSet[2];
extern Bitboard Occupied;
extern Bitboard OccupiedByFile;
extern Bitboard OccupiedDiagA1H8;
extern Bitboard OccupiedDiagA8H1;
extern HashKey PositionKey;
extern uint32_t PawnKey;
extern Square KingSquare[2];  // 100 while no king has been placed
extern uint16_t CastlingRights;
extern Square EnPassantSquare;  // 0 = none (a8 can never be an en-passant square)
extern uint8_t TotalMaterial;
extern uint8_t PieceMaterial[2];
extern uint8_t PawnCount[2];

inline constexpr Square NoKing = 100;

// ---- Keys of the game and the search line; HistoryTop is the current position's entry. ----
inline constexpr int HistorySize = 1024;
extern HistoryEntry HistoryStack[HistorySize];
extern HistoryEntry* HistoryTop;

// ---- Copy of the game position for the main thread while the worker owns the working position. ----
struct GameSnapshotRecord {
  PieceCode GameBoard[64];
  Colour GameSideToMove;
  Square GameEnPassant;
  uint16_t GameRights;
  Square GameKingSquare[2];  // indexed by colour, like KingSquare
};
extern GameSnapshotRecord GameSnapshot;

// Copies the working position into GameSnapshot.
void RefreshGameSnapshot();

// ---- What make saves and unmake restores: the position before the move, the moving piece's set and what
// the capture took. The search keeps one per ply inside its frame; readers of notation, books and game
// files keep their own. ----
struct UndoRecord {
  Bitboard SavedOccupied;
  Bitboard SavedMoverSet;
  Bitboard MovedPieceSet;  // the moving piece's set before the move (for promotions: the pawns')
  Bitboard SavedByFile;
  Bitboard SavedDiagA1H8;
  Bitboard SavedDiagA8H1;
  HashKey SavedKey;
  uint32_t SavedPawnKey;
  uint16_t SavedRights;
  Square SavedEnPassant;
  PieceCode CapturedPiece;
  int8_t MaterialDelta;
};

// Copies what unmake restores (keys, occupancy sets, the mover's colour set, rights, en passant).
void SavePositionSnapshot(UndoRecord& undo);

}  // namespace zelkor
