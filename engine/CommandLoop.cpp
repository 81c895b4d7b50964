#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "games/Convert.h"
#include "notation/Notation.h"
#include "platform/Console.h"
#include "platform/Log.h"
#include "platform/Version.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "setup/NewPosition.h"

namespace zelkor {

namespace {

InputReader input(stdin);
char word[WordBufferSize];
// The word in `word` was read while the engine thought and is still to be handled.
bool wordPending = false;
// Analysis mode: between "analyze" and "exit" every position is searched and no move is played.
bool analysing = false;

// "setboard" reads at most this much of its line, the line end included.
constexpr std::size_t SetboardTextLimit = 254;

// What the engine tells the interface it understands, between "done=0" and "done=1": pings, its name,
// no interrupt signals (it reads its input while thinking), analysis, no "white"/"black", the memory for
// its table, no node-rate time control, the number of search threads ("cores"), root moves left out
// ("exclude"/"include").
constexpr const char* Features[] = {"ping=1",   "sigint=0", "analyze=1", "colors=0",
                                    "memory=1", "nps=0",    "smp=1",     "exclude=1"};

// The option for the number of lines each iteration reports.
constexpr const char* MultiPvOption = "MultiPV";

// Switches the worker reads as they change: handled at once, also while the engine thinks.
constexpr const char* Switches[] = {"post", "nopost", "easy", "hard"};

// Words that do not need the engine's move at once: while it thinks they wait until the move is sent. Any
// other word but "?", "ping", "hint" and the switches makes the engine move now and is handled after.
constexpr const char* WordsThatWait[] = {"time",   "otim", "computer", "name",     "rating",
                                         "random", "draw", "accepted", "rejected", "ics"};

// A "ping" read while the engine thinks: answered right after its move, so that the pong follows it.
char deferredPong[WordBufferSize + 8];
bool pongDeferred = false;
// A "hint" read while the engine thinks: answered right after its move, with the reply it then expects.
// The input is still watched, so a later "?" still moves at once.
bool hintDeferred = false;

// Said after the protocol message to a first word that is neither "xboard" nor "uci" (a person at the console).
constexpr const char* UciHintText = "It also speaks UCI: send \"uci\" as the first line for a UCI session.\n";

constexpr const char* TestPositionText = "4rr2/5ppk/1n6/1pQ4p/p2P3P/2P4R/1q3PP1/R5K1 w - -";

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Stops the engine and, if it was pondering, takes the expected reply back so that the board is the game's.
// Every command that stops the engine goes through here, so no pondering move outlives a command, and no
// line of a search (an analysis) is printed once the command that ends it has been read.
void StopOnGameBoard() {
  SilenceThinking();
  StopEngine();
  TakeBackPonderMove();
}

// The same for commands that leave the game as it is being played: an engine that was waiting for the
// opponent's move (or pondering on it) waits again afterwards.
void StopKeepingTheGame() {
  const uint32_t state = EngineState;
  StopOnGameBoard();
  if (state == Waiting || state == Pondering) EngineState = Waiting;
}

bool IsOneOf(const char* text, const char* const* first, const char* const* last) {
  for (; first != last; ++first) {
    if (std::strcmp(text, *first) == 0) return true;
  }
  return false;
}

// Reads the rest of the command's line, without its line end and the blanks around it.
void ReadArguments(char* text, std::size_t capacity) {
  input.ReadRestOfLine(text, capacity);
  std::size_t length = std::strlen(text);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ' ||
                        text[length - 1] == '\t')) {
    text[--length] = '\0';
  }
  const std::size_t blanks = std::strspn(text, " \t");
  std::memmove(text, text + blanks, length - blanks + 1);
}

bool RunCommand();

void FormatPong(char* line, std::size_t capacity) {
  char text[WordBufferSize];
  ReadArguments(text, sizeof text);
  std::snprintf(line, capacity, "pong %s\n", text);
}

void GiveHint();

// The answers kept back while the engine thought, in an order that keeps every pong after what came before
// its ping.
void SendDeferredAnswers() {
  if (std::exchange(hintDeferred, false)) GiveHint();
  if (std::exchange(pongDeferred, false)) Send(deferredPong);
}

InputVerdict WatchInputWhileThinking() {
  if (!InputWaiting(stdin, 0)) return InputVerdict::None;
  // The end of the input lets the engine move in its own time; the loop then ends.
  if (!input.ReadWord(word)) return InputVerdict::KeepThinking;
  const bool moveNow = std::strcmp(word, "?") == 0;
  const bool ping = std::strcmp(word, "ping") == 0 && !pongDeferred;
  const bool hint = std::strcmp(word, "hint") == 0;
  if (moveNow || ping || hint || IsOneOf(word, std::begin(Switches), std::end(Switches))) {
    LogLine("::cmd:: ", word);
    if (moveNow) return InputVerdict::MoveNow;
    if (ping) {
      FormatPong(deferredPong, sizeof deferredPong);
      pongDeferred = true;
    } else if (hint) {
      hintDeferred = true;
    } else {
      RunCommand();
    }
    return InputVerdict::None;
  }
  wordPending = true;
  return IsOneOf(word, std::begin(WordsThatWait), std::end(WordsThatWait)) ? InputVerdict::KeepThinking
                                                                          : InputVerdict::MoveNow;
}

