// What the engine answers an xboard interface when the input is out of the ordinary: clocks in either
// order, positions it refuses, moves it cannot read, switches while it thinks or ponders, analysis of a
// position that is given up, the move overhead; and the log a user would attach to a report, which the
// program's arguments leave alone. Every wait is on the protocol (ping and pong).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/EngineSession.h"
#include "support/Referee.h"

using namespace zelkor::testing;

namespace {

// A search that only "?" ends: an hour per move.
constexpr const char* EndlessMoveTime = "st 3600\n";
// The middlegame with Black to move (White's pieces as they stand): a position whose old lines, all White
// moves, cannot be read as lines of it, and the other way round.
constexpr const char* MiddlegameBlackText = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R b KQ -";

// A thinking line: four integers, then the variation; its first move, or "" when the line is none.
std::string FirstMoveOfThinking(const std::string& line) {
  std::istringstream in(line);
  std::string field;
  for (int i = 0; i < 4; ++i) {
    if (!(in >> field)) return "";
    char* end = nullptr;
    std::strtoll(field.c_str(), &end, 10);
    if (*end != '\0') return "";
  }
  std::string move;
  in >> move;
  return move;
}

bool IsThinking(const std::string& line) { return !FirstMoveOfThinking(line).empty(); }

long long DepthOfThinking(const std::string& line) { return std::strtoll(line.c_str(), nullptr, 10); }

// The legal moves after `moves` from `setup`.
std::vector<std::string> LegalMovesAfter(const char* setup, const std::vector<std::string>& moves) {
  Referee referee(setup);
  for (const std::string& move : moves) EXPECT_TRUE(referee.Play(move)) << move;
  return referee.LegalMoves();
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The log from the last line that is exactly `from` on.
std::string LogFrom(const std::string& log, const std::string& from) {
  std::size_t at = log.rfind(from + "\n");
  return at == std::string::npos ? std::string() : log.substr(at);
}

class EngineAnswers : public EngineSession {
 protected:
  // Reads up to the engine's move; the lines before it go into `seen`. The move, or "<none>".
  std::string MoveWithLines(std::vector<std::string>& seen) {
    std::optional<std::string> line =
        engine_->ReadUntil([](const std::string& text) { return StartsWith(text, "move "); }, ReplyMs, &seen);
    return line ? line->substr(5) : "<none>";
  }
};

}  // namespace

// "time" and "otim" are two commands, each with its number only, in either order or alone: the word after
// the number is the next command. Each row switches thinking output the other way first, so a lost "post"
// or "nopost" shows, and ends in "go", which must not be lost either.
TEST_F(EngineAnswers, TimeAndOtimAreCommandsOfTheirOwn) {
  struct Case {
    const char* commands;
    long long budget;  // logged: the clock's share less the move overhead of 30 ms
    bool thinking;
  };
  const Case cases[] = {
      {"time 1000\notim 1000\npost\n", 190, true},   // (900 / 40) * 10 - 30
      {"otim 1000\ntime 1000\npost\n", 190, true},   // as python-chess sends them when the engine plays black
      {"time 2100\nnopost\n", 470, false},           // (2000 / 40) * 10 - 30, without otim
      {"post\ntime 1000\n", 190, true},              // "go" right after "time"'s number
      {"otim 1000\npost\n", 190, true},              // otim alone leaves the budget as it was
      {"time 2100 otim 2100 post\n", 470, true},     // all on one line: still words of their own
      {"otim 2100 time 1000 nopost\n", 190, false},
  };
  Handshake();
  engine_->Send("easy\nlevel 40 5 0\n");
  int ping = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    engine_->Send(std::string("setboard ") + MiddlegameText + "\n" + (c.thinking ? "nopost\n" : "post\n") +
                  c.commands + "go\n");
    std::vector<std::string> seen;
    std::string move = MoveWithLines(seen);
    ASSERT_NE(move, "<none>") << "\"go\" was lost";
    EXPECT_TRUE(Contains(LegalMovesAfter(MiddlegameText, {}), move)) << move;
    EXPECT_EQ(std::any_of(seen.begin(), seen.end(), IsThinking), c.thinking);
    LinesUntilPong(++ping);
    std::vector<long long> budgets = LoggedBudgets(Log());
    ASSERT_FALSE(budgets.empty());
    EXPECT_EQ(budgets.back(), c.budget);
  }
}

