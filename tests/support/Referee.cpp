/*
 * Both methods generate the engine's pseudo-legal moves and drop those after which the mover's
 * king is attacked. Moves accepted by Play stay on the working position, each with its own undo
 * record, while LegalMoves makes and unmakes its trial moves on the record of the current ply.
 */
#include "support/Referee.h"

#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Setup.h"
#include "position/Tables.h"

namespace zelkor::testing {

// Holds 600 undo records, one per accepted move; the tables are initialised before the setup text
// is read.
Referee::Referee(const char* setupText) : undoRecords_(600) {
  InitTables();
  ready_ = SetupBoard(setupText);
}

std::vector<std::string> Referee::LegalMoves() {
  std::vector<MoveEntry> moves(MaxMoves);
  MoveEntry* end = GenerateAllMoves[SideToMove](moves.data());
  std::vector<std::string> legal;
  // The slot of the current ply is free, because only an accepted Play advances ply_, so every
  // trial can reuse it.
  UndoRecord& trial = undoRecords_[static_cast<std::size_t>(ply_)];
  for (MoveEntry* entry = moves.data(); entry != end; ++entry) {
    Colour mover = SideToMove;
    SavePositionSnapshot(trial);
    MakeMove(entry->Move, trial);
    // mover is read before MakeMove because making the move switches the side to move.
    bool ok = !KingAttacked(entry->Move, mover);
    UnmakeMove(entry->Move, trial);
    if (!ok) continue;
    char text[MoveTextSize];
    MoveToText(text, entry->Move);
    legal.emplace_back(text);
  }
  return legal;
}

bool Referee::Play(const std::string& moveText) {
  std::vector<MoveEntry> moves(MaxMoves);
  MoveEntry* end = GenerateAllMoves[SideToMove](moves.data());
  for (MoveEntry* entry = moves.data(); entry != end; ++entry) {
    char text[MoveTextSize];
    MoveToText(text, entry->Move);
    if (moveText != text) continue;
    UndoRecord& undo = undoRecords_[static_cast<std::size_t>(ply_)];
    Colour mover = SideToMove;
    SavePositionSnapshot(undo);
    MakeMove(entry->Move, undo);
    // An illegal move is unmade again, so the position is as it was and ply_ does not advance.
    if (KingAttacked(entry->Move, mover)) {
      UnmakeMove(entry->Move, undo);
      return false;
    }
    ++ply_;
    return true;
  }
  return false;
}

}  // namespace zelkor::testing
