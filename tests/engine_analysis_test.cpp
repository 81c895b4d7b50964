// What the real engine program shows while it thinks, in both protocols: analysis from book positions that
// deepens with true scores, mate distances that count down as the moves are played, lines that are legal
// move by move, and one search tree whatever is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/Thinking.h"

using namespace zelkor::testing;

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MiddlegameFen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ - 0 9";

// Generous: the sanitizer builds search far slower, and the machine is shared.
constexpr int ReplyMs = 30000;
// Analysis is followed until an iteration of this depth has been shown.
constexpr int AnalysisDepth = 6;

// Middle games and endings, both sides to move, with promotions, castling and checks on the way.
const std::vector<std::string> LinePositions = {
    MiddlegameFen,
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 0 40",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "1r2k3/P1P5/8/8/8/8/5p1p/2K3R1 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2qkb1r/1ppb1ppp/p7/4p3/P1Q1P3/2P5/5PPP/R1B2KNR b kq - 0 1",
    "6k1/p4p1p/1p3np1/2q5/4p3/4P1N1/PP3PPP/3Q2K1 w - - 0 1",
};

// White mates in five; the distance must count down with every move of the line.
const std::vector<std::string> MateInFivePositions = {
    "r1bq3r/ppppR1p1/5n1k/3P4/6pP/3Q4/PP1N1PP1/5K1R w - - 0 1",
    "r1bqrk2/pp1n1n1p/3p1p2/P1pP1P1Q/2PpP1NP/6R1/2PB4/4RBK1 w - - 0 1",
};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

using Parser = std::optional<Thinking> (*)(const std::string&);

// Every thinking line among `seen` has a legal line from `fen` after `played`, and a move at least. The last.
std::optional<Thinking> LastOfLegalLines(const std::vector<std::string>& seen, Parser parse, const std::string& fen,
                                         const std::vector<std::string>& played) {
  std::optional<Thinking> last;
  for (const std::string& text : seen) {
    std::optional<Thinking> thinking = parse(text);
    if (!thinking) continue;
    EXPECT_FALSE(thinking->moves.empty()) << text;
    EXPECT_EQ(IllegalIn(fen, played, thinking->moves), "") << text;
    last = thinking;
  }
  return last;
}

// A UCI "bestmove" names the first move of the last line, and as "ponder" its second when there is one.
void ExpectBestMoveFollows(const std::string& best, const Thinking& last) {
  const std::vector<std::string> words = Words(best);
  ASSERT_GE(words.size(), 2u) << best;
  ASSERT_FALSE(last.moves.empty()) << last.text;
  EXPECT_EQ(words[1], last.moves.front()) << best;
  if (last.moves.size() >= 2) {
    ASSERT_EQ(words.size(), 4u) << best;
    EXPECT_EQ(words[3], last.moves[1]) << best;
  }
}

class EngineAnalysis : public ::testing::Test {
 protected:
  void TearDown() override {
    for (std::size_t i = 0; i < engines_.size(); ++i) {
      engines_[i]->Send("quit\n");
      ExpectCleanEnd(*engines_[i], ReplyMs);
      ReleaseProgram(engines_[i], directories_[i]);
    }
  }

