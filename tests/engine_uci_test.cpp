// The real engine program in UCI mode, driven through pipes as a UCI interface drives it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Version.h"
#include "search/Search.h"
#include "support/EngineProcess.h"
#include "support/Referee.h"

using namespace zelkor::testing;

namespace {

constexpr const char* StartText = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
constexpr const char* MiddlegameFen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ - 0 9";
// White mates at once with Qd8 (d1d8), and with no other move.
constexpr const char* MateInOneFen = "6k1/5ppp/8/8/8/8/8/3Q2K1 w - - 0 1";

// Generous: the sanitizer builds search far slower, and the machine is shared.
constexpr int ReplyMs = 20000;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The value after `key` in an info line, or -1.
long long InfoValue(const std::string& line, const std::string& key) {
  std::vector<std::string> words = Words(line);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i] == key) return std::stoll(words[i + 1]);
  }
  return -1;
}

// The words after "pv" in an info line.
std::vector<std::string> Variation(const std::string& line) {
  std::vector<std::string> words = Words(line);
  auto pv = std::find(words.begin(), words.end(), "pv");
  return pv == words.end() ? std::vector<std::string>{} : std::vector<std::string>(pv + 1, words.end());
}

bool IsBestMove(const std::string& line) { return StartsWith(line, "bestmove"); }
bool IsDepthInfo(const std::string& line) { return StartsWith(line, "info depth "); }

class EngineUci : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = MakeTemporaryDirectory("engine-uci");
    engine_ = std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, std::vector<std::string>{}, directory_);
  }

  void TearDown() override {
    if (!exitChecked_) {
      engine_->Send("quit\n");
      ExpectCleanExit();
    }
    ReleaseProgram(engine_, directory_);
  }

  void ExpectCleanExit() {
    exitChecked_ = true;
    ExpectCleanEnd(*engine_, ReplyMs);
  }

  void Handshake() {
    engine_->Send("uci\n");
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "uciok"; }, ReplyMs));
  }

  // Sends "isready" and reads up to "readyok"; the lines before it are kept in `seen` when given.
  void Sync(std::vector<std::string>* seen = nullptr) {
    engine_->Send("isready\n");
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "readyok"; }, ReplyMs, seen));
  }

  // Reads up to the "bestmove" line; every line read goes into `seen`.
  std::string BestMoveLine(std::vector<std::string>& seen, int timeoutMs = ReplyMs) {
    return engine_->ReadUntil(IsBestMove, timeoutMs, &seen).value_or("<none>");
  }

  // The move of a "bestmove" line.
  static std::string MoveOf(const std::string& line) {
    std::vector<std::string> words = Words(line);
    return words.size() >= 2 ? words[1] : "<none>";
  }

  std::string Log() const { return ReadWholeFile(directory_ + "/Zelkor.log"); }

  // How often the worker has become idle, as its log lines say (once at start-up, then after every search).
  size_t IdleCount() const { return CountInFile(directory_ + "/Zelkor.log", WorkerIdleLine); }

  // Waits until the worker has become idle `count` times: a search has ended by itself.
  void WaitUntilIdle(size_t count) {
    ASSERT_TRUE(WaitForTextInFile(directory_ + "/Zelkor.log", WorkerIdleLine, count, ReplyMs)) << "still searching";
  }

  // A barrier after a search that ended by itself or has gone on for a while: "isready" is answered, and no
  // "bestmove" came before "readyok".
  void ExpectNoBestMoveBeforeReadyOk() {
    std::vector<std::string> seen;
    Sync(&seen);
    for (const std::string& line : seen) EXPECT_FALSE(IsBestMove(line)) << line;
  }

  static constexpr const char* WorkerIdleLine = "-------------- STOPPED";

  std::string directory_;
  std::unique_ptr<EngineProcess> engine_;
  bool exitChecked_ = false;
};

}  // namespace

