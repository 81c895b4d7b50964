/*
 * Copies the engine's global position variables into a PositionState, names the fields where two
 * copies differ, and plays a line of coordinate moves onto the working position. A state taken
 * before and after a make, unmake or setup can be compared with ==, and Differences turns a
 * mismatch into a readable message. PlayMoves looks each move up through the slow legal generator
 * and makes it for good, so the working position moves forward.
 */
#include "support/PositionState.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "position/MakeMove.h"
#include "support/SimpleMoves.h"

namespace zelkor::testing {

// Copies every array and scalar by value; historyTop is only a pointer, so a copy records where
// the top of the history stood, not the entries it points at.
PositionState PositionState::Take() {
  PositionState state{};
  state.sideToMove = SideToMove;
  std::copy(std::begin(Board), std::end(Board), state.board);
  std::copy(std::begin(PieceSet), std::end(PieceSet), state.pieceSet);
  std::copy(std::begin(ColourSet), std::end(ColourSet), state.colourSet);
  state.occupied = Occupied;
  state.byFile = OccupiedByFile;
  state.diagA1H8 = OccupiedDiagA1H8;
  state.diagA8H1 = OccupiedDiagA8H1;
  state.positionKey = PositionKey;
  state.pawnKey = PawnKey;
  std::copy(std::begin(KingSquare), std::end(KingSquare), state.kingSquare);
  state.castlingRights = CastlingRights;
  state.enPassantSquare = EnPassantSquare;
  state.totalMaterial = TotalMaterial;
  std::copy(std::begin(PieceMaterial), std::end(PieceMaterial), state.pieceMaterial);
  std::copy(std::begin(PawnCount), std::end(PawnCount), state.pawnCount);
  state.historyTop = HistoryTop;
  return state;
}

// Each field that differs appends its name and a space, so a non-empty result ends with a space
// and equal states give an empty string; arrays compare element by element.
std::string Differences(const PositionState& a, const PositionState& b) {
  std::ostringstream text;
  auto field = [&](const char* name, bool same) {
    if (!same) text << name << " ";
  };
  field("SideToMove", a.sideToMove == b.sideToMove);
  field("Board", std::equal(std::begin(a.board), std::end(a.board), b.board));
  field("PieceSet", std::equal(std::begin(a.pieceSet), std::end(a.pieceSet), b.pieceSet));
  field("ColourSet", std::equal(std::begin(a.colourSet), std::end(a.colourSet), b.colourSet));
  field("Occupied", a.occupied == b.occupied);
  field("OccupiedByFile", a.byFile == b.byFile);
  field("OccupiedDiagA1H8", a.diagA1H8 == b.diagA1H8);
  field("OccupiedDiagA8H1", a.diagA8H1 == b.diagA8H1);
  field("PositionKey", a.positionKey == b.positionKey);
  field("PawnKey", a.pawnKey == b.pawnKey);
  field("KingSquare", std::equal(std::begin(a.kingSquare), std::end(a.kingSquare), b.kingSquare));
  field("CastlingRights", a.castlingRights == b.castlingRights);
  field("EnPassantSquare", a.enPassantSquare == b.enPassantSquare);
  field("TotalMaterial", a.totalMaterial == b.totalMaterial);
  field("PieceMaterial", std::equal(std::begin(a.pieceMaterial), std::end(a.pieceMaterial), b.pieceMaterial));
  field("PawnCount", std::equal(std::begin(a.pawnCount), std::end(a.pawnCount), b.pawnCount));
  field("HistoryTop", a.historyTop == b.historyTop);
  return text.str();
}

// Splits on whitespace, so empty text plays nothing and gives true; at the first word that is not
// a legal move it stops, with the moves before it already made.
bool PlayMoves(const std::string& moves) {
  std::istringstream words(moves);
  std::string word;
  while (words >> word) {
    const Move move = FindMove(word);
    if (move == 0) return false;
    // A fresh local record per move is enough, because nothing here is ever unmade.
    UndoRecord undo{};
    MakeMove(move, undo);
  }
  return true;
}

}  // namespace zelkor::testing
