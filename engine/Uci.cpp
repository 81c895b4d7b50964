// The UCI command loop: line by line, over the same game position, worker thread, book and time budget as
// the xboard loop. The main thread never blocks on a search, so "isready", "stop" and "ponderhit" are
// answered while the engine thinks.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "book/Book.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Uci.h"
#include "movegen/MoveList.h"
#include "notation/Notation.h"
#include "platform/Log.h"
#include "platform/Version.h"
#include "position/MakeMove.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "setup/NewPosition.h"

namespace zelkor {

bool uciOwnBook = true;
bool uciPonder = true;

namespace {

// One command line; "position" lines of long games are the longest. A longer line is refused whole.
constexpr std::size_t LineSize = 1 << 16;
// The FEN fields of "position fen".
constexpr std::size_t FenSize = 128;
InputReader uciInput(stdin);
char line[LineSize];

// The position as last set up: its base (FEN text) and the moves played from it, each word once, separated
// by one blank. A "position" that only adds moves to these plays just the new ones.
char lastBase[FenSize];
char lastMoves[LineSize];
char moves[LineSize];
// Set when the next "position" must start a new game: clear the caches and load the book.
bool newGamePending = true;

// The next blank-separated word, terminated in place; null at the end of the line.
char* NextWord(char*& cursor) {
  while (*cursor == ' ' || *cursor == '\t') ++cursor;
  if (*cursor == '\0') return nullptr;
  char* word = cursor;
  while (*cursor != '\0' && *cursor != ' ' && *cursor != '\t') ++cursor;
  if (*cursor != '\0') *cursor++ = '\0';
  return word;
}

// Names and values of the protocol compare without regard to case.
bool Equal(const char* a, const char* b) {
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

// A decimal number, or false.
bool ReadNumber(const char* text, int64_t& value) {
  if (text == nullptr) return false;
  char* end;
  long long parsed = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0') return false;
  value = parsed;
  return true;
}

void SendHandshake() {
  char name[64];
  std::snprintf(name, sizeof name, "id name Zelkor %s\n", Version);
  Send(name);
  Send("id author the Zelkor developers\n");
  char hash[96];
  std::snprintf(hash, sizeof hash, "option name Hash type spin default %lld min 1 max %lld\n",
                static_cast<long long>(TableMemoryMb(TableBuckets)),
                static_cast<long long>(TableMemoryMb(MostTableBuckets)));
  Send(hash);
  Send("option name Ponder type check default true\n");
  Send("option name OwnBook type check default true\n");
  Send("option name Clear Hash type button\n");
  char overhead[96];
  std::snprintf(overhead, sizeof overhead, "option name %s type spin default %u min 0 max %u\n", MoveOverheadOption,
                DefaultMoveOverheadMs, MostMoveOverheadMs);
  Send(overhead);
  char threads[96];
  std::snprintf(threads, sizeof threads, "option name Threads type spin default 1 min 1 max %d\n",
                MostSearchThreads());
  Send(threads);
  char lines[96];
  std::snprintf(lines, sizeof lines, "option name MultiPV type spin default 1 min 1 max %d\n", MostPrincipalLines);
  Send(lines);
  Send("uciok\n");
}

// ---- setoption name <id> [value <x>] ----

bool ReadCheck(const char* value, bool& setting) {
  if (Equal(value, "true")) setting = true;
  else if (Equal(value, "false")) setting = false;
  else return false;
  return true;
}

void HandleSetOption(char* cursor) {
  FinishGo();
  char name[64] = "";
  char value[64] = "";
  char* target = nullptr;
  std::size_t capacity = 0;
  for (char* word = NextWord(cursor); word != nullptr; word = NextWord(cursor)) {
    if (Equal(word, "name")) {
      target = name;
      capacity = sizeof name;
    } else if (Equal(word, "value") && target == name) {
      target = value;
      capacity = sizeof value;
    } else if (target != nullptr && std::strlen(target) + std::strlen(word) + 2 <= capacity) {
      if (target[0] != '\0') std::strcat(target, " ");
      std::strcat(target, word);
    }
  }
  LogLine("-M: setoption ", name, " = ", value);
  bool accepted = true;
  int64_t megabytes = 0;
  if (Equal(name, "Hash")) {
    // The same sizing as xboard's "memory"; the book lived in the old table.
    accepted = ReadNumber(value, megabytes) && megabytes >= 1;
    if (accepted) {
      SetTableMemory(megabytes);
      newGamePending = true;
    }
  } else if (Equal(name, "Ponder")) {
    accepted = ReadCheck(value, uciPonder);
  } else if (Equal(name, "OwnBook")) {
    bool before = uciOwnBook;
    accepted = ReadCheck(value, uciOwnBook);
    // The book is loaded, or left out, when the next game is set up.
    if (uciOwnBook != before) newGamePending = true;
  } else if (Equal(name, MoveOverheadOption)) {
    int64_t milliseconds = 0;
    accepted = ReadNumber(value, milliseconds) && milliseconds >= 0 && milliseconds <= MostMoveOverheadMs;
    if (accepted) SetMoveOverhead(milliseconds);
  } else if (Equal(name, "Threads")) {
    int64_t threads = 0;
    accepted = ReadNumber(value, threads) && SetThreadCount(threads);
  } else if (Equal(name, "MultiPV")) {
    int64_t lines = 0;
    accepted = ReadNumber(value, lines) && SetPrincipalLines(lines);
  } else if (Equal(name, "Clear Hash")) {
    ClearTranspositionTable();
    // The book lived in the table: the next position sets the game up afresh and loads it again.
    newGamePending = true;
  } else {
    char text[160];
    std::snprintf(text, sizeof text, "unknown option: %s", name);
    SendInfoString(text);
    return;
  }
  if (!accepted) {
    char text[160];
    std::snprintf(text, sizeof text, "option %s: value not understood: %s", name, value);
    SendInfoString(text);
  }
}

// ---- position startpos|fen <FEN> [moves ...] ----

// Plays the words of `text` as game moves; false (with a message) at the first that is not a legal move.
bool PlayMoves(const char* text) {
  char word[16];
  for (const char* p = text; *p != '\0';) {
    while (*p == ' ') ++p;
    std::size_t length = std::strcspn(p, " ");
    if (length == 0) break;
    std::size_t kept = std::min(length, sizeof word - 1);
    std::memcpy(word, p, kept);
    word[kept] = '\0';
    p += length;
    Move move = ParseGameMove(word);
    if (!IsLegalGameMove(move)) {
      char message[64];
      std::snprintf(message, sizeof message, "illegal move in position: %s", word);
      SendInfoString(message);
      LogLine("-M: ", message);
      return false;
    }
    PlayGameMove(move);
  }
  return true;
}

// Whether `longer` is `shorter` followed by more words (or the same).
bool ContinuesWith(const char* longer, const char* shorter, std::size_t& length) {
  length = std::strlen(shorter);
  return std::strncmp(longer, shorter, length) == 0 && (longer[length] == '\0' || longer[length] == ' ' ||
                                                       length == 0);
}

// Sets the board up from `base`: as a new game (caches cleared, the book loaded when the position begins
// its lines) or, within the same game, the board alone so that the table keeps what the engine has learnt.
bool SetUpBase(const char* base, int64_t reversibleCount) {
  bool sameGame = !newGamePending && std::strcmp(base, lastBase) == 0;
  if (sameGame) {
    if (!SetupBoard(base)) return false;
  } else {
    // The book is loaded here rather than by the setup, so that a failure is told the UCI way.
    if (!SetupPosition(base, false)) return false;
    if (uciOwnBook && IsBookStart() && !LoadBook(BookPath().c_str())) {
      SendInfoString("book error: Zelkor.book is missing, unreadable or damaged");
      LogLine("-\tbook error");
    }
  }
  newGamePending = false;
  int64_t count = std::clamp<int64_t>(reversibleCount, 0, int64_t{ReversibleCountCap});
  HistoryTop->ReversibleCount = static_cast<uint16_t>(count);
  return true;
}

void HandlePosition(char* cursor) {
  FinishGo();
  char base[FenSize] = "";
  int64_t reversibleCount = 0;
  char* word = NextWord(cursor);
  if (word != nullptr && Equal(word, "startpos")) {
    std::strcpy(base, StartPositionText);
    word = NextWord(cursor);
  } else if (word != nullptr && Equal(word, "fen")) {
    int field = 0;
    bool fits = true;
    for (word = NextWord(cursor); word != nullptr && !Equal(word, "moves");
         word = NextWord(cursor), ++field) {
      // The fifth field is the count of plies since the last capture or pawn move.
      if (field == 4 && !ReadNumber(word, reversibleCount)) reversibleCount = 0;
      if (std::strlen(base) + std::strlen(word) + 2 > sizeof base) fits = false;
      if (!fits) continue;
      if (base[0] != '\0') std::strcat(base, " ");
      std::strcat(base, word);
    }
    if (!fits) base[0] = '\0';
  }
  std::size_t length = 0;
  moves[0] = '\0';
  if (word != nullptr && Equal(word, "moves")) {
    for (word = NextWord(cursor); word != nullptr; word = NextWord(cursor)) {
      if (length > 0) moves[length++] = ' ';
      std::size_t size = std::strlen(word);
      std::memcpy(moves + length, word, size);
      length += size;
    }
    moves[length] = '\0';
  }
  LogLine("-M: position ", base, " moves: ", std::strlen(moves), " characters");

  std::size_t played = 0;
  bool continues = Control.positionReady && !newGamePending && std::strcmp(base, lastBase) == 0 &&
                   ContinuesWith(moves, lastMoves, played);
  if (continues) {
    Control.positionReady = PlayMoves(moves + played);
  } else if (base[0] == '\0' || !SetUpBase(base, reversibleCount)) {
    SendInfoString("bad position: the FEN cannot be read or is not a legal position");
    LogLine("-M: tellusererror Illegal position");
    Control.positionReady = false;
  } else {
    Control.positionReady = PlayMoves(moves);
  }
  if (Control.positionReady) {
    std::strcpy(lastBase, base);
    std::strcpy(lastMoves, moves);
  } else {
    lastMoves[0] = '\0';
  }
}

// ---- go ----

// The words of "go" that end a list of "searchmoves".
constexpr const char* GoWords[] = {"searchmoves", "ponder", "wtime", "btime", "winc", "binc", "movestogo",
                                   "depth", "nodes", "mate", "movetime", "infinite"};

// Whether the line at `cursor` goes on with a move of "searchmoves": a word that is not one of "go"'s.
bool MoveWordFollows(const char* cursor) {
  cursor += std::strspn(cursor, " \t");
  const std::size_t length = std::strcspn(cursor, " \t");
  if (length == 0) return false;
  char word[16];
  if (length >= sizeof word) return true;  // longer than any word of "go"
  std::memcpy(word, cursor, length);
  word[length] = '\0';
  return std::none_of(std::begin(GoWords), std::end(GoWords), [&word](const char* name) { return Equal(word, name); });
}

void HandleGo(char* cursor) {
  FinishGo();
  GoLimits limits;
  struct NumberWord {
    const char* name;
    int64_t* value;
  };
  const NumberWord numbers[] = {
      {"wtime", &limits.clockMs[White]},     {"btime", &limits.clockMs[Black]},
      {"winc", &limits.incrementMs[White]},  {"binc", &limits.incrementMs[Black]},
      {"movestogo", &limits.movesToGo},      {"movetime", &limits.moveTimeMs},
      {"depth", &limits.depth},              {"nodes", &limits.nodes},
      {"mate", &limits.mateMoves},
  };
  Move allowed[MaxMoves];
  int allowedCount = 0;
  bool restricted = false;
  for (char* word = NextWord(cursor); word != nullptr; word = NextWord(cursor)) {
    if (Equal(word, "infinite")) {
      limits.infinite = true;
      continue;
    }
    if (Equal(word, "ponder")) {
      limits.ponder = true;
      continue;
    }
    if (Equal(word, "searchmoves")) {
      // The moves up to the next word of "go"; a word that is no legal move is reported and passed over.
      restricted = true;
      while (MoveWordFollows(cursor)) {
        char* moveText = NextWord(cursor);
        if (!Control.positionReady) continue;  // answered below
        Move move = ParseGameMove(moveText);
        if (IsLegalGameMove(move)) {
          if (allowedCount < MaxMoves) allowed[allowedCount++] = move;
        } else {
          char text[96];
          std::snprintf(text, sizeof text, "searchmoves: not a legal move, passed over: %s", moveText);
          SendInfoString(text);
        }
      }
      continue;
    }
    for (const NumberWord& number : numbers) {
      if (!Equal(word, number.name)) continue;
      char* valueText = NextWord(cursor);
      if (!ReadNumber(valueText, *number.value)) *number.value = 0;
      break;
    }
  }
  if (!Control.positionReady) {
    SendInfoString("no position to search: send a legal position first");
    LogLine("-M: no position set up, go answered with a null move");
    Send("bestmove 0000\n");
    return;
  }
  if (restricted && allowedCount == 0) {
    SendInfoString("searchmoves names no legal move: every move is searched");
    restricted = false;
  }
  if (restricted) {
    RestrictRootMoves(allowed, allowedCount);
  } else {
    AllowAllRootMoves();
  }
  StartGo(limits);
}

void HandleNewGame(char*) {
  FinishGo();
  newGamePending = true;
}

struct Command {
  const char* name;
  void (*run)(char* rest);
};

constexpr Command Commands[] = {
    {"uci", [](char*) { SendHandshake(); }},
    {"isready", [](char*) { Send("readyok\n"); }},
    {"setoption", HandleSetOption},
    {"ucinewgame", HandleNewGame},
    {"position", HandlePosition},
    {"go", HandleGo},
    {"stop", [](char*) { FinishGo(); }},
    {"ponderhit", [](char*) { PonderHit(); }},
    {"debug", [](char*) {}},
    {"register", [](char*) {}},
    {"quit", nullptr},
};

// The command the line names, the cursor left after its word; null when there is none. A word that names no
// command is passed over and the rest of the line tried, as the protocol asks.
const Command* FindCommand(char*& cursor) {
  for (char* word = NextWord(cursor); word != nullptr; word = NextWord(cursor)) {
    for (const Command& command : Commands) {
      if (std::strcmp(word, command.name) == 0) return &command;
    }
  }
  return nullptr;
}

// Runs the command the line names; false for "quit".
bool RunLine(char* cursor) {
  const Command* command = FindCommand(cursor);
  if (command == nullptr) return true;
  if (command->run == nullptr) return false;
  command->run(cursor);
  return true;
}

// A line longer than the buffer, of which `cursor` holds the beginning, is not run. A "position" line is
// still a new position that cannot be set up: the previous one is not in force any more, so that "go"
// answers "bestmove 0000" rather than a move for the wrong side.
void RefuseLongLine(char* cursor) {
  const Command* command = FindCommand(cursor);
  if (command == nullptr || command->run != HandlePosition) {
    SendInfoString("line too long: ignored");
    return;
  }
  FinishGo();
  SendInfoString("position line too long (over 65535 characters): refused, no position in force");
  LogLine("-M: tellusererror Illegal position");
  Control.positionReady = false;
  lastMoves[0] = '\0';
}

}  // namespace

void UciLoop() {
  // Every session starts with the defaults and a new game.
  uciOwnBook = true;
  uciPonder = true;
  newGamePending = true;
  lastBase[0] = '\0';
  lastMoves[0] = '\0';
  EngineState = Idle;
  StartEngineCore();
  StartUciReplies();
  LogLine("::cmd:: uci");
  // The rest of the line that held "uci".
  uciInput.ReadRestOfLine(line, sizeof line);
  SendHandshake();
  for (;;) {
    bool whole = uciInput.ReadRestOfLine(line, sizeof line);
    if (line[0] == '\0') break;  // the end of the input ends the engine as "quit" does
    // Line ends of any system.
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = '\0';
    LogLine("::cmd:: ", line);
    if (!whole) {
      RefuseLongLine(line);
      continue;
    }
    if (!RunLine(line)) break;
  }
  EndUciReplies();
  EndEngineCore();
}

}  // namespace zelkor
