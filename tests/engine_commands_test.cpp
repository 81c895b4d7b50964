// The commands a person uses in xboard, through the real engine program: thinking lines, takebacks, move
// now, ping, hint, time per move and depth limits, analysis, memory, and when the book is worth a dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <algorithm>
#include <fstream>

#include "notation/Notation.h"
#include "support/EngineSession.h"
#include "support/Referee.h"

using namespace zelkor::testing;

namespace {

// A search that only "?" or a depth limit ends: an hour per move.
constexpr const char* EndlessMoveTime = "st 3600\n";

// The columns of a thinking line; `valid` only when the first four are integers and a variation follows.
struct Thinking {
  bool valid = false;
  long long depth = 0, score = 0, centiseconds = 0, nodes = 0;
  std::string variation;
};

Thinking ParseThinking(const std::string& line) {
  Thinking result;
  std::istringstream in(line);
  std::string fields[4];
  for (std::string& field : fields) {
    if (!(in >> field)) return result;
    char* end = nullptr;
    std::strtoll(field.c_str(), &end, 10);
    if (field.empty() || *end != '\0') return result;
  }
  result.depth = std::stoll(fields[0]);
  result.score = std::stoll(fields[1]);
  result.centiseconds = std::stoll(fields[2]);
  result.nodes = std::stoll(fields[3]);
  std::getline(in, result.variation);
  result.valid = true;
  return result;
}

bool IsThinking(const std::string& line) { return ParseThinking(line).valid; }

class EngineCommands : public EngineSession {
 protected:
  // The FEN the engine's last search started from, as its log records it.
  std::string LastSearchedFen() const {
    std::string last;
    for (const std::string& line : Lines(Log())) {
      if (StartsWith(line, "-FEN:\t")) last = line.substr(6);
    }
    return last;
  }

  void CopyBook() {
    const std::filesystem::path book = std::filesystem::path(ZELKOR_TEST_DATA) / "../../share/Zelkor.book";
    ASSERT_TRUE(std::filesystem::exists(book));
    std::filesystem::copy_file(book, directory_ + "/Zelkor.book");
  }
};

// The FEN of the position after `moves` from `setup`, written by the engine's own writer.
std::string FenAfter(const char* setup, const std::vector<std::string>& moves) {
  Referee referee(setup);
  for (const std::string& move : moves) EXPECT_TRUE(referee.Play(move)) << move;
  char fen[100];
  zelkor::PositionToFen(fen);
  return fen;
}

}  // namespace

TEST_F(EngineCommands, ThinkingLinesAreIntegersWithMatesAsTheInterfaceReadsThem) {
  struct Case {
    const char* position;
    long long finalScore;  // of the last line before the move
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - -", 100001},      // mates in one
      {"k7/8/1K6/8/8/8/8/7R b - -", -100001},         // is mated in one
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -", 100001},    // the same mate with pawns about
  };
  Handshake();
  engine_->Send("easy\npost\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    engine_->Send(std::string("setboard ") + c.position + "\n" + EndlessMoveTime + "go\n");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& l) { return StartsWith(l, "move "); }, ReplyMs, &seen));
    std::vector<Thinking> lines;
    for (const std::string& line : seen) {
      if (IsThinking(line)) lines.push_back(ParseThinking(line));
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().score, c.finalScore);
    LinesUntilPong(1);  // a result line may follow the move
  }

  // A search of a quiet position: centipawns, not pawns; time and nodes only grow.
  engine_->Send(std::string("setboard ") + MiddlegameText + "\nsd 8\ngo\n");
  std::vector<std::string> seen;
  ASSERT_TRUE(engine_->ReadUntil([](const std::string& l) { return StartsWith(l, "move "); }, ReplyMs * 3, &seen));
  std::vector<Thinking> lines;
  for (const std::string& line : seen) {
    if (IsThinking(line)) lines.push_back(ParseThinking(line));
  }
  ASSERT_GE(lines.size(), 3u);  // depths 7 and 8, then the final line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LT(std::abs(lines[i].score), 1000) << seen[i];
    EXPECT_FALSE(lines[i].variation.empty());
    if (i > 0) {
      EXPECT_GE(lines[i].centiseconds, lines[i - 1].centiseconds);
      EXPECT_GE(lines[i].nodes, lines[i - 1].nodes);
    }
  }
}