// A position the engine refuses is told to the interface, and so are "go" and moves while no position is
// in force: an interface waiting for a move is never left waiting for nothing. A good position makes the
// engine usable again.
TEST_F(EngineAnswers, RefusedSetboardIsToldAndGoGetsAnError) {
  struct Case {
    std::string setboard;
    std::vector<std::string> answers;  // before the answers to "go" and the move
  };
  const Case cases[] = {
      {"8/8/8 w - -", {"tellusererror Illegal position"}},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -", {"tellusererror Illegal position"}},
      {std::string(MiddlegameText) + std::string(300, ' '), {"tellusererror Illegal position"}},  // too long
      {"4k3/8/8/8/8/8/8/4K2R w - - bm zz9;",
       {"Warning cannot recognize move: zz9\r", "tellusererror Illegal position"}},
  };
  Handshake();
  engine_->Send("easy\n");
  int ping = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setboard);
    engine_->Send("setboard " + c.setboard + "\ngo\ne2e4\n");
    std::vector<std::string> expected = c.answers;
    expected.push_back("Error (no position set up): go");
    expected.push_back("Error (no position set up): e2e4");
    EXPECT_EQ(LinesUntilPong(++ping), expected);
    engine_->Send(std::string("setboard ") + MiddlegameText + "\nsd 2\ngo\n");
    std::string reply = NextReply();
    EXPECT_TRUE(Contains(LegalMovesAfter(MiddlegameText, {}), reply)) << reply;
    LinesUntilPong(++ping);
  }
  EXPECT_EQ(CountInLog("-M: tellusererror Illegal position"), std::size(cases));
}

// A word that begins with two squares and yet names no move of the position is an illegal move: a promotion
// letter where no pawn promotes, a letter that names no piece, or more after the letter. Nothing is played:
// the legal move after it is answered as the first move of the game.
TEST_F(EngineAnswers, WrongPromotionLettersAreIllegalMoves) {
  struct Case {
    const char* position;
    const char* word;
  };
  const Case cases[] = {
      {MiddlegameText, "f3e5q"},                           // a knight
      {MiddlegameText, "f3e5z"},
      {MiddlegameText, "a2a3q"},                           // a pawn far from the last rank
      {"k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8x"},            // no piece is called x
      {"k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8k"},            // nor promoted to a king
      {"k7/4P3/8/8/8/8/8/4K3 w - -", "e7e8qq"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1q"},      // castling
      {MiddlegameText, "a2a2"},
  };
  Handshake();
  engine_->Send("easy\n");
  int ping = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    engine_->Send(std::string("setboard ") + c.position + "\n" + c.word + "\n");
    EXPECT_EQ(LinesUntilPong(++ping), std::vector<std::string>{std::string("Illegal move: ") + c.word});
  }
  // The same words with the right letter, or none, are moves: played in force mode without a word.
  for (const char* legal : {"e7e8q", "e7e8n"}) {
    engine_->Send(std::string("setboard k7/4P3/8/8/8/8/8/4K3 w - -\n") + legal + "\n");
    EXPECT_TRUE(LinesUntilPong(++ping).empty()) << legal;
  }
}