TEST_F(EngineUci, HandshakeNamesTheEngineAndItsOptions) {
  engine_->Send("uci\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "uciok"; }, ReplyMs, &lines));
  const std::vector<std::string> expected = {
      std::string("id name Zelkor ") + zelkor::Version,
      "id author the Zelkor developers",
      "option name Hash type spin default 14 min 1 max 4613",
      "option name Ponder type check default true",
      "option name OwnBook type check default true",
      "option name Clear Hash type button",
      "option name Move Overhead type spin default 30 min 0 max 5000",
      "option name Threads type spin default 1 min 1 max " + std::to_string(zelkor::MostSearchThreads()),
      "option name MultiPV type spin default 1 min 1 max 16",
      "uciok",
  };
  EXPECT_EQ(lines, expected);
  Sync();
  engine_->Send("quit\n");
  ExpectCleanExit();
  EXPECT_NE(Log().find("::cmd:: isready"), std::string::npos);
}

// Every form of "go": one "bestmove" with a legal move, thinking lines from depth 2 on (1 under "go depth 1"),
// each limit kept.
TEST_F(EngineUci, EveryGoFormEndsInOneLegalBestMove) {
  struct Case {
    const char* go;
    int maxDepth;       // no iteration deeper; 0: any
    long long minNodes;  // the closing line's node count at least, and at most a line's length more; 0: any
  };
  const Case cases[] = {
      {"go depth 1", 1, 0},
      {"go depth 4", 4, 0},
      {"go nodes 20000", 0, 20000},
      {"go movetime 200", 0, 0},
      {"go wtime 3000 btime 3000", 0, 0},
      {"go wtime 2000 btime 9000 winc 100 binc 100", 0, 0},
      {"go btime 1 wtime 2500 movestogo 3", 0, 0},
      {"go searchmoves e1g1 d2d3 depth 3", 3, 0},
      {"go mate 1 depth 5", 2, 0},
  };
  Handshake();
  Referee referee(MiddlegameFen);
  ASSERT_TRUE(referee.Ready());
  std::vector<std::string> legal = referee.LegalMoves();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.go);
    engine_->Send(std::string("ucinewgame\nposition fen ") + MiddlegameFen + "\n" + test.go + "\n");
    std::vector<std::string> seen;
    std::string best = BestMoveLine(seen);
    ASSERT_TRUE(IsBestMove(best));
    EXPECT_NE(std::find(legal.begin(), legal.end(), MoveOf(best)), legal.end()) << best;
    std::vector<long long> depths;
    long long closingNodes = -1;
    for (const std::string& line : seen) {
      if (!IsDepthInfo(line)) continue;
      depths.push_back(InfoValue(line, "depth"));
      closingNodes = InfoValue(line, "nodes");
      EXPECT_GE(InfoValue(line, "time"), 0) << line;
      EXPECT_GE(InfoValue(line, "nps"), 0) << line;
      EXPECT_FALSE(Variation(line).empty()) << line;
    }
    // One line per iteration from depth 1, then the summary line of the last completed one. With helper
    // threads an iteration that a helper completed first is not shown, and the helpers' last moves come
    // after the reporting thread has seen the limit.
    const bool helpers = SessionSearchThreads() > 1;
    ASSERT_GE(depths.size(), 2u);
    EXPECT_EQ(depths.front(), std::min(test.maxDepth == 0 ? 2 : test.maxDepth, 2));
    for (std::size_t i = 1; i + 1 < depths.size(); ++i) {
      if (helpers) {
        EXPECT_GT(depths[i], depths[i - 1]);
      } else {
        EXPECT_EQ(depths[i], depths[i - 1] + 1);
      }
    }
    EXPECT_EQ(depths.back(), depths[depths.size() - 2]);
    if (test.maxDepth > 0) {
      EXPECT_LE(depths.back(), test.maxDepth);
    }
    if (test.minNodes > 0) {
      EXPECT_GE(closingNodes, test.minNodes);
      EXPECT_LE(closingNodes, test.minNodes + (helpers ? test.minNodes / 5 : 200));
    }
    // Exactly one "bestmove": nothing more comes before the engine is ready again.
    seen.clear();
    Sync(&seen);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsBestMove));
  }
}