TEST_F(EngineCommands, PostAndNopostSwitchTheThinkingLines) {
  struct Case {
    const char* command;
    bool printed;
  };
  Handshake();
  engine_->Send("easy\n");
  for (const Case c : {Case{"nopost", false}, Case{"post", true}, Case{"nopost", false}}) {
    SCOPED_TRACE(c.command);
    engine_->Send(std::string(c.command) + "\nsetboard " + MiddlegameText + "\nsd 7\ngo\n");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& l) { return StartsWith(l, "move "); }, ReplyMs * 3, &seen));
    bool anyThinking = false;
    for (const std::string& line : seen) anyThinking = anyThinking || IsThinking(line);
    EXPECT_EQ(anyThinking, c.printed);
  }
}

TEST_F(EngineCommands, TakebacksRestoreTheGameExactly) {
  // Each case ends with the engine's reply to its last command; "-" expects none. The repetition cases: the
  // engine's king shuttles h1-h2 while the rook goes a8-b8-a8; its third h2h1 repeats a position a third
  // time, which it claims only if the key history is right.
  struct Step {
    const char* send;
    const char* reply;
  };
  struct Case {
    const char* name;
    bool book;
    std::vector<Step> steps;
    int refused;                          // takebacks the log reports as refused
    std::vector<std::string> searchedAt;  // moves from the shuttle setup to the last searched position
  };
  constexpr const char* Shuttle = "r7/8/8/8/6p1/6n1/5k1P/7K w - -";
  const std::string setup = std::string("easy\nsetboard ") + Shuttle;
  const Case cases[] = {
      {"remove in normal play keeps the repetition count",
       false,
       {{setup.c_str(), "-"}, {"go", "h2g3"}, {"a8b8", "h1h2"}, {"b8a8", "h2h1"}, {"a8b8", "h1h2"},
        {"remove", "-"}, {"a8b8", "h1h2"}, {"b8a8", "h2h1"},
        {"ping 1", "1/2-1/2 {Draw by 3 fold repetition (22)}"}},
       0,
       {}},
      {"undo in force mode, then play on",
       false,
       {{setup.c_str(), "-"}, {"force\nh2g3\nundo\ngo", "h2g3"}, {"a8b8", "h1h2"},
        {"force\nundo\nundo\na8b8\ngo", "h1h2"}, {"b8a8", "h2h1"}, {"a8b8", "h1h2"}, {"b8a8", "h2h1"},
        {"ping 1", "1/2-1/2 {Draw by 3 fold repetition (22)}"}},
       0,
       {}},
      {"more takebacks than moves change nothing",
       false,
       {{setup.c_str(), "-"}, {"force\nundo\nh2g3\nremove\ngo", "*"}},
       2,
       {"h2g3"}},
      {"after book moves the book answers again",
       true,
       {{"easy\nnew", "-"}, {"e2e4", "*"}, {"remove", "-"}, {"d2d4", "*"}, {"remove", "-"}, {"e2e4", "*"}},
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    exitChecked_ = false;
    SetUp();
    if (c.book) CopyBook();
    Handshake();
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.send);
      engine_->Send(std::string(step.send) + "\n");
      if (std::string(step.reply) == "-") continue;
      const std::string reply = StartsWith(step.send, "ping")
                                    ? engine_->ReadLine(ReplyMs).value_or("<none>")
                                    : NextReply();
      if (std::string(step.reply) == "*") {
        EXPECT_NE(reply, "<none>");
      } else {
        EXPECT_EQ(reply, step.reply);
      }
    }
    LinesUntilPong(2);
    EXPECT_EQ(CountInLog("-M: cannot take back"), static_cast<size_t>(c.refused));
    if (!c.searchedAt.empty()) {
      EXPECT_EQ(LastSearchedFen(), FenAfter(Shuttle, c.searchedAt));
    }
    if (c.book) {
      EXPECT_EQ(CountInLog("-M: move(book): "), 3u);
      EXPECT_EQ(CountInLog("-M: entered StartEngine"), 0u);
    }
  }
}