// "easy" while the engine ponders ends that search at once and takes the expected move back, as a ponder
// miss does: the engine then waits for the opponent's move and answers it with a search of its own. While
// it thinks for its own move, "easy" only keeps it from pondering afterwards.
TEST_F(EngineAnswers, EasyWhilePonderingStopsItAtOnce) {
  Handshake();
  engine_->Send(std::string("hard\nlevel 40 5 0\nsetboard ") + MiddlegameText + "\ntime 1000\ngo\n");
  const std::string move = NextReply();
  ASSERT_TRUE(Contains(LegalMovesAfter(MiddlegameText, {}), move)) << move;
  LinesUntilPong(1);
  const std::string ponderMove = LastPonderMove();
  ASSERT_FALSE(ponderMove.empty()) << "the engine did not ponder";

  engine_->Send("easy\n");
  LinesUntilPong(2);
  // The pondering search ended before the pong: the stop was waited for.
  const std::string afterEasy = LogFrom(Log(), "::cmd:: easy");
  ASSERT_FALSE(afterEasy.empty());
  EXPECT_NE(afterEasy.find("-M: exited StopEngine"), std::string::npos) << afterEasy;
  EXPECT_LT(afterEasy.find("-M: exited StopEngine"), afterEasy.find("::cmd:: ping 2"));

  // The expected move, played now, is an ordinary move: no ponder hit, a search of its own.
  engine_->Send("time 1000\n" + ponderMove + "\n");
  const std::string reply = NextReply();
  EXPECT_TRUE(Contains(LegalMovesAfter(MiddlegameText, {move, ponderMove}), reply)) << reply;
  LinesUntilPong(3);
  const std::string afterMove = LogFrom(Log(), "::cmd:: easy");
  EXPECT_EQ(afterMove.find("-GOOD PONDER"), std::string::npos);
  EXPECT_EQ(afterMove.find("-BAD PONDER"), std::string::npos);
  EXPECT_EQ(afterMove.find("-ponder move: "), std::string::npos);
  EXPECT_NE(afterMove.find("- NO ponder move"), std::string::npos);

  // "easy" during the engine's own search: the search goes on to its move, then no pondering.
  engine_->Send(std::string("hard\nsetboard ") + MiddlegameText + "\n" + EndlessMoveTime + "go\neasy\n?\n");
  const std::string own = NextReply();
  EXPECT_TRUE(Contains(LegalMovesAfter(MiddlegameText, {}), own)) << own;
  LinesUntilPong(4);
  const std::string afterOwn = LogFrom(Log(), "::cmd:: easy");
  EXPECT_EQ(afterOwn.find("-ponder move: "), std::string::npos) << afterOwn;
  EXPECT_NE(afterOwn.find("- NO ponder move"), std::string::npos) << afterOwn;
}

// A "hint" while the engine thinks is answered after its move and never keeps a later "?" from moving at
// once (the search would otherwise run for an hour).
TEST_F(EngineAnswers, HintNeverChangesWhatMoveNowDoes) {
  const char* cases[] = {"?\n", "hint\n?\n", "hint\nhint\n?\n", "post\nhint\nnopost\n?\n"};
  Handshake();
  engine_->Send("easy\nnopost\n");
  int ping = 0;
  for (const char* during : cases) {
    SCOPED_TRACE(during);
    engine_->Send(std::string("setboard ") + MiddlegameText + "\n" + EndlessMoveTime + "go\n" + during);
    std::vector<std::string> seen;
    const std::string move = MoveWithLines(seen);
    ASSERT_TRUE(Contains(LegalMovesAfter(MiddlegameText, {}), move)) << move;
    // Whatever hint comes after the move names a move of the opponent's.
    const std::vector<std::string> opponent = LegalMovesAfter(MiddlegameText, {move});
    for (const std::string& line : LinesUntilPong(++ping)) {
      if (StartsWith(line, "Hint: ")) {
        EXPECT_TRUE(Contains(opponent, line.substr(6))) << line;
      }
    }
    for (const std::string& line : seen) EXPECT_FALSE(StartsWith(line, "Hint: ")) << line;
  }
}

