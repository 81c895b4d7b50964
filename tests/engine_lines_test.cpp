// Several lines, root moves kept out, and search threads, through the real engine program in both protocols:
// UCI's MultiPV and "searchmoves", xboard's "exclude"/"include", its MultiPV option and "cores"; searches with
// two threads that end with their reply however they are interrupted; and searches at one thread that count
// the same nodes every time after "ucinewgame" or "new", so that no table outlives a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/EngineSession.h"
#include "support/Referee.h"
#include "support/Thinking.h"

using namespace zelkor::testing;

namespace {

constexpr const char* MiddlegameFen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ - 0 9";
// An open position with tactics on both sides, for the repeated searches.
constexpr const char* TacticalFen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// A rook ending, quick to search deep.
constexpr const char* EndgameFen = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
// White mates at once with Qd8 (d1d8), and with no other move.
constexpr const char* MateInOneFen = "6k1/5ppp/8/8/8/8/8/3Q2K1 w - - 0 1";
// White is in check from the rook and has two moves, h1g2 and h1h2.
constexpr const char* TwoMovesFen = "k7/8/8/8/8/8/8/r6K w - - 0 1";

// Generous: the sanitizer builds search far slower, and the machine is shared.
constexpr int SearchMs = 60000;
// The most lines the engine shows, and the least number of threads it must accept.
constexpr int MostLines = 16;
constexpr int LeastThreadsMaximum = 64;

bool IsBestMove(const std::string& line) { return StartsWith(line, "bestmove"); }

// The move of a "bestmove" line.
std::string MoveOf(const std::string& line) {
  std::vector<std::string> words = Words(line);
  return words.size() >= 2 ? words[1] : "<none>";
}

// Better scores rank higher, mates by their distance: a nearer mate above a farther one, a farther mate
// against us above a nearer one.
long long Rank(long long score) {
  constexpr long long Mate = 100000;
  constexpr long long Beyond = 1000000000;
  if (score >= Mate) return Beyond - (score - Mate);
  if (score <= -Mate) return -Beyond + (-score - Mate);
  return score;
}

// The lines of one iteration: legal, their first moves different and among `allowed` (any legal move when
// empty), the best first.
void ExpectRankedLines(const std::vector<Thinking>& lines, const std::string& fen,
                       const std::vector<std::string>& allowed) {
  std::set<std::string> firstMoves;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Thinking& line = lines[i];
    ASSERT_FALSE(line.moves.empty()) << line.text;
    EXPECT_EQ(IllegalIn(fen, {}, line.moves), "") << line.text;
    EXPECT_TRUE(firstMoves.insert(line.moves.front()).second) << "first move twice: " << line.text;
    if (!allowed.empty()) {
      EXPECT_NE(std::find(allowed.begin(), allowed.end(), line.moves.front()), allowed.end()) << line.text;
    }
    EXPECT_EQ(line.depth, lines.front().depth) << line.text;
    if (i > 0) {
      EXPECT_LE(Rank(line.score), Rank(lines[i - 1].score)) << "not best first: " << line.text;
    }
  }
}

// A UCI search's lines, iteration by iteration: each begins with its line of rank 1.
std::vector<std::vector<Thinking>> UciIterations(const std::vector<std::string>& seen) {
  std::vector<std::vector<Thinking>> iterations;
  for (const std::string& text : seen) {
    std::optional<Thinking> thinking = UciThinking(text);
    if (!thinking) continue;
    if (thinking->line == 1 || iterations.empty()) iterations.emplace_back();
    iterations.back().push_back(*thinking);
  }
  return iterations;
}

// xboard's lines of a search, depth by depth (xboard's lines carry no rank: the lines of an iteration
// share its depth and come best first).
std::vector<std::vector<Thinking>> XboardIterations(const std::vector<std::string>& seen) {
  std::vector<std::vector<Thinking>> iterations;
  for (const std::string& text : seen) {
    std::optional<Thinking> thinking = XboardThinking(text);
    if (!thinking) continue;
    if (iterations.empty() || iterations.back().front().depth != thinking->depth) iterations.emplace_back();
    iterations.back().push_back(*thinking);
  }
  return iterations;
}