TEST_F(EngineCommands, RemoveWhilePonderingTakesTheExpectedMoveBackFirst) {
  Handshake();
  Referee referee(MiddlegameText);
  ASSERT_TRUE(referee.Ready());
  engine_->Send(std::string("hard\nlevel 40 5 0\nsetboard ") + MiddlegameText + "\ntime 1000\notim 1000\ngo\n");
  const std::string first = NextReply();
  ASSERT_TRUE(referee.Play(first)) << first;
  ASSERT_TRUE(WaitForLog("-ponder move: ", 1));
  const std::vector<std::string> answers = referee.LegalMoves();
  engine_->Send("time 1000\notim 1000\n" + answers.front() + "\n");
  const std::string second = NextReply();
  ASSERT_TRUE(WaitForLog("-ponder move: ", 2));
  // Back to the position after the engine's first move, while it ponders; another answer this time.
  engine_->Send("remove\ntime 1000\notim 1000\n" + answers.back() + "\n");
  ASSERT_TRUE(referee.Play(answers.back()));
  const std::string reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
  LinesUntilPong(1);
  EXPECT_EQ(CountInLog("-M: took back 2 moves"), 1u);
}

TEST_F(EngineCommands, MoveNowAndPingWhileThinking) {
  Handshake();
  Referee referee(MiddlegameText);
  ASSERT_TRUE(referee.Ready());
  engine_->Send(std::string("easy\npost\nsetboard ") + MiddlegameText + "\n" + EndlessMoveTime + "go\n");
  // A line of depth 7 or more: the search is well under way; then a ping, which waits for the move.
  ASSERT_TRUE(engine_->ReadUntil(IsThinking, ReplyMs * 3));
  engine_->Send("ping 7\n");
  // The engine has read the ping while thinking; the search goes on, and the ping waits for its move.
  ASSERT_TRUE(WaitForLog("::cmd:: ping"));
  engine_->Send("?\n");
  std::vector<std::string> seen;
  ASSERT_TRUE(engine_->ReadUntil([](const std::string& l) { return l == "pong 7"; }, ReplyMs, &seen));
  std::string move;
  for (const std::string& line : seen) {
    if (StartsWith(line, "move ")) move = line.substr(5);
  }
  EXPECT_TRUE(referee.Play(move)) << "no legal move before the pong: " << move;

  // Not thinking: "?" does nothing, and a ping is answered at once.
  engine_->Send("force\n?\n");
  EXPECT_TRUE(LinesUntilPong(8).empty());
}

TEST_F(EngineCommands, PingAndHintWhilePondering) {
  Handshake();
  engine_->Send(std::string("hard\nlevel 40 5 0\nsetboard ") + MiddlegameText + "\ntime 3000\notim 3000\ngo\n");
  ASSERT_NE(NextReply(), "<none>");
  ASSERT_TRUE(WaitForLog("-ponder move: "));
  // The ponder search goes on: the pong and the hint come at once, with nothing else.
  const size_t stopsBefore = CountInLog("-M: entered StopEngine");
  engine_->Send("hint\n");
  const std::vector<std::string> lines = LinesUntilPong(3);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Hint: " + LastPonderMove());
  EXPECT_EQ(CountInLog("-BAD PONDER"), 0u);
  EXPECT_EQ(CountInLog("-M: entered StopEngine"), stopsBefore);
}