TEST_F(EngineUci, MatesAreReportedInMovesAndPlayed) {
  Handshake();
  engine_->Send(std::string("position fen ") + MateInOneFen + "\ngo depth 3\n");
  std::vector<std::string> seen;
  std::string best = BestMoveLine(seen);
  EXPECT_EQ(MoveOf(best), "d1d8");
  auto mateLine = std::find_if(seen.begin(), seen.end(), [](const std::string& line) {
    return line.find("score mate 1 ") != std::string::npos;
  });
  ASSERT_NE(mateLine, seen.end());
  EXPECT_EQ(Variation(*mateLine).front(), "d1d8");
}

// "isready" is answered at once while the engine searches without limit, and the search goes on until "stop";
// a search that ends by itself (a mate found) still keeps its "bestmove" until then.
TEST_F(EngineUci, InfiniteSearchAnswersOnlyAfterStop) {
  struct Case {
    const char* fen;
    const char* expected;  // the move, or empty for any legal one
  };
  const Case cases[] = {{MiddlegameFen, ""}, {MateInOneFen, "d1d8"}};
  Handshake();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fen);
    const size_t idle = IdleCount();
    engine_->Send(std::string("position fen ") + test.fen + "\ngo infinite\n");
    std::vector<std::string> seen;
    ASSERT_TRUE(engine_->ReadUntil(IsDepthInfo, ReplyMs, &seen));
    Sync(&seen);
    // The mate ends the search by itself; the middlegame goes on deepening.
    if (test.expected[0] != '\0') {
      WaitUntilIdle(idle + 1);
    } else {
      ASSERT_TRUE(engine_->ReadUntil([](const std::string& l) { return InfoValue(l, "depth") >= 5; }, ReplyMs, &seen));
    }
    ExpectNoBestMoveBeforeReadyOk();
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsBestMove));
    engine_->Send("stop\n");
    std::string best = BestMoveLine(seen);
    ASSERT_TRUE(IsBestMove(best));
    if (test.expected[0] != '\0') {
      EXPECT_EQ(MoveOf(best), test.expected);
    }
    seen.clear();
    engine_->Send("stop\n");  // nothing to stop: no second answer
    Sync(&seen);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsBestMove));
  }
}

// A ponder search says nothing until "ponderhit" or "stop", also when it has ended by itself.
TEST_F(EngineUci, PonderSearchWaitsForPonderHitOrStop) {
  struct Case {
    const char* position;
    const char* release;
    const char* expected;
  };
  const Case cases[] = {
      {"fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R b KQ - 0 9 moves e7d6", "ponderhit", ""},
      {"fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R b KQ - 0 9 moves e7d6", "stop", ""},
      {"fen 6k1/p4ppp/8/8/8/8/8/1R4K1 b - - 0 1 moves a7a6", "ponderhit", "b1b8"},
      {"fen 6k1/p4ppp/8/8/8/8/8/1R4K1 b - - 0 1 moves a7a6", "stop", "b1b8"},
  };
  Handshake();
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.position) + " / " + test.release);
    const size_t idle = IdleCount();
    engine_->Send(std::string("position ") + test.position + "\ngo ponder wtime 2000 btime 2000\n");
    Sync();
    // The mate ends the ponder search by itself; the middlegame's goes on.
    if (test.expected[0] != '\0') WaitUntilIdle(idle + 1);
    ExpectNoBestMoveBeforeReadyOk();
    engine_->Send(std::string(test.release) + "\n");
    std::vector<std::string> seen;
    std::string best = BestMoveLine(seen);
    ASSERT_TRUE(IsBestMove(best));
    // After a ponder hit the move comes with its thinking line, also when the search had already ended.
    if (std::string(test.release) == "ponderhit") {
      EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), IsDepthInfo));
    }
    if (test.expected[0] != '\0') {
      EXPECT_EQ(MoveOf(best), test.expected);
    }
    seen.clear();
    engine_->Send("ponderhit\n");  // no longer pondering: ignored
    Sync(&seen);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsBestMove));
  }
}