// A dialog comes only when the book cannot be loaded: a position the book has no lines for, the start
// position's pieces with Black to move or other castling rights among them, is no error.
TEST_F(EngineAnswers, SetboardWithoutBookMovesSendsNoDialog) {
  const char* cases[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",  // the book's own position: loaded quietly
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kq -",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
      MiddlegameText,
  };
  const std::filesystem::path book = std::filesystem::path(ZELKOR_TEST_DATA) / "../../share/Zelkor.book";
  ASSERT_TRUE(std::filesystem::exists(book));
  std::filesystem::copy_file(book, directory_ + "/Zelkor.book");
  Handshake();
  int ping = 0;
  for (const char* position : cases) {
    engine_->Send(std::string("setboard ") + position + "\n");
    EXPECT_TRUE(LinesUntilPong(++ping).empty()) << position;
  }
  // The start position with White to move did load the book: its first move comes from it.
  engine_->Send(std::string("easy\nsetboard ") + cases[0] + "\ngo\n");
  const std::string move = NextReply();
  EXPECT_TRUE(Contains(LegalMovesAfter(StartText, {}), move)) << move;
  EXPECT_EQ(CountInLog("-M: move(book): " + move), 1u);
  // Without the book file the dialog is deserved.
  std::filesystem::remove(directory_ + "/Zelkor.book");
  engine_->Send(std::string("setboard ") + cases[0] + "\n");
  EXPECT_EQ(LinesUntilPong(++ping), std::vector<std::string>{"tellusererror BOOK ERROR!"});
}

// In analysis, once the engine has read a command that gives the position up (a move, a takeback, "new",
// "setboard", "exit"), no line of the old position is printed: every thinking line after it belongs to the
// new position, whose side to move is the other one, so a line of the old position starts with a move that
// is not legal there.
TEST_F(EngineAnswers, AnalysisPrintsNoLineOfAnOldPosition) {
  struct Case {
    const char* name;
    std::string setup;                  // commands before "analyze"
    std::string action;                 // the command that gives the position up
    const char* newPosition;            // null: analysis ends, no line at all
    std::vector<std::string> newMoves;  // played from newPosition
  };
  const Case cases[] = {
      {"move", std::string("setboard ") + MiddlegameText + "\n", "c4d5\n", MiddlegameText, {"c4d5"}},
      {"undo", std::string("setboard ") + MiddlegameText + "\nc4d5\n", "undo\n", MiddlegameText, {}},
      {"new", std::string("setboard ") + MiddlegameBlackText + "\n", "new\n", StartText, {}},
      {"setboard", std::string("setboard ") + MiddlegameText + "\n",
       std::string("setboard ") + MiddlegameBlackText + "\n", MiddlegameBlackText, {}},
      {"exit", std::string("setboard ") + MiddlegameText + "\n", "exit\n", nullptr, {}},
  };
  // Deep enough that iterations take a while: the lines come far apart.
  constexpr long long DeepLine = 8;
  Handshake();
  engine_->Send("post\n");
  int ping = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_->Send("force\n" + c.setup + "analyze\n");
    ASSERT_TRUE(engine_->ReadUntil(
        [](const std::string& line) { return IsThinking(line) && DepthOfThinking(line) >= DeepLine; }, ReplyMs));
    engine_->Send(c.action);
    std::vector<std::string> after = LinesUntilPong(++ping);
    if (c.newPosition == nullptr) {
      for (const std::string& line : after) EXPECT_FALSE(IsThinking(line)) << line;
      continue;
    }
    // The new analysis' first lines, up to one at depth 2 at least.
    ASSERT_TRUE(engine_->ReadUntil(
        [](const std::string& line) { return IsThinking(line) && DepthOfThinking(line) >= 2; }, ReplyMs, &after));
    const std::vector<std::string> legal = LegalMovesAfter(c.newPosition, c.newMoves);
    for (const std::string& line : after) {
      if (IsThinking(line)) {
        EXPECT_TRUE(Contains(legal, FirstMoveOfThinking(line))) << line;
      }
    }
    engine_->Send("exit\n");
    LinesUntilPong(++ping);
  }
}