  // A fresh engine program with the shipped book in its folder.
  EngineProcess& Start() {
    directories_.push_back(MakeTemporaryDirectory("engine-analysis"));
    const std::filesystem::path book = std::filesystem::path(ZELKOR_TEST_DATA) / "../../share/Zelkor.book";
    std::filesystem::copy_file(book, directories_.back() + "/Zelkor.book");
    engines_.push_back(
        std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, std::vector<std::string>{}, directories_.back()));
    return *engines_.back();
  }

  EngineProcess& StartXboard() {
    EngineProcess& engine = Start();
    engine.Send("xboard\nprotover 2\n");
    EXPECT_TRUE(engine.ReadUntil([](const std::string& line) { return line == "feature done=1"; }, ReplyMs));
    return engine;
  }

  EngineProcess& StartUci() {
    EngineProcess& engine = Start();
    engine.Send("uci\n");
    EXPECT_TRUE(engine.ReadUntil([](const std::string& line) { return line == "uciok"; }, ReplyMs));
    return engine;
  }

  // Thinking lines in xboard's format until one of at least `depth` and two more than the first (a search
  // may start deeper from the table), or a mate.
  static std::vector<Thinking> XboardLinesTo(EngineProcess& engine, int depth) {
    std::vector<Thinking> lines;
    engine.ReadUntil(
        [&](const std::string& text) {
          std::optional<Thinking> thinking = XboardThinking(text);
          if (!thinking) return false;
          lines.push_back(*thinking);
          return (thinking->depth >= depth && thinking->depth >= lines.front().depth + 2) || IsMate(thinking->score);
        },
        ReplyMs);
    return lines;
  }

  // Leaves analysis or a game and waits until every line of its search has come.
  static void StopAndSync(EngineProcess& engine, const std::string& leave) {
    engine.Send(leave + "\nforce\nping 7\n");
    EXPECT_TRUE(engine.ReadUntil([](const std::string& line) { return line == "pong 7"; }, ReplyMs));
  }

  // An analysis ends by itself when it finds a mate: its mating iteration's line, then the final line, the
  // same again. That final line.
  static std::optional<Thinking> XboardMateLine(EngineProcess& engine) {
    std::optional<Thinking> previous;
    std::optional<Thinking> final;
    engine.ReadUntil(
        [&](const std::string& text) {
          std::optional<Thinking> thinking = XboardThinking(text);
          if (!thinking) return false;
          if (previous && IsMate(thinking->score) && thinking->depth == previous->depth &&
              thinking->score == previous->score && thinking->moves == previous->moves) {
            final = thinking;
            return true;
          }
          previous = thinking;
          return false;
        },
        ReplyMs);
    return final;
  }

  // Depths one after the other, scores of no mate, legal lines.
  static void ExpectDeepening(const std::vector<Thinking>& lines, const std::string& fen,
                              const std::vector<std::string>& played) {
    ASSERT_GE(lines.size(), 3u);
    EXPECT_GE(lines.back().depth, AnalysisDepth);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(lines[i].depth, lines[i - 1].depth + 1) << lines[i].text;
      }
      EXPECT_LT(std::llabs(lines[i].score), 300) << lines[i].text;
      EXPECT_FALSE(lines[i].moves.empty()) << lines[i].text;
      EXPECT_EQ(IllegalIn(fen, played, lines[i].moves), "") << lines[i].text;
    }
  }

  std::vector<std::string> directories_;
  std::vector<std::unique_ptr<EngineProcess>> engines_;
};

}  // namespace

TEST_F(EngineAnalysis, BookPositionsAreAnalysedWithTrueScoresAndDeepenInXboard) {
  EngineProcess& engine = StartXboard();
  engine.Send("new\npost\nforce\n");
  std::vector<std::string> played;
  for (const std::string move : {"", "e2e4", "c7c5", "g1f3"}) {
    SCOPED_TRACE("after " + std::string(move));
    if (!std::string(move).empty()) {
      engine.Send(std::string(move) + "\n");
      played.push_back(move);
    }
    engine.Send("analyze\n");
    ExpectDeepening(XboardLinesTo(engine, AnalysisDepth), StartFen, played);
    StopAndSync(engine, "exit");
  }
  // The book was there and loaded.
  EXPECT_EQ(ReadWholeFile(directories_[0] + "/Zelkor.log").find("BOOK ERROR"), std::string::npos);
}