TEST_F(EngineUci, BestMoveNamesAPonderMoveUnlessSwitchedOff) {
  Handshake();
  Referee referee(MiddlegameFen);
  ASSERT_TRUE(referee.Ready());
  std::vector<std::string> seen;
  engine_->Send(std::string("position fen ") + MiddlegameFen + "\ngo depth 5\n");
  std::vector<std::string> words = Words(BestMoveLine(seen));
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[2], "ponder");
  ASSERT_TRUE(referee.Play(words[1]));
  std::vector<std::string> replies = referee.LegalMoves();
  EXPECT_NE(std::find(replies.begin(), replies.end(), words[3]), replies.end());

  engine_->Send("setoption name Ponder value false\ngo depth 5\n");
  EXPECT_EQ(Words(BestMoveLine(seen)).size(), 2u);
}

// Positions that cannot be played are refused with a message and leave the engine usable.
TEST_F(EngineUci, BadPositionsAreRefusedAndTheEngineStaysUsable) {
  const char* cases[] = {
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRX w KQkq - 0 1",
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
      "position fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",  // black, not to move, is in check
      "position fen",
      "position",
      "position startpos moves e2e5",
      "position startpos moves e2e4 e2e4",
      "position startpos moves e2e4 e7e5 xyzzy",
  };
  Handshake();
  for (const char* command : cases) {
    SCOPED_TRACE(command);
    std::vector<std::string> seen;
    engine_->Send(std::string(command) + "\ngo depth 2\n");
    EXPECT_EQ(BestMoveLine(seen), "bestmove 0000");
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& line) {
      return StartsWith(line, "info string ");
    }));
    engine_->Send("position startpos moves e2e4\ngo depth 2\n");
    std::string best = MoveOf(BestMoveLine(seen));
    Referee referee(StartText);
    ASSERT_TRUE(referee.Play("e2e4"));
    EXPECT_TRUE(referee.Play(best)) << best;
  }
}

// Games longer than the key history holds are played on; a line too long to read is refused whole.
TEST_F(EngineUci, LongMoveListsWork) {
  std::string shuffle;
  for (int i = 0; i < 400; ++i) shuffle += " g1f3 g8f6 f3g1 f6g8";
  Handshake();
  std::vector<std::string> seen;
  // 1601 plies, then a position new to the game, searched with the whole history behind it.
  engine_->Send("position startpos moves" + shuffle + " e2e4\ngo depth 4\n");
  std::string best = MoveOf(BestMoveLine(seen));
  Referee referee(StartText);
  ASSERT_TRUE(referee.Play("e2e4"));
  EXPECT_TRUE(referee.Play(best)) << best;

  // The same game one move on: only the new move is played.
  engine_->Send("position startpos moves" + shuffle + " e2e4 " + best + "\ngo depth 3\n");
  EXPECT_TRUE(referee.Play(MoveOf(BestMoveLine(seen))));

  // Back at the start position for the third time: drawn by repetition, yet a legal move is asked for.
  seen.clear();
  engine_->Send("position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8\ngo depth 3\n");
  Referee start(StartText);
  EXPECT_TRUE(start.Play(MoveOf(BestMoveLine(seen))));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "info string the position is drawn by repetition"),
            seen.end());

  std::string tooLong = "position startpos moves";
  for (int i = 0; i < 4000; ++i) tooLong += " g1f3 g8f6 f3g1 f6g8";
  seen.clear();
  engine_->Send(tooLong + "\n");
  Sync(&seen);
  EXPECT_NE(std::find(seen.begin(), seen.end(),
                      "info string position line too long (over 65535 characters): refused, no position in force"),
            seen.end());
}

// The fifty-move count of a FEN counts: at 100 the game is drawn, and the engine still names a legal move.
TEST_F(EngineUci, FenMoveCountsFeedTheFiftyMoveRule) {
  Handshake();
  std::vector<std::string> seen;
  engine_->Send("position fen 8/8/4k3/8/8/8/8/4K2R w K - 100 90\ngo depth 3\n");
  std::string best = MoveOf(BestMoveLine(seen));
  EXPECT_NE(std::find(seen.begin(), seen.end(), "info string the position is drawn by the fifty-move rule"),
            seen.end());
  Referee referee("8/8/4k3/8/8/8/8/4K2R w K -");
  EXPECT_TRUE(referee.Play(best)) << best;
}