// "time N": the engine's clock. Only the number is read: "otim" is a command of its own, sent before or
// after it or not at all, and the word after the number is the next command.
void ReadTime() {
  int64_t clock;
  if (input.ReadNumber(clock)) SetEngineClock(clock);
}

// "otim N": the opponent's clock, which the budget does not use.
void ReadOpponentTime() {
  int64_t clock;
  input.ReadNumber(clock);
}

void ReadLevel() {
  char text[WordBufferSize];
  ReadArguments(text, sizeof text);
  SetLevelFromText(text);
}

void ReadMoveTime() {
  char text[WordBufferSize];
  ReadArguments(text, sizeof text);
  SetMoveTimeFromText(text);
}

void ReadDepthLimit() {
  int64_t depth;
  if (input.ReadNumber(depth)) SetDepthLimit(depth);
}

void ReadMemory() {
  int64_t megabytes;
  if (!input.ReadNumber(megabytes)) return;
  StopKeepingTheGame();
  SetTableMemory(megabytes);
}

// Answered once every command before it has been handled; the number comes back as it was sent.
void AnswerPing() {
  char line[WordBufferSize + 8];
  FormatPong(line, sizeof line);
  Send(line);
}

// A value out of range or unreadable: the interface is told, and the setting stays as it was.
void SendBadValue(const char* command) {
  char line[2 * WordBufferSize + 32];
  std::snprintf(line, sizeof line, "Error (bad value): %s\n", command);
  LogLine("-M: bad value: ", command);
  Send(line);
}

// "option NAME=VALUE": "Move Overhead" in milliseconds, and "MultiPV", the lines each iteration reports.
void ReadOption() {
  char text[WordBufferSize];
  ReadArguments(text, sizeof text);
  LogLine("-M: option ", text);
  char* value = std::strchr(text, '=');
  if (value == nullptr) return;
  *value++ = '\0';
  char* end = nullptr;
  const long long number = std::strtoll(value, &end, 10);
  const bool overhead = std::strcmp(text, MoveOverheadOption) == 0;
  const bool lines = std::strcmp(text, MultiPvOption) == 0;
  if (!overhead && !lines) {
    LogLine("-M: option not understood");
    return;
  }
  if (overhead) {
    if (end == value) {
      LogLine("-M: option not understood");
    } else {
      SetMoveOverhead(number);
    }
    return;
  }
  StopKeepingTheGame();
  if (end == value || *end != '\0' || !SetPrincipalLines(number)) {
    char command[WordBufferSize + 16];
    std::snprintf(command, sizeof command, "option %s=%s", text, value);
    SendBadValue(command);
  }
}

// "cores N": the number of search threads, changed between searches as the table's memory is.
void ReadCores() {
  char text[WordBufferSize];
  ReadArguments(text, sizeof text);
  char* end = nullptr;
  const long long threads = std::strtoll(text, &end, 10);
  StopKeepingTheGame();
  if (end == text || *end != '\0' || !SetThreadCount(threads)) {
    char command[WordBufferSize + 8];
    std::snprintf(command, sizeof command, "cores %s", text);
    SendBadValue(command);
    return;
  }
  LogLine("-M: cores ", threads);
}

// "exclude MOVE|all", "include MOVE|all": the root moves of the game position's next searches. The
// running search (an analysis) ends; the loop starts it again with the new moves.
void ChangeRootMoves(bool exclude) {
  char text[WordBufferSize];
  ReadArguments(text, sizeof text);
  StopKeepingTheGame();
  if (!Control.positionReady) return;
  if (std::strcmp(text, "all") == 0) {
    if (exclude) {
      ExcludeAllRootMoves();
    } else {
      AllowAllRootMoves();
    }
    return;
  }
  const Move move = ParseGameMove(text);
  if (exclude ? ExcludeRootMove(move) : IncludeRootMove(move)) return;
  char command[WordBufferSize + 16];
  std::snprintf(command, sizeof command, "%s %s", exclude ? "exclude" : "include", text);
  LogLine("-M: not a legal move: ", command);
  char line[WordBufferSize + 48];
  std::snprintf(line, sizeof line, "Error (not a legal move): %s\n", command);
  Send(line);
}