// One engine program or several, each in a folder of its own, driven through pipes; each is asked to quit
// and checked for a clean end after the test.
class EngineSessions : public ::testing::Test {
 protected:
  void TearDown() override {
    for (std::size_t i = 0; i < engines_.size(); ++i) {
      engines_[i]->Send("quit\n");
      ExpectCleanEnd(*engines_[i], SearchMs);
      ReleaseProgram(engines_[i], directories_[i]);
    }
  }

  EngineProcess& Start() {
    directories_.push_back(MakeTemporaryDirectory("engine-lines"));
    engines_.push_back(
        std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, std::vector<std::string>{}, directories_.back()));
    return *engines_.back();
  }

  // A UCI session; the handshake's lines go into `handshake` when given.
  EngineProcess& StartUci(std::vector<std::string>* handshake = nullptr) {
    EngineProcess& engine = Start();
    engine.Send("uci\n");
    EXPECT_TRUE(engine.ReadUntil([](const std::string& line) { return line == "uciok"; }, SearchMs, handshake));
    return engine;
  }

  // An xboard session of protocol version 2; the features go into `features` when given.
  EngineProcess& StartXboard(std::vector<std::string>* features = nullptr) {
    EngineProcess& engine = Start();
    engine.Send("xboard\nprotover 2\n");
    EXPECT_TRUE(
        engine.ReadUntil([](const std::string& line) { return line == "feature done=1"; }, SearchMs, features));
    return engine;
  }

  // "isready" answered; the lines before "readyok" go into `seen` when given.
  static void Sync(EngineProcess& engine, std::vector<std::string>* seen = nullptr) {
    engine.Send("isready\n");
    ASSERT_TRUE(engine.ReadUntil([](const std::string& line) { return line == "readyok"; }, SearchMs, seen))
        << "no readyok";
  }

  // The lines up to "bestmove", and that line last.
  static std::vector<std::string> UntilBestMove(EngineProcess& engine) {
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.ReadUntil(IsBestMove, SearchMs, &seen)) << "no bestmove";
    return seen;
  }

  // Sends "ping N" and returns the lines before "pong N".
  static std::vector<std::string> UntilPong(EngineProcess& engine, int number) {
    const std::string pong = "pong " + std::to_string(number);
    engine.Send("ping " + std::to_string(number) + "\n");
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.ReadUntil([&](const std::string& line) { return line == pong; }, SearchMs, &seen))
        << "no " << pong;
    if (!seen.empty()) seen.pop_back();
    return seen;
  }

  // The lines up to the engine's move, the move line last; the move itself goes into `move`.
  static std::vector<std::string> UntilMove(EngineProcess& engine, std::string& move) {
    std::vector<std::string> seen;
    std::optional<std::string> line =
        engine.ReadUntil([](const std::string& text) { return StartsWith(text, "move "); }, SearchMs, &seen);
    move = line ? line->substr(5) : "<none>";
    return seen;
  }

  // The node count of the last thinking line among `seen`, or -1.
  static long long LastNodes(const std::vector<std::string>& seen, bool uci) {
    long long nodes = -1;
    for (const std::string& text : seen) {
      std::optional<Thinking> thinking = uci ? UciThinking(text) : XboardThinking(text);
      if (thinking) nodes = thinking->nodes;
    }
    return nodes;
  }

  std::vector<std::string> directories_;
  std::vector<std::unique_ptr<EngineProcess>> engines_;
};

class EngineLines : public EngineSessions {};
class EngineThreads : public EngineSessions {};

}  // namespace