TEST_F(EngineUci, SetOptionCases) {
  struct Case {
    const char* command;
    const char* answer;  // the info string it draws, or empty for none
  };
  const Case cases[] = {
      {"setoption name Hash value 1", ""},
      {"setoption name hash value 14", ""},
      {"setoption name Hash value 0", "info string option Hash: value not understood: 0"},
      {"setoption name Hash value lots", "info string option Hash: value not understood: lots"},
      {"setoption name Ponder value false", ""},
      {"setoption name ponder value TRUE", ""},
      {"setoption name OwnBook value false", ""},
      {"setoption name OwnBook value true", ""},
      {"setoption name Clear Hash", ""},
      {"setoption name Ponder value maybe", "info string option Ponder: value not understood: maybe"},
      {"setoption name Style value Risky", "info string unknown option: Style"},
      {"setoption", "info string unknown option: "},
  };
  Handshake();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.command);
    std::vector<std::string> seen;
    engine_->Send(std::string(test.command) + "\n");
    Sync(&seen);
    std::vector<std::string> expected;
    if (test.answer[0] != '\0') expected.push_back(test.answer);
    expected.push_back("readyok");
    EXPECT_EQ(seen, expected);
  }
  // The default of the handshake gives the table the engine starts with (2^17 buckets of 72 bytes a side);
  // 1 MB the smallest table; the refused values change nothing.
  std::string log = Log();
  EXPECT_NE(log.find("-M: memory 1 MB: 1024 buckets"), std::string::npos);
  EXPECT_NE(log.find("-M: memory 14 MB: 131072 buckets"), std::string::npos);
  EXPECT_EQ(log.find("-M: memory 0"), std::string::npos);
  engine_->Send("position startpos moves e2e4\ngo depth 3\n");
  std::vector<std::string> seen;
  EXPECT_NE(BestMoveLine(seen), "<none>");
}

// With the book in the engine's folder, "go" from a book position answers at once with the book's move;
// "OwnBook" off, and analysis, search instead.
TEST_F(EngineUci, OwnBookAnswersFromTheBook) {
  {
    std::ofstream lines(directory_ + "/lines.txt");
    lines << "e4 c5 Nf3\n";
  }
  EngineProcess tools(ZELKOR_TOOLS_BINARY, {"makebook", "lines.txt", "Zelkor.book"}, directory_);
  std::optional<int> built = tools.WaitForExit(ReplyMs);
  ASSERT_TRUE(built.has_value() && WIFEXITED(*built) && WEXITSTATUS(*built) == 0);

  struct Case {
    const char* commands;
    bool fromBook;
  };
  const Case cases[] = {
      {"ucinewgame\nposition startpos moves e2e4\ngo wtime 5000 btime 5000\n", true},
      {"position startpos moves e2e4 c7c5\ngo depth 3\n", true},
      {"position startpos moves e2e4 c7c5 g1f3\ngo infinite\nstop\n", false},
      {"setoption name OwnBook value false\nucinewgame\nposition startpos moves e2e4\ngo depth 3\n", false},
  };
  Handshake();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.commands);
    engine_->Send(test.commands);
    std::vector<std::string> seen;
    std::string best = BestMoveLine(seen);
    EXPECT_EQ(std::any_of(seen.begin(), seen.end(), IsDepthInfo), !test.fromBook);
    if (test.fromBook) {
      EXPECT_TRUE(StartsWith(best, "bestmove c7c5") || StartsWith(best, "bestmove g1f3")) << best;
    }
  }
  EXPECT_NE(Log().find("-M: move(book): c7c5"), std::string::npos);
}