TEST_F(EngineAnalysis, BookPositionsAreAnalysedWithTrueScoresAndDeepenInUci) {
  EngineProcess& engine = StartUci();
  for (const std::string moves : {"", "e2e4", "e2e4 c7c5", "e2e4 c7c5 g1f3"}) {
    SCOPED_TRACE("after " + std::string(moves));
    engine.Send("position startpos" + (moves.empty() ? std::string() : " moves " + std::string(moves)) +
                "\ngo infinite\n");
    std::vector<Thinking> lines;
    std::vector<std::string> seen;
    ASSERT_TRUE(engine.ReadUntil(
        [&](const std::string& text) {
          std::optional<Thinking> thinking = UciThinking(text);
          if (thinking) lines.push_back(*thinking);
          return thinking && thinking->depth >= AnalysisDepth && thinking->depth >= lines.front().depth + 2;
        },
        ReplyMs, &seen));
    engine.Send("stop\n");
    ASSERT_TRUE(engine.ReadUntil([](const std::string& line) { return StartsWith(line, "bestmove"); }, ReplyMs,
                                 &seen));
    for (const std::string& line : seen) EXPECT_EQ(line.find("book error"), std::string::npos) << line;
    ExpectDeepening(lines, StartFen, Words(moves));
  }
}

TEST_F(EngineAnalysis, MateDistancesCountDownAsTheLineIsPlayedInAnalysis) {
  for (const std::string& fen : MateInFivePositions) {
    SCOPED_TRACE(fen);
    EngineProcess& engine = StartXboard();
    engine.Send("post\nforce\nsetboard " + fen + "\nanalyze\n");
    std::vector<std::string> played;
    // White mates in 5, Black is mated in 4, White mates in 4, ..., White mates in 1, Black is mated.
    for (int step = 0; step < 10; ++step) {
      const long long expected = step % 2 == 0 ? 100000 + 5 - step / 2 : -100000 - (4 - step / 2);
      std::optional<Thinking> line = XboardMateLine(engine);
      ASSERT_TRUE(line) << "step " << step;
      EXPECT_EQ(line->score, expected) << line->text;
      EXPECT_EQ(IllegalIn(fen, played, line->moves), "") << line->text;
      if (step == 9) {
        EXPECT_TRUE(line->moves.empty()) << line->text;
        break;
      }
      ASSERT_FALSE(line->moves.empty()) << line->text;
      played.push_back(line->moves.front());
      engine.Send(line->moves.front() + "\n");
    }
    engine.Send("exit\n");
  }
}

TEST_F(EngineAnalysis, MateDistancesCountDownInUci) {
  const std::string fen = MateInFivePositions[0];
  EngineProcess& engine = StartUci();
  std::vector<std::string> played;
  for (int step = 0; step < 9; ++step) {
    const long long expected = step % 2 == 0 ? 100000 + 5 - step / 2 : -100000 - (4 - step / 2);
    std::string moves;
    for (const std::string& move : played) moves += " " + move;
    engine.Send("position fen " + fen + (moves.empty() ? "" : " moves" + moves) + "\ngo depth 30\n");
    std::vector<std::string> seen;
    std::optional<std::string> best =
        engine.ReadUntil([](const std::string& line) { return StartsWith(line, "bestmove"); }, ReplyMs, &seen);
    ASSERT_TRUE(best) << "step " << step;
    std::optional<Thinking> last = LastOfLegalLines(seen, UciThinking, fen, played);
    ASSERT_TRUE(last) << "step " << step;
    EXPECT_EQ(last->score, expected) << last->text;
    ExpectBestMoveFollows(*best, *last);
    played.push_back(Words(*best).at(1));
  }
}