TEST_F(EngineLines, UciAnnouncesThreadsAndMultiPv) {
  std::vector<std::string> handshake;
  StartUci(&handshake);
  EXPECT_NE(std::find(handshake.begin(), handshake.end(),
                      "option name MultiPV type spin default 1 min 1 max " + std::to_string(MostLines)),
            handshake.end());
  const std::string threads = "option name Threads type spin default 1 min 1 max ";
  auto line = std::find_if(handshake.begin(), handshake.end(),
                           [&](const std::string& text) { return StartsWith(text, threads); });
  ASSERT_NE(line, handshake.end());
  EXPECT_GE(std::stoi(line->substr(threads.size())), LeastThreadsMaximum) << *line;
}

// Values out of range are refused with a message, and the search goes on as before.
TEST_F(EngineLines, UciRefusesThreadsAndMultiPvOutOfRange) {
  const char* cases[] = {
      "setoption name MultiPV value 0",   "setoption name MultiPV value 17", "setoption name MultiPV value many",
      "setoption name Threads value 0",   "setoption name Threads value -2",
  };
  EngineProcess& engine = StartUci();
  for (const char* command : cases) {
    SCOPED_TRACE(command);
    std::vector<std::string> seen;
    engine.Send(std::string(command) + "\n");
    Sync(engine, &seen);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(StartsWith(seen.front(), "info string option ")) << seen.front();
  }
  engine.Send(std::string("position fen ") + MiddlegameFen + "\ngo depth 5\n");
  for (const std::vector<Thinking>& iteration : UciIterations(UntilBestMove(engine))) {
    EXPECT_EQ(iteration.size(), 1u) << iteration.back().text;
  }
}

// MultiPV K: every iteration shows min(K, the moves allowed) lines ranked 1.., best first, legal, with
// different first moves, each among the moves "searchmoves" allows; "bestmove" is the first line's move.
TEST_F(EngineLines, UciMultiPvAndSearchMovesShowRankedLegalLines) {
  struct Case {
    const char* fen;
    int multiPv;
    const char* go;
    std::size_t lines;
    std::vector<std::string> allowed;  // empty: every legal move
  };
  const Case cases[] = {
      {MiddlegameFen, 3, "go depth 8", 3, {}},
      {MiddlegameFen, 1, "go searchmoves a2a3 h2h3 depth 6", 1, {"a2a3", "h2h3"}},
      {MiddlegameFen, 3, "go searchmoves a2a3 h2h3 depth 6", 2, {"a2a3", "h2h3"}},
      {MiddlegameFen, 16, "go depth 4", 16, {}},
      {TwoMovesFen, 5, "go depth 6", 2, {"h1g2", "h1h2"}},
      {MateInOneFen, 2, "go searchmoves g1f1 g1h1 depth 5", 2, {"g1f1", "g1h1"}},
  };
  EngineProcess& engine = StartUci();
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.fen) + " / MultiPV " + std::to_string(test.multiPv) + " / " + test.go);
    engine.Send("setoption name MultiPV value " + std::to_string(test.multiPv) + "\nucinewgame\nposition fen " +
                test.fen + "\n" + test.go + "\n");
    const std::vector<std::string> seen = UntilBestMove(engine);
    ASSERT_FALSE(seen.empty());
    const std::vector<std::vector<Thinking>> iterations = UciIterations(seen);
    ASSERT_GE(iterations.size(), 2u);
    for (std::size_t i = 0; i < iterations.size(); ++i) {
      const std::vector<Thinking>& lines = iterations[i];
      SCOPED_TRACE(lines.front().text);
      // The last may be the search's summary, the last iteration again, in full or its best line only.
      if (i + 1 < iterations.size()) {
        EXPECT_EQ(lines.size(), test.lines);
      } else {
        EXPECT_GE(lines.size(), 1u);
        EXPECT_LE(lines.size(), test.lines);
      }
      for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k].line, static_cast<int>(k) + 1);
      // A summary says what the iteration it repeats said.
      if (i > 0 && lines.front().depth == iterations[i - 1].front().depth) {
        for (std::size_t k = 0; k < lines.size() && k < iterations[i - 1].size(); ++k) {
          EXPECT_EQ(lines[k].score, iterations[i - 1][k].score) << lines[k].text;
          EXPECT_EQ(lines[k].moves, iterations[i - 1][k].moves) << lines[k].text;
        }
      }
      if (i > 0) {
        const int step = lines.front().depth - iterations[i - 1].front().depth;
        EXPECT_TRUE(step == 1 || (step == 0 && i + 1 == iterations.size())) << "depth step " << step;
      }
      ExpectRankedLines(lines, test.fen, test.allowed);
    }
    ASSERT_FALSE(iterations.back().front().moves.empty());
    EXPECT_EQ(MoveOf(seen.back()), iterations.back().front().moves.front()) << seen.back();
  }
}