// Without a book in the engine's folder the start position is searched, and the interface is told in the
// UCI way, never with an xboard line.
TEST_F(EngineUci, AMissingBookIsToldAsAnInfoString) {
  Handshake();
  std::vector<std::string> seen;
  engine_->Send("position startpos\ngo depth 2\n");
  std::string best = MoveOf(BestMoveLine(seen));
  const std::string message = "info string book error: Zelkor.book is missing, unreadable or damaged";
  EXPECT_NE(std::find(seen.begin(), seen.end(), message), seen.end());
  for (const std::string& line : seen) EXPECT_TRUE(StartsWith(line, "info ") || IsBestMove(line)) << line;
  Referee referee(StartText);
  EXPECT_TRUE(referee.Play(best)) << best;
}

// The end of the input ends the engine as "quit" does, also in the middle of a search or a ponder search.
TEST_F(EngineUci, EndOfInputOrQuitEndsTheEngine) {
  struct Case {
    const char* commands;
  };
  const Case cases[] = {
      {"uci\n"},
      {"uci\nposition startpos moves d2d4\ngo infinite\n"},
      {"uci\nposition startpos moves d2d4 d7d5\ngo ponder wtime 1000 btime 1000\nquit\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.commands);
    engine_ = std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, std::vector<std::string>{}, directory_);
    engine_->Send(test.commands);
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "uciok"; }, ReplyMs));
    engine_->ReadUntil(IsDepthInfo, 2000);
    engine_->CloseInput();
    ExpectCleanExit();
  }
}

// A "position" the engine refuses leaves no position in force, whatever stood before it: "go" answers
// "bestmove 0000" instead of a move for the previous position (for the other side, as like as not).
TEST_F(EngineUci, RefusedPositionLeavesNoPositionInForce) {
  std::string tooLong = "position startpos moves";
  while (tooLong.size() <= 65535) tooLong += " g1f3 g8f6 f3g1 f6g8";
  const std::string cases[] = {
      tooLong,
      "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRX w KQkq - 0 1",
      "position fen 8/8/8 w - - 0 1",
      "position startpos moves e2e4 e7e5 e1e2 e1e2",
      "position startpos moves e2e4 g8f6q",                 // a promotion letter on a knight's move
      "position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8x",  // a letter that names no piece
      "position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8qq",
      "position startpos moves e2e4 e7e5 e1g1q",
  };
  Handshake();
  for (const std::string& refused : cases) {
    SCOPED_TRACE(refused.substr(0, 80));
    // A position in force, with Black to move.
    std::vector<std::string> seen;
    engine_->Send("position startpos moves e2e4\ngo depth 1\n");
    Referee referee(StartText);
    ASSERT_TRUE(referee.Play("e2e4"));
    EXPECT_TRUE(referee.Play(MoveOf(BestMoveLine(seen)))) << "the position before was not in force";
    seen.clear();
    engine_->Send(refused + "\ngo depth 2\n");
    EXPECT_EQ(BestMoveLine(seen), "bestmove 0000");
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& line) {
      return StartsWith(line, "info string ");
    }));
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsDepthInfo)) << "a search ran";
  }
  // The right promotion letter is a move.
  std::vector<std::string> seen;
  engine_->Send("position fen k7/4P3/8/8/8/8/8/4K3 w - - 0 1 moves e7e8q\ngo depth 2\n");
  EXPECT_EQ(MoveOf(BestMoveLine(seen)), "a8b7");
}