// The interface's answers to the feature lines: nothing to do, but the named feature is no command.
void ReadFeatureAnswer() {
  char text[WordBufferSize];
  ReadArguments(text, sizeof text);
  LogLine("-M: feature ", word, ": ", text);
}

// The move the engine expects from the side to move: the one it ponders on, or the table's move for the
// game position when no search runs.
void GiveHint() {
  Move hint = Control.ponderMove;
  const uint32_t state = EngineState;
  if (hint == 0 && Control.positionReady && (state == Idle || state == Waiting)) {
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    if (entry != nullptr && IsLegalGameMove(entry->move())) hint = entry->move();
  }
  if (hint == 0) return;
  char text[MoveTextSize];
  MoveToText(text, hint);
  char line[24];
  std::snprintf(line, sizeof line, "Hint: %s\n", text);
  Send(line);
}

void TakeBack(int count) {
  StopKeepingTheGame();
  if (Control.positionReady) TakeBackGameMoves(count);
}

// Pondering off; a running ponder search ends now, its expected move taken back as on a ponder miss, and the
// engine waits for the opponent's move. While it thinks for its own move only the switch changes.
void HandleEasy() {
  Control.ponderEnabled = false;
  if (EngineState == Pondering) StopKeepingTheGame();
}

void HandleAnalyze() {
  StopOnGameBoard();
  analysing = true;
}

void HandleExit() {
  if (!analysing) return;
  analysing = false;
  StopOnGameBoard();
}

// A position the engine cannot play on: the interface shows the message, and nothing is played or searched
// until a later setup succeeds.
void RefusePosition() {
  LogLine("-M: tellusererror Illegal position");
  Send("tellusererror Illegal position\n");
}

// The answer to a command that needs a position ("go", a move) while none is set up: an error line in the
// protocol's form, so that an interface waiting for a move is told it will not come.
void SendNoPosition() {
  char line[WordBufferSize + 32];
  std::snprintf(line, sizeof line, "Error (no position set up): %s\n", word);
  Send(line);
}

void ReplyToMove() {
  if (!ReplyFromBook()) ReplyAfterSearch();
}