// MultiPV 1 after several lines searches exactly as an engine that never showed more than one.
TEST_F(EngineLines, MultiPvOneSearchesAsBefore) {
  const std::string search = std::string("ucinewgame\nposition fen ") + MiddlegameFen + "\ngo depth 8\n";
  EngineProcess& fresh = StartUci();
  fresh.Send("setoption name Threads value 1\n" + search);
  const long long freshNodes = LastNodes(UntilBestMove(fresh), true);

  EngineProcess& used = StartUci();
  used.Send("setoption name Threads value 1\nsetoption name MultiPV value 3\n" + search);
  UntilBestMove(used);
  used.Send("setoption name MultiPV value 1\n" + search);
  const std::vector<std::string> seen = UntilBestMove(used);
  EXPECT_GT(freshNodes, 0);
  EXPECT_EQ(LastNodes(seen, true), freshNodes);
  for (const std::vector<Thinking>& iteration : UciIterations(seen)) EXPECT_EQ(iteration.size(), 1u);
}

TEST_F(EngineLines, XboardAnnouncesCoresExclusionsAndMultiPv) {
  std::vector<std::string> features;
  StartXboard(&features);
  std::vector<std::string> words;
  for (const std::string& line : features) {
    if (!StartsWith(line, "feature ")) continue;
    for (const std::string& word : Words(line)) words.push_back(word);
  }
  EXPECT_NE(std::find(words.begin(), words.end(), "smp=1"), words.end());
  EXPECT_NE(std::find(words.begin(), words.end(), "exclude=1"), words.end());
  const std::string option = "option=\"MultiPV -spin 1 1 " + std::to_string(MostLines) + "\"";
  EXPECT_TRUE(std::any_of(features.begin(), features.end(),
                          [&](const std::string& line) { return line.find(option) != std::string::npos; }));
}