// The option "Move Overhead" (announced as a spin option, set by "option NAME=VALUE") is taken from every
// budget; out of range it is clamped, unreadable it is kept.
TEST_F(EngineAnswers, MoveOverheadComesOffTheBudget) {
  struct Case {
    const char* option;
    long long budget;  // of a clock of 10 seconds: (900 / 40) * 10 = 220 ms less the overhead
  };
  const Case cases[] = {
      {"", 190},  // the default, 30 ms
      {"option Move Overhead=0\n", 220},
      {"option Move Overhead=100\n", 120},
      {"option Move Overhead=x\n", 120},
      {"option Move Overhead=999999\n", 0},
      {"option Move Overhead=-5\n", 220},
      {"option Other=7\n", 220},
  };
  engine_->Send("xboard\nprotover 2\n");
  std::vector<std::string> features;
  ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "feature done=1"; }, ReplyMs,
                                 &features));
  EXPECT_TRUE(Contains(features, "feature option=\"Move Overhead -spin 30 0 5000\""));
  engine_->Send("easy\nlevel 40 5 0\naccepted option\n");
  int ping = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    engine_->Send(std::string(c.option) + "setboard " + MiddlegameText + "\ntime 1000\ngo\n");
    const std::string move = NextReply();
    EXPECT_TRUE(Contains(LegalMovesAfter(MiddlegameText, {}), move)) << move;
    LinesUntilPong(++ping);
    std::vector<long long> budgets = LoggedBudgets(Log());
    ASSERT_FALSE(budgets.empty());
    EXPECT_EQ(budgets.back(), c.budget);
  }
}

// "--version", "--help" and arguments the program does not take answer on the console and never create,
// empty or write the log: the log of the last session, which a user would attach to a report, stays.
TEST(EngineArguments, LeaveTheLogAlone) {
  const std::vector<std::vector<std::string>> cases = {
      {"--version"}, {"--help"}, {"-h"}, {"--bogus"}, {"uci"}, {"--version", "--help"},
  };
  const std::string previous = "::cmd:: new\nthe last session's lines\n";
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(arguments.front() + " (" + std::to_string(arguments.size()) + " arguments)");
    for (bool logExists : {true, false}) {
      const std::string directory = MakeTemporaryDirectory("engine-arguments");
      const std::string log = directory + "/Zelkor.log";
      if (logExists) std::ofstream(log, std::ios::binary) << previous;
      auto program = std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, arguments, directory);
      std::vector<std::string> output;
      while (std::optional<std::string> line = program->ReadLine(ReplyMs)) output.push_back(*line);
      std::optional<int> status = program->WaitForExit(ReplyMs);
      ASSERT_TRUE(status.has_value());
      const bool help = arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h" ||
                                                  arguments[0] == "--version");
      EXPECT_EQ(WEXITSTATUS(*status), help ? 0 : 2);
      EXPECT_EQ(output.empty(), !help);
      EXPECT_EQ(std::filesystem::exists(log), logExists);
      if (logExists) {
        EXPECT_EQ(ReadWholeFile(log), previous);
      }
      ReleaseProgram(program, directory);
    }
  }
  // Without arguments the program is the engine, and its session starts a fresh log.
  const std::string directory = MakeTemporaryDirectory("engine-arguments");
  std::ofstream(directory + "/Zelkor.log", std::ios::binary) << previous;
  auto program = std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, std::vector<std::string>{}, directory);
  program->Send("xboard\nquit\n");
  ExpectCleanEnd(*program, ReplyMs);
  const std::string log = ReadWholeFile(directory + "/Zelkor.log");
  EXPECT_EQ(log.find("the last session's lines"), std::string::npos);
  EXPECT_NE(log.find("::cmd:: quit"), std::string::npos);
  ReleaseProgram(program, directory);
}