// The opponent's move (or any move in force mode or analysis).
void HandleMove(Move move) {
  if (EngineState == Pondering && move != 0 && move == Control.ponderMove) {
    Control.ponderMove = 0;
    RecordGameMove(move);
    LogLine("-GOOD PONDER");
    ReplyAfterSearch();
    return;
  }
  uint32_t state = EngineState;
  const bool ponderMiss = state == Pondering;
  if (ponderMiss) {
    LogLine("-BAD PONDER");
    StopOnGameBoard();
    // The engine still answers the opponent, also when the move below turns out to be unplayable.
    state = Waiting;
    EngineState = Waiting;
  } else if (state == Analysing) {
    // Played like a move in force mode; the loop then analyses the new position.
    StopOnGameBoard();
    state = Idle;
  }
  if (!Control.positionReady) {
    LogLine("-M: no position set up, move ignored: ", word);
    SendNoPosition();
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
  // After a ponder miss the engine was searching, so it is out of the book: it searches at once.
  if (ponderMiss) {
    ReplyAfterSearch();
  } else if (state == Waiting) {
    ReplyToMove();
  }
}

void HandleGo() {
  if (analysing) {
    LogLine("-M: go ignored in analysis");
    return;
  }
  StopOnGameBoard();
  if (!Control.positionReady) {
    LogLine("-M: no position set up, go ignored");
    SendNoPosition();
    return;
  }
  ReplyToMove();
}

// Takes note of a setup for takebacks: the game starts at `text` when it was accepted.
void NoteSetup(const char* text) {
  if (Control.positionReady) {
    StartGameLine(text);
  } else {
    ForgetGameLine();
  }
}

void HandleNew() {
  StopOnGameBoard();
  Control.positionReady = SetupPosition(StartPositionText, true);
  NoteSetup(StartPositionText);
  SetDepthLimit(0);
  EngineState = Waiting;
}

void HandleSetboard() {
  StopOnGameBoard();
  char text[SetboardTextLimit + 1];
  // A line too long for the buffer is refused whole rather than set up from its beginning.
  bool whole = input.ReadRestOfLine(text, sizeof text);
  LogLine("setboard ", text);
  Control.positionReady = whole && SetupPosition(text, true);
  NoteSetup(text);
  if (!Control.positionReady) RefusePosition();
}

void HandleSideToMove(Colour side) {
  StopOnGameBoard();
  if (!Control.positionReady || SideToMove == side) {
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
  Control.positionReady = SetupBoard(fen);
  NoteSetup(fen);
  if (!Control.positionReady) RefusePosition();
}

using Conversion = bool (*)(const char*, const char*);

void HandleConversion(Conversion convert) {
  StopOnGameBoard();
  char first[WordBufferSize], second[WordBufferSize];
  if (!input.ReadWord(first) || !input.ReadWord(second)) return;
  convert(first, second);
  // The conversion replayed its games on the working position: the game's board is gone.
  Control.positionReady = false;
  ForgetGameLine();
}

bool ConvertPgnFileCounted(const char* pgnName, const char* gameName) {
  int total = 0;
  return ConvertPgnFile(pgnName, gameName, total);
}

void HandleTest() {
  StopOnGameBoard();
  Control.movesPerPeriod = 1;
  Control.incrementMs = 0;
  Control.fixedMoveMs = 0;
  SetDepthLimit(0);
  Control.positionReady = SetupPosition(TestPositionText, true);
  NoteSetup(TestPositionText);
  EngineState = Waiting;
  Control.ponderEnabled = false;
  // Practically unlimited: the search runs until it ends by itself.
  Control.moveBudgetMs = (4123456689u / Control.movesPerPeriod) * 10 + Control.incrementMs;
  Control.engineClockMs = NoClock;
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
      {"easy", true, HandleEasy},
      {"hard", true, [] { Control.ponderEnabled = true; }},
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
      {"ping", true, AnswerPing},
      {"post", true, [] { postThinking = true; }},
      {"nopost", true, [] { postThinking = false; }},
      {"st", true, ReadMoveTime},
      {"sd", true, ReadDepthLimit},
      {"memory", true, ReadMemory},
      {"cores", true, ReadCores},
      {"exclude", true, [] { ChangeRootMoves(true); }},
      {"include", true, [] { ChangeRootMoves(false); }},
      {"undo", true, [] { TakeBack(1); }},
      {"remove", true, [] { TakeBack(2); }},
      {"hint", true, GiveHint},
      {"analyze", true, HandleAnalyze},
      {"exit", true, HandleExit},
      {"otim", true, ReadOpponentTime},
      {"option", true, ReadOption},
      {"accepted", true, ReadFeatureAnswer},
      {"rejected", true, ReadFeatureAnswer},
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

// The xboard handshake up to "feature done=1", which follows once the engine has started.
void SendFeatures() {
  Send("\n");
  Send("feature done=0\n");
  Send("feature setboard=1\n");
  char line[64];
  for (const char* feature : Features) {
    std::snprintf(line, sizeof line, "feature %s\n", feature);
    Send(line);
  }
  std::snprintf(line, sizeof line, "feature myname=\"Zelkor %s\"\n", Version);
  Send(line);
  // Shown in the interface's engine settings; sent back as "option Move Overhead=N".
  std::snprintf(line, sizeof line, "feature option=\"%s -spin %u 0 %u\"\n", MoveOverheadOption,
                DefaultMoveOverheadMs, MostMoveOverheadMs);
  Send(line);
  std::snprintf(line, sizeof line, "feature option=\"%s -spin 1 1 %d\"\n", MultiPvOption, MostPrincipalLines);
  Send(line);
}

}  // namespace

void CommandLoop(const char* firstWord) {
  word[0] = '\0';
  wordPending = false;
  pongDeferred = false;
  hintDeferred = false;
  analysing = false;
  if (firstWord == nullptr || std::strncmp(firstWord, "xboard", 6) != 0) {
    Send("Engine works only with xboard protocol ver. 2\n");
    Send(UciHintText);
    // A person at the console may have typed a command: it is handled first.
    if (firstWord != nullptr) std::snprintf(word, sizeof word, "%s", firstWord);
    wordPending = word[0] != '\0';
  }
  SendFeatures();
  EngineState = Waiting;
  StartEngineCore();
  Send("feature done=1\n");
  AttachFrontEnd({WriteXboardThinking, WatchInputWhileThinking});
  // The end of the input ends the engine as "quit" does.
  while (std::exchange(wordPending, false) || input.ReadWord(word)) {
    LogLine("::cmd:: ", word);
    if (StartsWith(word, "time")) {
      ReadTime();
      continue;
    }
    Move move = ParseGameMove(word);
    uint32_t state = EngineState;
    bool movesPlayable = state == Pondering || state == Waiting || state == Idle || state == Analysing;
    if (movesPlayable && (move != 0 || BeginsWithSquares(word))) {
      HandleMove(move);
    } else if (!RunCommand()) {
      break;
    }
    SendDeferredAnswers();
    // A position that changed in analysis is analysed afresh; one whose analysis ended by itself is not.
    // After "exclude all" there is nothing to analyse until a move is let back in.
    if (analysing && Control.positionReady && EngineState != Analysing && !EveryRootMoveExcluded()) {
      StartAnalysis();
    }
  }
  SendDeferredAnswers();
  EndEngineCore();
  DetachFrontEnd();
}

}  // namespace zelkor