// In analysis: an excluded move begins no line once the exclusion has been taken in; "include all" brings
// it back; "exclude all" and "include M" leave M alone.
TEST_F(EngineLines, XboardExcludeAndIncludeInAnalysis) {
  EngineProcess& engine = StartXboard();
  engine.Send(std::string("post\nforce\nsetboard ") + MateInOneFen + "\nanalyze\n");
  auto isMateInOne = [](const std::string& text) {
    std::optional<Thinking> thinking = XboardThinking(text);
    return thinking && thinking->score == 100001 && !thinking->moves.empty() && thinking->moves.front() == "d1d8";
  };
  ASSERT_TRUE(engine.ReadUntil(isMateInOne, SearchMs)) << "the mate was not found";

  struct Step {
    const char* commands;
    std::vector<std::string> allowed;  // the first moves of the lines that follow; empty: any but `never`
    const char* never;
    bool mateInOne;  // the mate in one is shown again
  };
  const Step steps[] = {
      {"exclude d1d8\n", {}, "d1d8", false},
      {"include all\n", {}, "", true},
      {"exclude all\ninclude g1f2\n", {"g1f2"}, "", false},
      {"include d1d8\n", {"g1f2", "d1d8"}, "", true},
  };
  int ping = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.commands);
    engine.Send(step.commands);
    // Before "pong" come lines of the search before the change, or already of the one after it: a mate in one
    // there is of the new search when the old one could not show it, and the analysis may have ended with it.
    const std::vector<std::string> before = UntilPong(engine, ++ping);
    const bool mateBefore = step.mateInOne && std::any_of(before.begin(), before.end(), isMateInOne);
    // Then only lines of the search after the change: the mate, or a few iterations.
    std::vector<std::string> seen;
    if (!mateBefore) {
      int firstDepth = -1;
      std::optional<std::string> last = engine.ReadUntil(
          [&](const std::string& text) {
            std::optional<Thinking> thinking = XboardThinking(text);
            if (!thinking) return false;
            if (firstDepth < 0) firstDepth = thinking->depth;
            return isMateInOne(text) || thinking->depth >= firstDepth + 3;
          },
          SearchMs, &seen);
      ASSERT_TRUE(last) << "no lines after the change";
      EXPECT_EQ(isMateInOne(*last), step.mateInOne) << *last;
    }
    for (const std::string& text : seen) {
      std::optional<Thinking> thinking = XboardThinking(text);
      if (!thinking) continue;
      ASSERT_FALSE(thinking->moves.empty()) << text;
      EXPECT_EQ(IllegalIn(MateInOneFen, {}, thinking->moves), "") << text;
      if (!step.allowed.empty()) {
        EXPECT_NE(std::find(step.allowed.begin(), step.allowed.end(), thinking->moves.front()), step.allowed.end())
            << text;
      }
      EXPECT_NE(thinking->moves.front(), step.never) << text;
    }
  }
  engine.Send("exit\n");
  UntilPong(engine, ++ping);
}

// In play: the engine never plays an excluded move; a new position ("setboard", "new") and "include" bring
// the moves back.
TEST_F(EngineLines, XboardExcludedMovesAreNeverPlayed) {
  struct Case {
    const char* fen;
    std::string commands;  // between the position and "go"
    const char* expected;  // the move, or empty for any legal one
    const char* never;     // a move it must not play, or empty
  };
  const Case cases[] = {
      {MateInOneFen, "exclude d1d8\n", "", "d1d8"},
      {TwoMovesFen, "exclude h1g2\n", "h1h2", ""},
      {TwoMovesFen, "exclude h1h2\n", "h1g2", ""},
      {MateInOneFen, "exclude d1d8\ninclude d1d8\n", "d1d8", ""},
      {MateInOneFen, "exclude all\ninclude d1d8\n", "d1d8", ""},
      {MateInOneFen, "exclude d1d8\ninclude all\n", "d1d8", ""},
      {MateInOneFen, "exclude d1d8\nsetboard " + std::string(MateInOneFen) + "\n", "d1d8", ""},
  };
  EngineProcess& engine = StartXboard();
  int ping = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.fen) + " / " + test.commands);
    engine.Send(std::string("new\neasy\npost\nforce\nsetboard ") + test.fen + "\n" + test.commands + "sd 6\ngo\n");
    std::string move;
    UntilMove(engine, move);
    EXPECT_EQ(IllegalIn(test.fen, {}, {move}), "") << move;
    if (test.expected[0] != '\0') {
      EXPECT_EQ(move, test.expected);
    }
    EXPECT_NE(move, test.never);
    engine.Send("force\n");
    UntilPong(engine, ++ping);
  }
}

