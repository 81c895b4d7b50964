// The working position and the key history of its game and search line, one of each per thread: the main
// thread's is the game position, and every search thread searches a copy of it. Also the game snapshot that
// the main thread reads while the worker searches, and the undo record of make/unmake.
#pragma once

#include "position/Types.h"

namespace zelkor {

// ---- The working position. Only setup, make/unmake and game moves write these. Each thread has its own. ----
extern thread_local constinit Colour SideToMove;
extern thread_local constinit PieceCode Board[64];
extern thread_local constinit Bitboard PieceSet[11];  // indexed by piece code 1..10; kings have no set
extern thread_local constinit Bitboard ColourSet[2];
extern thread_local constinit Bitboard Occupied;
extern thread_local constinit Bitboard OccupiedByFile;
extern thread_local constinit Bitboard OccupiedDiagA1H8;
extern thread_local constinit Bitboard OccupiedDiagA8H1;
extern thread_local constinit HashKey PositionKey;
extern thread_local constinit uint32_t PawnKey;
extern thread_local constinit Square KingSquare[2];  // 100 while no king has been placed
extern thread_local constinit uint16_t CastlingRights;
extern thread_local constinit Square EnPassantSquare;  // 0 = none (a8 can never be an en-passant square)
extern thread_local constinit uint8_t TotalMaterial;
extern thread_local constinit uint8_t PieceMaterial[2];
extern thread_local constinit uint8_t PawnCount[2];

inline constexpr Square NoKing = 100;

// ---- Keys of the game and the search line; HistoryTop is the current position's entry. ----
inline constexpr int HistorySize = 1024;
extern thread_local constinit HistoryEntry HistoryStack[HistorySize];
extern thread_local constinit HistoryEntry* HistoryTop;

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

// A whole working position with its key history, to hand a position from one thread to another.
struct PositionRecord {
  Colour sideToMove;
  PieceCode board[64];
  Bitboard pieceSet[11];
  Bitboard colourSet[2];
  Bitboard occupied, occupiedByFile, occupiedDiagA1H8, occupiedDiagA8H1;
  HashKey positionKey;
  uint32_t pawnKey;
  Square kingSquare[2];
  uint16_t castlingRights;
  Square enPassantSquare;
  uint8_t totalMaterial;
  uint8_t pieceMaterial[2];
  uint8_t pawnCount[2];
  int historyLength;  // entries up to and including the current position's
  HistoryEntry history[HistorySize];
};

// Copies the calling thread's working position into `record`, or `record` into it.
void CapturePosition(PositionRecord& record);
void RestorePosition(const PositionRecord& record);

// Copies what unmake restores (keys, occupancy sets, the mover's colour set, rights, en passant).
void SavePositionSnapshot(UndoRecord& undo);

}  // namespace zelkor