TEST_F(EngineAnalysis, MateAnnouncementsCountDownInAGame) {
  // The engine plays White; Black answers with the reply the engine's own line expects.
  for (const std::string& fen : MateInFivePositions) {
    SCOPED_TRACE(fen);
    EngineProcess& engine = StartXboard();
    engine.Send("easy\npost\nforce\nsetboard " + fen + "\nst 10\ngo\n");
    std::vector<std::string> played;
    for (int moveNumber = 0; moveNumber < 5; ++moveNumber) {
      std::vector<std::string> seen;
      std::optional<std::string> move =
          engine.ReadUntil([](const std::string& line) { return StartsWith(line, "move "); }, ReplyMs, &seen);
      ASSERT_TRUE(move) << "move " << moveNumber;
      std::optional<Thinking> last = LastOfLegalLines(seen, XboardThinking, fen, played);
      ASSERT_TRUE(last) << "move " << moveNumber;
      EXPECT_EQ(last->score, 100000 + 5 - moveNumber) << last->text;
      ASSERT_FALSE(last->moves.empty());
      EXPECT_EQ(last->moves.front(), move->substr(5)) << last->text;
      played.push_back(move->substr(5));
      if (moveNumber == 4) break;
      // The reply the engine expects: its line's second move, else the table's, as "hint" tells.
      engine.Send("hint\n");
      std::optional<std::string> hint =
          engine.ReadUntil([](const std::string& line) { return StartsWith(line, "Hint: "); }, ReplyMs);
      ASSERT_TRUE(hint);
      const std::string reply = hint->substr(6);
      if (last->moves.size() >= 2) {
        EXPECT_EQ(reply, last->moves[1]) << last->text;
      }
      played.push_back(reply);
      engine.Send(reply + "\n");
    }
    EXPECT_TRUE(engine.ReadUntil([](const std::string& line) { return StartsWith(line, "1-0 {"); }, ReplyMs));
  }
}

TEST_F(EngineAnalysis, EveryLineShownIsLegalAndTheLastBeginsWithTheMoveInXboard) {
  EngineProcess& engine = StartXboard();
  engine.Send("hard\npost\n");
  for (const std::string& fen : LinePositions) {
    SCOPED_TRACE(fen);
    // "new" lifts the depth limit: it comes after.
    engine.Send("new\nforce\nsetboard " + fen + "\nst 60\nsd 7\ngo\n");
    std::vector<std::string> seen;
    std::optional<std::string> move =
        engine.ReadUntil([](const std::string& line) { return StartsWith(line, "move "); }, ReplyMs, &seen);
    ASSERT_TRUE(move);
    std::optional<Thinking> last = LastOfLegalLines(seen, XboardThinking, fen, {});
    ASSERT_TRUE(last);
    ASSERT_FALSE(last->moves.empty());
    EXPECT_EQ(last->moves.front(), move->substr(5)) << last->text;
    // The move pondered on is the line's second.
    engine.Send("hint\n");
    std::optional<std::string> hint =
        engine.ReadUntil([](const std::string& line) { return StartsWith(line, "Hint: "); }, ReplyMs);
    if (last->moves.size() >= 2) {
      ASSERT_TRUE(hint);
      EXPECT_EQ(hint->substr(6), last->moves[1]) << last->text;
    }
    StopAndSync(engine, "force");

    // Analysis of the same position.
    engine.Send("new\nforce\nsetboard " + fen + "\nanalyze\n");
    for (const Thinking& line : XboardLinesTo(engine, 7)) {
      EXPECT_FALSE(line.moves.empty()) << line.text;
      EXPECT_EQ(IllegalIn(fen, {}, line.moves), "") << line.text;
    }
    StopAndSync(engine, "exit");
  }
}

TEST_F(EngineAnalysis, EveryLineShownIsLegalAndTheLastBeginsWithTheMoveInUci) {
  EngineProcess& engine = StartUci();
  for (const std::string& fen : LinePositions) {
    SCOPED_TRACE(fen);
    engine.Send("ucinewgame\nposition fen " + fen + "\ngo depth 7\n");
    std::vector<std::string> seen;
    std::optional<std::string> best =
        engine.ReadUntil([](const std::string& line) { return StartsWith(line, "bestmove"); }, ReplyMs, &seen);
    ASSERT_TRUE(best);
    std::optional<Thinking> last = LastOfLegalLines(seen, UciThinking, fen, {});
    ASSERT_TRUE(last);
    ExpectBestMoveFollows(*best, *last);
  }
}