// "option MultiPV=K" in analysis: every iteration shows min(K, the legal moves) lines of its depth, legal,
// their first moves different, the best first.
TEST_F(EngineLines, XboardMultiPvOptionShowsSeveralLinesPerDepth) {
  struct Case {
    int multiPv;
    const char* fen;
    std::size_t lines;
  };
  const Case cases[] = {{3, MiddlegameFen, 3}, {5, TwoMovesFen, 2}, {1, MiddlegameFen, 1}};
  EngineProcess& engine = StartXboard();
  int ping = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.fen) + " / MultiPV " + std::to_string(test.multiPv));
    engine.Send("option MultiPV=" + std::to_string(test.multiPv) + "\npost\nforce\nsetboard " + test.fen +
                "\nanalyze\n");
    std::vector<std::string> seen;
    int firstDepth = -1;
    ASSERT_TRUE(engine.ReadUntil(
        [&](const std::string& text) {
          std::optional<Thinking> thinking = XboardThinking(text);
          if (!thinking) return false;
          if (firstDepth < 0) firstDepth = thinking->depth;
          return thinking->depth >= firstDepth + 4;
        },
        SearchMs, &seen));
    std::vector<std::vector<Thinking>> iterations = XboardIterations(seen);
    iterations.pop_back();  // the deepest has only begun
    ASSERT_GE(iterations.size(), 3u);
    for (const std::vector<Thinking>& lines : iterations) {
      SCOPED_TRACE(lines.front().text);
      EXPECT_EQ(lines.size(), test.lines);
      ExpectRankedLines(lines, test.fen, {});
    }
    engine.Send("exit\n");
    UntilPong(engine, ++ping);
  }
}

// "cores 2" before a game, as xboard sends it, and a game of a few moves: every move legal.
TEST_F(EngineLines, XboardGameWithTwoCores) {
  EngineProcess& engine = StartXboard();
  engine.Send("cores 2\nnew\neasy\npost\nsd 6\ngo\n");
  Referee referee(StartText);
  ASSERT_TRUE(referee.Ready());
  for (int moveNumber = 0; moveNumber < 5; ++moveNumber) {
    SCOPED_TRACE("move " + std::to_string(moveNumber + 1));
    std::string move;
    UntilMove(engine, move);
    ASSERT_TRUE(referee.Play(move)) << move;
    const std::vector<std::string> replies = referee.LegalMoves();
    ASSERT_FALSE(replies.empty());
    ASSERT_TRUE(referee.Play(replies.front()));
    engine.Send(replies.front() + "\n");
  }
  std::string move;
  UntilMove(engine, move);
  EXPECT_TRUE(referee.Play(move)) << move;
  engine.Send("force\n");
  UntilPong(engine, 1);
}

// With two threads every way a UCI search can end ends in one "bestmove" with a legal move: by its depth,
// by "stop", by "ponderhit" and after a ponder miss, with the table's size, the number of threads and of
// lines changed between searches.
TEST_F(EngineThreads, UciSearchesWithTwoThreadsEndInTheirReply) {
  struct Step {
    const char* options;  // sent before the search
    const char* fen;
    std::vector<std::string> moves;  // played from the position before the search
    const char* go;
    const char* release;  // "stop" or "ponderhit" once the engine is ready, or empty: it ends by itself
  };
  const Step steps[] = {
      {"", MiddlegameFen, {}, "go depth 8", ""},
      {"", MiddlegameFen, {}, "go infinite", "stop"},
      {"", StartText, {"e2e4", "e7e5"}, "go ponder wtime 2000 btime 2000", "ponderhit"},
      {"", StartText, {"e2e4", "c7c5"}, "go ponder wtime 2000 btime 2000", "stop"},
      {"", StartText, {"e2e4", "c7c6"}, "go wtime 2000 btime 2000", ""},
      {"setoption name Hash value 2", MiddlegameFen, {}, "go movetime 300", ""},
      {"setoption name Threads value 1", TacticalFen, {}, "go depth 7", ""},
      {"setoption name Threads value 3\nsetoption name Hash value 16", TacticalFen, {}, "go nodes 200000", ""},
      {"setoption name Threads value 2\nsetoption name MultiPV value 3", MiddlegameFen, {}, "go depth 7", ""},
      {"setoption name Clear Hash", TacticalFen, {}, "go infinite", "stop"},
      {"setoption name MultiPV value 1", MateInOneFen, {}, "go ponder wtime 2000 btime 2000", "ponderhit"},
  };
  EngineProcess& engine = StartUci();
  engine.Send("setoption name Threads value 2\n");
  Sync(engine);
  for (const Step& step : steps) {
    std::string position = std::string("position fen ") + step.fen;
    if (!step.moves.empty()) position += " moves";
    for (const std::string& move : step.moves) position += " " + move;
    SCOPED_TRACE(std::string(step.options) + " / " + position + " / " + step.go + " / " + step.release);
    if (step.options[0] != '\0') engine.Send(std::string(step.options) + "\n");
    engine.Send(position + "\n" + step.go + "\n");
    std::vector<std::string> seen;
    if (step.release[0] != '\0') {
      Sync(engine, &seen);
      EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsBestMove));
      engine.Send(std::string(step.release) + "\n");
    }
    seen = UntilBestMove(engine);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(IllegalIn(step.fen, step.moves, {MoveOf(seen.back())}), "") << seen.back();
    for (const std::string& text : seen) {
      std::optional<Thinking> thinking = UciThinking(text);
      if (thinking) {
        EXPECT_EQ(IllegalIn(step.fen, step.moves, thinking->moves), "") << text;
      }
    }
    // One answer only.
    seen.clear();
    Sync(engine, &seen);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsBestMove));
  }
}

