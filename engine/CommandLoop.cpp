#include <csignal>
#include <cstdio>
#include <cstring>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "games/Convert.h"
#include "notation/Notation.h"
#include "platform/Log.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "setup/NewPosition.h"

namespace zelkor {

bool positionReady = false;

namespace {

InputReader input(stdin);
char word[WordBufferSize];

// "setboard" reads at most this much of its line, the line end included.
constexpr std::size_t SetboardTextLimit = 254;

constexpr const char* TestPositionText = "4rr2/5ppk/1n6/1pQ4p/p2P3P/2P4R/1q3PP1/R5K1 w - -";

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Stops the engine and, if it was pondering, takes the expected reply back so that the board is the game's.
// Every command that stops the engine goes through here, so no pondering move outlives a command.
void StopOnGameBoard() {
  StopEngine();
  TakeBackPonderMove();
}

void ReadTime() {
  int64_t clock, opponentClock;
  char opponentWord[WordBufferSize];
  if (!input.ReadNumber(clock)) return;
  SetEngineClock(clock);
  // The interface's "otim" and the opponent's clock follow; neither is used.
  if (input.ReadWord(opponentWord)) input.ReadNumber(opponentClock);
}

void ReadLevel() {
  int64_t moves, baseMinutes, increment;
  if (!input.ReadNumber(moves)) return;
  // The base time plays no part in the budget: the clock in "time" says all. A base such as "5:00" ends the
  // numbers at its ':', and the increment is then kept.
  bool complete = input.ReadNumber(baseMinutes) && input.ReadNumber(increment);
  SetLevel(&moves, complete ? &increment : nullptr);
}

void ReplyToMove() {
  if (!ReplyFromBook()) ReplyAfterSearch();
}

// The opponent's move (or any move in force mode).
void HandleMove(Move move) {
  if (EngineState == Pondering && move == ponderMove) {
    ponderMove = 0;
    LogLine("-GOOD PONDER");
    ReplyAfterSearch();
    return;
  }
  uint32_t state = EngineState;
  if (state == Pondering) {
    LogLine("-BAD PONDER");
    StopOnGameBoard();
    // The engine still answers the opponent, also when the move below turns out to be unplayable.
    state = Waiting;
    EngineState = Waiting;
  }
  if (!positionReady) {
    LogLine("-M: no position set up, move ignored: ", word);
    return;
  }
  if (!IsLegalGameMove(move)) {
    LogLine("-M: illegal move ignored: ", word);
    char line[WordBufferSize + 16];
    std::snprintf(line, sizeof line, "Illegal move: %s\n", word);
    Send(line);
    return;
  }
  PlayGameMove(move);
  if (state == Waiting) ReplyToMove();
}

void HandleGo() {
  StopOnGameBoard();
  if (!positionReady) {
    LogLine("-M: no position set up, go ignored");
    return;
  }
  ReplyToMove();
}

void HandleNew() {
  StopOnGameBoard();
  positionReady = SetupPosition(StartPositionText, true);
  EngineState = Waiting;
}

void HandleSetboard() {
  StopOnGameBoard();
  char text[SetboardTextLimit + 1];
  // A line too long for the buffer is refused whole rather than set up from its beginning.
  bool whole = input.ReadRestOfLine(text, sizeof text);
  LogLine("setboard ", text);
  positionReady = whole && SetupPosition(text, true);
  if (!positionReady) LogLine("-M: tellusererror Illegal position");
}

void HandleSideToMove(Colour side) {
  StopOnGameBoard();
  if (!positionReady || SideToMove == side) {
    SideToMove = side;
    GameSnapshot.GameSideToMove = side;
    return;
  }
  // With the other side to move, the en-passant square, a check on the side that moved (its king could now
  // be taken) and the repetition history no longer fit the position: it is set up afresh from its own FEN,
  // and an impossible one is refused like a bad "setboard".
  char fen[100];
  SideToMove = side;
  PositionToFen(fen);
  positionReady = SetupBoard(fen);
  if (!positionReady) LogLine("-M: tellusererror Illegal position");
}

using Conversion = bool (*)(const char*, const char*);

void HandleConversion(Conversion convert) {
  StopOnGameBoard();
  char first[WordBufferSize], second[WordBufferSize];
  if (!input.ReadWord(first) || !input.ReadWord(second)) return;
  convert(first, second);
  // The conversion replayed its games on the working position: the game's board is gone.
  positionReady = false;
}

bool ConvertPgnFileCounted(const char* pgnName, const char* gameName) {
  int total = 0;
  return ConvertPgnFile(pgnName, gameName, total);
}

void HandleTest() {
  StopOnGameBoard();
  movesPerPeriod = 1;
  incrementMs = 0;
  positionReady = SetupPosition(TestPositionText, true);
  EngineState = Waiting;
  ponderEnabled = false;
  // Practically unlimited: the search runs until it ends by itself.
  moveBudgetMs = (4123456689u / movesPerPeriod) * 10 + incrementMs;
  engineClockMs = NoClock;
}

// Runs the command the word names; false for "quit".
bool RunCommand() {
  struct Command {
    const char* name;
    bool wholeWord;
    void (*run)();
  };
  static constexpr Command Commands[] = {
      {"go", false, HandleGo},
      {"new", false, HandleNew},
      {"result", false, HandleNew},
      {"level", false, ReadLevel},
      {"force", false, StopOnGameBoard},
      {"setboard", false, HandleSetboard},
      {"easy", true, [] { ponderEnabled = false; }},
      {"hard", true, [] { ponderEnabled = true; }},
      {"quit", false, nullptr},
      {"white", false, [] { HandleSideToMove(White); }},
      {"black", false, [] { HandleSideToMove(Black); }},
      {"pgn2game", true, [] { HandleConversion(ConvertPgnFileCounted); }},
      {"pgnlist2game", true, [] { HandleConversion(ConvertPgnList); }},
      {"game2pgn", true, [] { HandleConversion(ConvertGamesToPgn); }},
      {"game2pos", true, [] { HandleConversion(ConvertGamesToPositions); }},
      {"benchmark", true, [] {
         StopOnGameBoard();
         Send("Define __STAT\n");
       }},
      {"test", true, HandleTest},
  };
  for (const Command& command : Commands) {
    bool matches = command.wholeWord ? std::strcmp(word, command.name) == 0 : StartsWith(word, command.name);
    if (!matches) continue;
    if (command.run == nullptr) return false;
    command.run();
    return true;
  }
  return true;
}

}  // namespace

bool EngineStartup() {
  bookMovePlayed = false;
  EngineState = Waiting;
  // The interface sends SIGINT before many of its commands; a closed standard output must give write
  // errors, not the end of the process.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::fflush(nullptr);

  if (!input.ReadWord(word) || std::strncmp(word, "xboard", 6) != 0) {
    Send("Engine works only with xboard protocol ver. 2\n");
  }
  Send("\n");
  Send("feature done=0\n");
  Send("feature setboard=1\n");

  EngineState = Waiting;
  LaunchWorker();
  InitTables();
  ClearTranspositionTable();
  Send("feature done=1\n");
  return true;
}

void CommandLoop() {
  word[0] = '\0';
  ponderEnabled = true;
  EngineState = Idle;
  if (!EngineStartup()) return;
  // The end of the input ends the engine as "quit" does.
  while (input.ReadWord(word)) {
    LogLine("::cmd:: ", word);
    if (StartsWith(word, "time")) {
      ReadTime();
      continue;
    }
    Move move = ParseGameMove(word);
    uint32_t state = EngineState;
    if (move != 0 && (state == Pondering || state == Waiting || state == Idle)) {
      HandleMove(move);
      continue;
    }
    if (!RunCommand()) break;
  }
  EndWorker();
}

}  // namespace zelkor