// A "go" whose limits leave nothing to spend (a clock at or below zero, only the opponent's clock, no time,
// no nodes, no depth, a mate in nothing) still ends by itself, quickly, with a legal move: no "stop" is sent.
TEST_F(EngineUci, GoWithEmptyOrNegativeLimitsEndsByItself) {
  struct Case {
    const char* fen;
    const char* go;
  };
  constexpr const char* BlackToMove = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R b KQ - 0 9";
  const Case cases[] = {
      {MiddlegameFen, "go wtime -100 btime 1000"},
      {MiddlegameFen, "go wtime 0 btime 1000"},
      {MiddlegameFen, "go wtime 0"},
      {MiddlegameFen, "go btime 5000"},  // only the opponent's clock
      {BlackToMove, "go wtime 5000 winc 100"},
      {BlackToMove, "go btime -1 winc -5 binc -5 movestogo -2"},
      {MiddlegameFen, "go movetime 0"},
      {MiddlegameFen, "go movetime -5"},
      {MiddlegameFen, "go nodes 0"},
      {MiddlegameFen, "go nodes -10"},
      {MiddlegameFen, "go mate 0"},
      {MiddlegameFen, "go mate -3"},
      {MiddlegameFen, "go depth 0"},
      {MiddlegameFen, "go depth -2"},
      {MiddlegameFen, "go wtime x"},  // unreadable: an empty clock
  };
  Handshake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    std::vector<std::string> seen;
    engine_->Send(std::string("position fen ") + c.fen + "\n" + c.go + "\n");
    const std::string best = BestMoveLine(seen);
    ASSERT_TRUE(IsBestMove(best)) << "no bestmove without \"stop\"";
    Referee referee(c.fen);
    EXPECT_TRUE(referee.Play(MoveOf(best))) << best;
    // The closing line is of a shallow search: the limits were kept.
    auto last = std::find_if(seen.rbegin(), seen.rend(), IsDepthInfo);
    ASSERT_NE(last, seen.rend());
    EXPECT_LE(InfoValue(*last, "depth"), 8) << *last;
  }
}

// With no legal move there is nothing to search: a line of depth 0 with the game's result as its score
// (mated: mate 0; stalemate: cp 0), then "bestmove 0000", whatever the limits; after "stop" for a search
// that waits for it.
TEST_F(EngineUci, NoLegalMoveAnswersWithItsResult) {
  struct Case {
    const char* fen;
    const char* info;
  };
  const Case cases[] = {
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},
      {"k7/8/1QK5/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},
  };
  const char* goes[] = {"go depth 5", "go wtime 1000 btime 1000", "go movetime 50", "go nodes 0", "go infinite"};
  Handshake();
  for (const Case& c : cases) {
    for (const char* go : goes) {
      SCOPED_TRACE(std::string(c.fen) + " / " + go);
      engine_->Send(std::string("position fen ") + c.fen + "\n" + go + "\n");
      std::vector<std::string> seen;
      if (std::string(go) == "go infinite") {
        Sync(&seen);
        EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), IsBestMove));
        seen.clear();
        engine_->Send("stop\n");
      }
      EXPECT_EQ(BestMoveLine(seen), "bestmove 0000");
      EXPECT_EQ(seen, (std::vector<std::string>{c.info, "bestmove 0000"}));
    }
  }
}

// "Move Overhead" is taken from the time the engine gives a move. The logged wait also lost the
// milliseconds between "go" and the start of the wait, so only its upper end is exact.
TEST_F(EngineUci, MoveOverheadComesOffTheBudget) {
  struct Case {
    const char* option;
    const char* go;
    long long most;  // the budget less the overhead
  };
  const Case cases[] = {
      {"", "go movetime 500", 470},  // the default, 30 ms
      {"setoption name Move Overhead value 200", "go movetime 500", 300},
      {"setoption name Move Overhead value 400", "go movetime 500", 100},
      {"setoption name Move Overhead value 6000", "go movetime 500", 100},  // out of range: kept
      {"setoption name Move Overhead value 100", "go wtime 10000 btime 10000", 120},  // (900 / 40) * 10 - 100
      {"setoption name Move Overhead value 0", "go movetime 300", 300},
  };
  Handshake();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " / " + c.go);
    std::vector<std::string> seen;
    engine_->Send(std::string(c.option) + "\nposition fen " + MiddlegameFen + "\n" + c.go + "\n");
    Referee referee(MiddlegameFen);
    EXPECT_TRUE(referee.Play(MoveOf(BestMoveLine(seen))));
    Sync();
    std::vector<long long> budgets = LoggedBudgets(Log());
    ASSERT_FALSE(budgets.empty());
    EXPECT_LE(budgets.back(), c.most);
    EXPECT_GE(budgets.back(), 0);
  }
}
