// The game as played since its setup: the text it started from and its moves. Taking moves back sets the
// start up again and replays the rest, so the board, the key history (repetitions, fifty-move count) and
// the game snapshot are exactly what they were when the position was last on the board.
#include <cstdio>
#include <cstring>

#include "book/Book.h"
#include "engine/Engine.h"
#include "movegen/MoveList.h"
#include "platform/Log.h"
#include "position/MakeMove.h"
#include "position/Setup.h"
#include "search/Search.h"

namespace zelkor {

namespace {

// Longer games are played on, but can no longer be taken back.
constexpr int MaxGameLine = 2048;
constexpr std::size_t SetupTextSize = 256;

char setupText[SetupTextSize];
Move gameMoves[MaxGameLine];
int movesPlayed = 0;
bool lineKept = false;  // false: no setup recorded, or the game outgrew the record

}  // namespace

void StartGameLine(const char* text) {
  lineKept = std::strlen(text) < SetupTextSize;
  if (lineKept) std::strcpy(setupText, text);
  movesPlayed = 0;
}

void ForgetGameLine() {
  lineKept = false;
  movesPlayed = 0;
}

void RecordGameMove(Move move) {
  if (!lineKept) return;
  if (movesPlayed == MaxGameLine) {
    LogLine("-M: the game is too long to be taken back any more");
    ForgetGameLine();
    return;
  }
  gameMoves[movesPlayed++] = move;
}

int GameMovesPlayed() { return lineKept ? movesPlayed : 0; }

bool TakeBackGameMoves(int count) {
  if (count < 1 || count > GameMovesPlayed()) {
    LogLine("-M: cannot take back ", count, " moves: ", GameMovesPlayed(), " played");
    return false;
  }
  // The setup was accepted once; the same text is accepted again.
  if (!SetupBoard(setupText)) {
    LogLine("-M: the game's start could not be set up again");
    ForgetGameLine();
    return false;
  }
  // Search results may have replaced book entries since: the book is stored again for its position.
  if (std::strcmp(setupText, StartPositionText) == 0) LoadBook(BookPath().c_str());
  movesPlayed -= count;
  for (int i = 0; i < movesPlayed; ++i) {
    MakeHistoryRoom();
    UndoRecord undo;
    SavePositionSnapshot(undo);
    MakeMove(gameMoves[i], undo);
  }
  RefreshGameSnapshot();
  ClearHistory();
  char key[24];
  std::snprintf(key, sizeof key, "%x %x", static_cast<unsigned>(PositionKey >> 32),
                static_cast<unsigned>(PositionKey & 0xFFFFFFFFu));
  LogLine("-M: took back ", count, " moves: ", key);
  return true;
}

}  // namespace zelkor