TEST_F(EngineCommands, DepthLimitHoldsUntilNew) {
  Handshake();
  engine_->Send("easy\npost\n");
  for (const int limit : {1, 4, 8}) {
    SCOPED_TRACE(limit);
    engine_->Send(std::string("setboard ") + MiddlegameText + "\n" + EndlessMoveTime + "sd " +
                  std::to_string(limit) + "\ngo\n");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& l) { return StartsWith(l, "move "); }, ReplyMs * 3, &seen));
    long long deepest = 0, last = 0;
    for (const std::string& line : seen) {
      if (!IsThinking(line)) continue;
      last = ParseThinking(line).depth;
      deepest = std::max(deepest, last);
    }
    EXPECT_EQ(deepest, limit);
    EXPECT_EQ(last, limit);
  }
  // "new" lifts the limit: the search goes past it until told to move.
  engine_->Send(std::string("sd 2\nnew\nsetboard ") + MiddlegameText + "\n" + EndlessMoveTime + "go\n");
  EXPECT_TRUE(engine_->ReadUntil([](const std::string& l) { return ParseThinking(l).depth >= 7; }, ReplyMs * 3));
  engine_->Send("?\n");
  EXPECT_NE(NextReply(), "<none>");
}

TEST_F(EngineCommands, AnalysisFollowsTheBoardAndNeverMoves) {
  Handshake();
  std::vector<std::string> played;
  auto isMove = [](const std::string& l) { return StartsWith(l, "move "); };
  std::vector<std::string> seen;
  engine_->Send(std::string("force\nsetboard ") + MiddlegameText + "\npost\nanalyze\n");
  // From the first iteration on (depth 2, as every search starts), every depth is shown.
  std::optional<std::string> first = engine_->ReadUntil(IsThinking, ReplyMs, &seen);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(ParseThinking(*first).depth, 2);
  EXPECT_TRUE(engine_->ReadUntil([](const std::string& l) { return ParseThinking(l).depth == 3; }, ReplyMs, &seen));

  // A move, a takeback, a new game, a new position: each one analysed afresh.
  struct Step {
    const char* send;
    const char* played;  // the move the referee plays too; "undo": it starts again from the setup
  };
  const Step steps[] = {{"c4d5", "c4d5"}, {"undo", "undo"}, {"c4d5", "c4d5"}, {"e6d5", "e6d5"}, {".", ""},
                        {"undo\nundo", "undo"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.send);
    const bool changes = step.played[0] != '\0';
    if (std::string(step.played) == "undo") {
      played.clear();
    } else if (changes) {
      played.push_back(step.played);
    }
    const std::string fen = FenAfter(MiddlegameText, played);
    const size_t searchesBefore = CountInLog("-FEN:\t" + fen);
    engine_->Send(std::string(step.send) + "\n");
    LinesUntilPong(10);
    // A new search of the new position; "." changes nothing.
    ASSERT_TRUE(WaitForLog("-FEN:\t" + fen, changes ? searchesBefore + 1 : searchesBefore));
    EXPECT_EQ(LastSearchedFen(), fen);
  }
  engine_->Send("new\n");
  LinesUntilPong(11);
  EXPECT_TRUE(WaitForLog("-FEN:\t" + FenAfter(StartText, {})));
  constexpr const char* Ending = "4k3/8/8/8/8/8/3P4/4K2R w K -";
  engine_->Send(std::string("setboard ") + Ending + "\n");
  LinesUntilPong(13);
  EXPECT_TRUE(WaitForLog("-FEN:\t" + FenAfter(Ending, {})));

  // After "exit" the engine is quiet; in analysis it never played a move.
  engine_->Send("exit\n");
  const std::vector<std::string> afterExit = LinesUntilPong(12);
  for (const std::string& line : afterExit) EXPECT_FALSE(isMove(line)) << line;
  // "exit" returned once the search had stopped: nothing can follow.
  ExpectNothingBeforePong(14);
  for (const std::string& line : Lines(Log())) EXPECT_FALSE(StartsWith(line, "move ")) << line;
  EXPECT_EQ(CountInLog("-M: move(book)"), 0u);
}