TEST_F(EngineAnalysis, OneTreeWhateverIsShownAndWhicheverProtocolAsks) {
  constexpr int Depth = 7;
  // One thread in every session: only then is the tree the same from one search to the next.
  // UCI: every iteration shown.
  EngineProcess& uci = StartUci();
  uci.Send("setoption name Threads value 1\nposition fen " + std::string(MiddlegameFen) + "\ngo depth " + std::to_string(Depth) + "\n");
  std::vector<std::string> seen;
  std::optional<std::string> best =
      uci.ReadUntil([](const std::string& line) { return StartsWith(line, "bestmove"); }, ReplyMs, &seen);
  ASSERT_TRUE(best);
  long long uciNodes = -1;
  for (const std::string& text : seen) {
    std::optional<Thinking> thinking = UciThinking(text);
    if (thinking && thinking->depth == Depth) uciNodes = thinking->nodes;
  }

  // xboard: "post" (iterations from depth 7 shown), "nopost" (nothing shown), analysis (every iteration).
  auto xboardSearch = [&](const std::string& post, std::string& move) {
    EngineProcess& engine = StartXboard();
    engine.Send("cores 1\n" + post + "\nforce\nsetboard " + MiddlegameFen + "\nst 60\nsd " + std::to_string(Depth) + "\neasy\ngo\n");
    std::vector<std::string> lines;
    std::optional<std::string> reply =
        engine.ReadUntil([](const std::string& line) { return StartsWith(line, "move "); }, ReplyMs, &lines);
    move = reply.value_or("<none>").substr(5);
    long long nodes = -1;
    for (const std::string& text : lines) {
      std::optional<Thinking> thinking = XboardThinking(text);
      if (thinking && thinking->depth == Depth) nodes = thinking->nodes;
    }
    return nodes;
  };
  std::string postMove;
  std::string nopostMove;
  const long long postNodes = xboardSearch("post", postMove);
  xboardSearch("nopost", nopostMove);

  EngineProcess& analysis = StartXboard();
  analysis.Send(std::string("cores 1\npost\nforce\nsetboard ") + MiddlegameFen + "\nanalyze\n");
  std::vector<Thinking> lines = XboardLinesTo(analysis, Depth);
  ASSERT_FALSE(lines.empty());
  analysis.Send("exit\n");

  EXPECT_GT(uciNodes, 0);
  EXPECT_EQ(uciNodes, postNodes);
  EXPECT_EQ(lines.back().nodes, postNodes);
  EXPECT_EQ(Words(*best)[1], postMove);
  EXPECT_EQ(nopostMove, postMove);
  // Without thinking lines the search leaves the same record in the log: the same iterations, scores and
  // lines.
  auto searchLog = [&](std::size_t engine) {
    std::string kept;
    std::istringstream log(ReadWholeFile(directories_[engine] + "/Zelkor.log"));
    for (std::string line; std::getline(log, line);) {
      if (StartsWith(line, "-E: ") || StartsWith(line, "move ")) kept += line + "\n";
    }
    return kept;
  };
  EXPECT_EQ(searchLog(1), searchLog(2));
  EXPECT_NE(searchLog(1), "");
}

TEST_F(EngineAnalysis, AnEndgameLineIsLegalToItsLastMoveDeepInAnalysis) {
  // Walked from the table, this position's line at depth 11 ended in a word that is no move.
  const std::string fen = LinePositions[1];
  EngineProcess& engine = StartXboard();
  engine.Send("post\nforce\nsetboard " + fen + "\nanalyze\n");
  const std::vector<Thinking> lines = XboardLinesTo(engine, 12);
  ASSERT_FALSE(lines.empty());
  EXPECT_GE(lines.back().depth, 12);
  for (const Thinking& line : lines) {
    EXPECT_FALSE(line.moves.empty()) << line.text;
    EXPECT_EQ(IllegalIn(fen, {}, line.moves), "") << line.text;
  }
  StopAndSync(engine, "exit");
}