// The same in xboard with "cores 2": a search cut short by "?", a ponder hit and a ponder miss, analysis
// with a move and its takeback, and the memory and cores changed between searches.
TEST_F(EngineThreads, XboardSearchesWithTwoCoresEndInTheirReply) {
  EngineProcess& engine = StartXboard();
  int ping = 0;
  engine.Send(std::string("cores 2\nnew\neasy\npost\nforce\nsetboard ") + MiddlegameFen + "\nst 600\ngo\n");
  ASSERT_TRUE(engine.ReadUntil([](const std::string& text) { return XboardThinking(text).has_value(); }, SearchMs));
  engine.Send("?\n");
  std::string move;
  UntilMove(engine, move);
  EXPECT_EQ(IllegalIn(MiddlegameFen, {}, {move}), "") << move;
  engine.Send("force\n");
  UntilPong(engine, ++ping);

  // Pondering: the engine's expected reply (a hit), then another move (a miss).
  engine.Send(std::string("new\nhard\npost\nforce\nsetboard ") + MiddlegameFen + "\nst 1\ngo\n");
  std::vector<std::string> played;
  UntilMove(engine, move);
  played.push_back(move);
  for (bool hit : {true, false}) {
    SCOPED_TRACE(hit ? "ponder hit" : "ponder miss");
    ASSERT_EQ(IllegalIn(MiddlegameFen, played, {}), "") << played.back();
    engine.Send("hint\n");
    std::optional<std::string> hint =
        engine.ReadUntil([](const std::string& line) { return StartsWith(line, "Hint: "); }, SearchMs);
    ASSERT_TRUE(hint);
    Referee referee(MiddlegameFen);
    for (const std::string& earlier : played) ASSERT_TRUE(referee.Play(earlier));
    std::vector<std::string> replies = referee.LegalMoves();
    auto other = std::find_if(replies.begin(), replies.end(), [&](const std::string& m) { return m != hint->substr(6); });
    ASSERT_NE(other, replies.end());
    const std::string reply = hit ? hint->substr(6) : *other;
    played.push_back(reply);
    engine.Send(reply + "\n");
    UntilMove(engine, move);
    played.push_back(move);
    EXPECT_EQ(IllegalIn(MiddlegameFen, {}, played), "") << move;
  }
  engine.Send("force\neasy\n");
  UntilPong(engine, ++ping);

  // Analysis, a move, its takeback: lines legal for the position they are of.
  engine.Send(std::string("setboard ") + MiddlegameFen + "\nanalyze\n");
  auto expectLegalLine = [&](const std::vector<std::string>& before) {
    std::optional<std::string> line =
        engine.ReadUntil([](const std::string& text) { return XboardThinking(text).has_value(); }, SearchMs);
    ASSERT_TRUE(line);
    EXPECT_EQ(IllegalIn(MiddlegameFen, before, XboardThinking(*line)->moves), "") << *line;
  };
  expectLegalLine({});
  engine.Send("a2a3\n");
  UntilPong(engine, ++ping);
  expectLegalLine({"a2a3"});
  engine.Send("undo\n");
  UntilPong(engine, ++ping);
  expectLegalLine({});
  engine.Send("exit\n");
  UntilPong(engine, ++ping);

  // The table's size and the number of cores changed between searches.
  for (const char* change : {"memory 2\ncores 1\n", "cores 3\nmemory 16\n", "cores 2\n"}) {
    SCOPED_TRACE(change);
    engine.Send(std::string(change) + "new\neasy\nforce\nsetboard " + TacticalFen + "\nsd 6\ngo\n");
    UntilMove(engine, move);
    EXPECT_EQ(IllegalIn(TacticalFen, {}, {move}), "") << move;
    engine.Send("force\n");
    UntilPong(engine, ++ping);
  }
}