TEST_F(EngineCommands, MemorySizesTheTableAndTheEngineStillPlays) {
  struct Case {
    int megabytes;
    const char* logged;
  };
  const Case cases[] = {
      {1, "-M: memory 1 MB: 1024 buckets, 73728 bytes in the transposition table"},
      {16, "-M: memory 16 MB: 131072 buckets, 9437184 bytes in the transposition table"},
      {64, "-M: memory 64 MB: 524288 buckets, 37748736 bytes in the transposition table"},
      {0, "-M: memory 0 MB: 1024 buckets, 73728 bytes in the transposition table"},
  };
  Handshake();
  Referee referee(MiddlegameText);
  ASSERT_TRUE(referee.Ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytes);
    engine_->Send("memory " + std::to_string(c.megabytes) + "\n");
    LinesUntilPong(c.megabytes);
    EXPECT_EQ(CountInLog(c.logged), 1u) << Log();
  }
  engine_->Send(std::string("easy\nsetboard ") + MiddlegameText + "\nsd 6\ngo\n");
  const std::string reply = NextReply(ReplyMs * 3);
  EXPECT_TRUE(referee.Play(reply)) << reply;
}

TEST_F(EngineCommands, BookErrorOnlyForABookThatFailsToLoad) {
  struct Case {
    const char* name;
    const char* book;  // "shipped", "none" or "broken"
    const char* command;
    bool told;
  };
  const Case cases[] = {
      {"start position, no book", "none", "new", true},
      {"start position, broken book", "broken", "new", true},
      {"start position from setboard, broken book", "broken", "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", true},
      {"start position, shipped book", "shipped", "new", false},
      {"other position, no book", "none", "setboard 4k3/8/8/8/8/8/8/4K2R w K -", false},
      {"other position, shipped book", "shipped",
       "setboard r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ -", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    exitChecked_ = false;
    SetUp();
    if (std::string(c.book) == "shipped") CopyBook();
    if (std::string(c.book) == "broken") {
      std::ofstream(directory_ + "/Zelkor.book") << "12\n\x05\x01";
    }
    Handshake();
    engine_->Send(std::string(c.command) + "\n");
    const std::vector<std::string> lines = LinesUntilPong(1);
    const bool told = std::find(lines.begin(), lines.end(), "tellusererror BOOK ERROR!") != lines.end();
    EXPECT_EQ(told, c.told);
    // The log records the book's state either way.
    EXPECT_EQ(CountInLog("BOOK ERROR") + CountInLog("no book moves for this position"),
              std::string(c.book) == "shipped" && std::string(c.command) == "new" ? 0u : 1u);
  }
}

TEST_F(EngineCommands, PonderHitOnASearchThatHadEndedStillShowsItsLine) {
  // With a depth limit the ponder search ends long before the opponent moves; its line, held back while
  // pondering, comes with the move, so that the interface has the engine's thinking for every move.
  Handshake();
  engine_->Send(std::string("hard\npost\nsd 3\nlevel 40 5 0\nsetboard ") + MiddlegameText +
                "\ntime 3000\notim 3000\ngo\n");
  ASSERT_NE(NextReply(), "<none>");
  ASSERT_TRUE(WaitForLog("-ponder move: "));
  // The worker has stopped three times: at start-up, after the search and after the ponder search.
  ASSERT_TRUE(WaitForLog("-------------- STOPPED", 3));
  engine_->Send("time 3000\notim 3000\n" + LastPonderMove() + "\n");
  std::vector<std::string> seen;
  ASSERT_TRUE(engine_->ReadUntil([](const std::string& l) { return StartsWith(l, "move "); }, ReplyMs, &seen));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(ParseThinking(seen[seen.size() - 2]).depth, 3) << seen[seen.size() - 2];
  EXPECT_EQ(CountInLog("-GOOD PONDER"), 1u);
}