// At one thread a search to a fixed depth counts the same nodes whenever it follows "ucinewgame" or "new",
// whatever was searched before: nothing of an earlier game steers it.
TEST_F(EngineThreads, NodeCountsRepeatAfterANewGameAtOneThread) {
  constexpr int Depth = 9;
  const std::vector<const char*> order = {MiddlegameFen, EndgameFen, MiddlegameFen, EndgameFen};

  EngineProcess& uci = StartUci();
  uci.Send("setoption name Threads value 1\n");
  auto uciNodes = [&](const char* fen) {
    uci.Send(std::string("ucinewgame\nposition fen ") + fen + "\ngo depth " + std::to_string(Depth) + "\n");
    return LastNodes(UntilBestMove(uci), true);
  };
  EngineProcess& xboard = StartXboard();
  xboard.Send("cores 1\n");
  int ping = 0;
  auto xboardNodes = [&](const char* fen) {
    xboard.Send(std::string("new\neasy\npost\nforce\nsetboard ") + fen + "\nst 600\nsd " + std::to_string(Depth) +
                "\ngo\n");
    std::string move;
    const long long nodes = LastNodes(UntilMove(xboard, move), false);
    xboard.Send("force\n");
    UntilPong(xboard, ++ping);
    return nodes;
  };
  auto analysisNodes = [&](const char* fen) {
    xboard.Send(std::string("new\npost\nforce\nsetboard ") + fen + "\nanalyze\n");
    std::optional<std::string> line = xboard.ReadUntil(
        [](const std::string& text) {
          std::optional<Thinking> thinking = XboardThinking(text);
          return thinking && thinking->depth >= Depth;
        },
        SearchMs);
    xboard.Send("exit\n");
    UntilPong(xboard, ++ping);
    return line ? XboardThinking(*line)->nodes : -1;
  };

  // Each position's counts, UCI, xboard and analysis, in the order searched.
  std::map<std::string, std::vector<std::vector<long long>>> counts;
  for (const char* fen : order) counts[fen].push_back({uciNodes(fen), xboardNodes(fen), analysisNodes(fen)});
  const char* ways[] = {"UCI", "xboard", "analysis"};
  for (const auto& [fen, searches] : counts) {
    SCOPED_TRACE(fen);
    ASSERT_GE(searches.size(), 2u);
    for (std::size_t way = 0; way < std::size(ways); ++way) {
      EXPECT_GT(searches.front()[way], 0) << ways[way];
      for (std::size_t i = 1; i < searches.size(); ++i) {
        EXPECT_EQ(searches[i][way], searches.front()[way]) << ways[way] << " search " << i + 1;
      }
    }
  }
}
