// The real engine program, driven through pipes as an interface drives it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/EngineSession.h"
#include "support/Referee.h"

using namespace zelkor::testing;

namespace {

class EngineE2E : public EngineSession {};

// What a first word other than "xboard" or "uci" gets before the handshake.
const char* const ProtocolMessage[] = {"Engine works only with xboard protocol ver. 2",
                                       "It also speaks UCI: send \"uci\" as the first line for a UCI session."};

}  // namespace

TEST_F(EngineE2E, HandshakeLinesAreExact) {
  engine_->Send("xboard\nprotover 2\n");
  for (const std::string& expected : HandshakeLines()) {
    std::optional<std::string> line = engine_->ReadLine(ReplyMs);
    ASSERT_TRUE(line.has_value()) << expected;
    EXPECT_EQ(*line, expected);
  }
  // The interface's answers name features, not commands: "accepted analyze" starts no analysis.
  engine_->Send("accepted setboard\naccepted ping\naccepted analyze\nrejected memory\naccepted done\nquit\n");
  ExpectCleanExit(ReplyMs);
  EXPECT_FALSE(engine_->ReadLine(100).has_value());
}

TEST_F(EngineE2E, OtherFirstWordIsToldAboutTheProtocol) {
  // "uci" chooses the UCI loop (tests/engine_uci_test.cpp); any other word gets the xboard loop's message.
  engine_->Send("winboard\n");
  std::vector<std::string> expected = HandshakeLines();
  expected.insert(expected.begin(), std::begin(ProtocolMessage), std::end(ProtocolMessage));
  for (const std::string& line : expected) {
    EXPECT_EQ(engine_->ReadLine(ReplyMs).value_or("<none>"), line);
  }
}

TEST_F(EngineE2E, FirstWordTypedAtTheConsoleIsHandledAsACommand) {
  // A person starting the engine in a terminal types a command straight away: it is not swallowed.
  engine_->Send("benchmark\n");
  std::vector<std::string> expected = HandshakeLines();
  expected.insert(expected.begin(), std::begin(ProtocolMessage), std::end(ProtocolMessage));
  expected.push_back("Define __STAT");
  for (const std::string& line : expected) {
    EXPECT_EQ(engine_->ReadLine(ReplyMs).value_or("<none>"), line);
  }
  EXPECT_NE(Log().find("::cmd:: benchmark"), std::string::npos);
}

TEST_F(EngineE2E, BenchmarkPrintsOnlyItsLine) {
  Handshake();
  engine_->Send("benchmark\n");
  EXPECT_EQ(engine_->ReadLine(ReplyMs).value_or("<none>"), "Define __STAT");
  ExpectNothingBeforePong(1);
}

TEST_F(EngineE2E, NewGameMoveGetsALegalReplyWithinTheBudget) {
  Handshake();
  Referee referee(StartText);
  ASSERT_TRUE(referee.Ready());
  // 10 seconds on the clock, 40 moves: a budget of (900 / 40) * 10 = 220 ms. A search that never stops
  // leaves NextReply without a move.
  engine_->Send("new\nlevel 40 5 0\ntime 1000\notim 1000\n");
  long long sent = NowMs();
  engine_->Send("e2e4\n");
  ASSERT_TRUE(referee.Play("e2e4"));
  std::string reply = NextReply();
  long long took = NowMs() - sent;
  EXPECT_TRUE(referee.Play(reply)) << reply;
  EXPECT_EQ(LoggedBudgets(Log()), std::vector<long long>{220});
  EXPECT_GE(took + ClockGrainMs, 220) << "the reply came before the budget was spent";
}

TEST_F(EngineE2E, PositionsWithoutAMoveGiveTheirResultLines) {
  struct Case {
    const char* position;
    const char* line;
  };
  const Case cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -", "0-1 {Zelkor mated 0}"},
      {"7k/6Q1/6K1/8/8/8/8/8 b - -", "1-0 {Zelkor mated 0}"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - -", "1/2-1/2 {Draw by stalemate (1)}"},
      {"K7/8/8/8/8/8/8/k7 w - -", "1/2-1/2 {Draw by insufficient material to mate (4)}"},
  };
  Handshake();
  for (const Case& c : cases) {
    engine_->Send(std::string("setboard ") + c.position + "\ngo\n");
    EXPECT_EQ(NextReply(), c.line) << c.position;
  }
  ExpectNothingBeforePong(1);
}

TEST_F(EngineE2E, MovesThatEndTheGameAreAnnounced) {
  struct Case {
    const char* position;
    const char* move;
    const char* line;
  };
  const Case cases[] = {
      {"1r4k1/5ppp/8/8/8/8/5PPP/6K1 b - -", "b8b1", "0-1 {Zelkor mates 1}"},
      {"6k1/5ppp/8/8/8/8/5PPP/1R4K1 w - -", "b1b8", "1-0 {Zelkor mates 1}"},
      // Taking the last pawn leaves two bare kings.
      {"8/8/8/8/8/8/6p1/k5K1 w - -", "g1g2", "1/2-1/2 {Draw by insufficient material to mate (44)}"},
  };
  Handshake();
  for (const Case& c : cases) {
    engine_->Send(std::string("setboard ") + c.position + "\ngo\n");
    EXPECT_EQ(NextReply(), c.move) << c.position;
    EXPECT_EQ(engine_->ReadLine(ReplyMs).value_or("<none>"), c.line) << c.position;
  }
}

TEST_F(EngineE2E, RepetitionCompletedByTheEnginesMoveIsClaimed) {
  // White's moves are forced: hxg3 first (an irreversible move, so the start position never counts), then
  // the king shuttles between h1 and h2 while the test's rook goes a8-b8-a8. The engine's third h2h1 repeats
  // the position after its first shuttle move a third time.
  Handshake();
  engine_->Send("easy\nsetboard r7/8/8/8/6p1/6n1/5k1P/7K w - -\ngo\n");
  EXPECT_EQ(NextReply(), "h2g3");
  const char* rookMoves[] = {"a8b8", "b8a8", "a8b8", "b8a8"};
  const char* kingMoves[] = {"h1h2", "h2h1", "h1h2", "h2h1"};
  for (int i = 0; i < 4; ++i) {
    engine_->Send(std::string(rookMoves[i]) + "\n");
    EXPECT_EQ(NextReply(), kingMoves[i]) << i;
  }
  EXPECT_EQ(engine_->ReadLine(ReplyMs).value_or("<none>"), "1/2-1/2 {Draw by 3 fold repetition (22)}");
}

TEST_F(EngineE2E, FiftyReversibleMovesDrawAtTheRootAndAfterTheEnginesMove) {
  // Blocked pawns keep mating material on the board; the kings walk rings of 16 and 15 squares, so no
  // position repeats before the hundredth reversible move.
  std::vector<std::string> whiteRing, blackRing;
  for (char file = 'a'; file <= 'h'; ++file) whiteRing.push_back(std::string(1, file) + "1");
  for (char file = 'h'; file >= 'a'; --file) whiteRing.push_back(std::string(1, file) + "2");
  for (char file = 'a'; file <= 'h'; ++file) blackRing.push_back(std::string(1, file) + "8");
  for (char file = 'h'; file >= 'b'; --file) blackRing.push_back(std::string(1, file) + "7");
  std::string moves;
  for (int ply = 0; ply < 100; ++ply) {
    const std::vector<std::string>& ring = ply % 2 == 0 ? whiteRing : blackRing;
    int step = ply / 2;
    moves += ring[step % ring.size()] + ring[(step + 1) % ring.size()] + "\n";
  }
  std::string ninetyNine = moves.substr(0, moves.size() - 5);  // every move text is 5 bytes with its LF
  Handshake();
  const std::string start = "new\nsetboard k7/8/8/4p3/4P3/8/8/K7 w - -\nforce\n";
  engine_->Send(start + moves + "go\n");
  EXPECT_EQ(NextReply(), "1/2-1/2 {Draw by 50 moves rule (3)}");
  engine_->Send(start + ninetyNine + "go\n");
  std::string reply = NextReply();
  EXPECT_TRUE(StartsWith(reply, "e8")) << reply;  // the black king stands on e8 after its 49 moves
  EXPECT_EQ(engine_->ReadLine(ReplyMs).value_or("<none>"), "1/2-1/2 {Draw by 50 moves rule (33)}");
}

TEST_F(EngineE2E, PonderHitsAndMissesKeepTheBoardRight) {
  Handshake();
  Referee referee(MiddlegameText);
  ASSERT_TRUE(referee.Ready());
  engine_->Send(std::string("hard\nlevel 40 5 0\nsetboard ") + MiddlegameText + "\ntime 1000\notim 1000\ngo\n");
  size_t pondersSeen = 0;
  int hits = 0, misses = 0;
  for (int round = 0; round < 6; ++round) {
    std::string reply = NextReply();
    ASSERT_TRUE(referee.Play(reply)) << "round " << round << ": " << reply;
    ASSERT_TRUE(WaitForLog("-ponder move: ", pondersSeen + 1)) << "round " << round;
    ++pondersSeen;
    std::string expected = LastPonderMove();
    std::vector<std::string> legal = referee.LegalMoves();
    ASSERT_NE(std::find(legal.begin(), legal.end(), expected), legal.end()) << expected;
    // Alternately the expected reply and another legal move.
    std::string answer = expected;
    if (round % 2 == 1) {
      answer = legal.front() != expected ? legal.front() : legal.back();
      ++misses;
    } else {
      ++hits;
    }
    ASSERT_TRUE(referee.Play(answer));
    engine_->Send("time 1000\notim 1000\n" + answer + "\n");
  }
  std::string reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
  EXPECT_EQ(CountInLog("-GOOD PONDER"), static_cast<size_t>(hits));
  EXPECT_EQ(CountInLog("-BAD PONDER"), static_cast<size_t>(misses));
}

TEST_F(EngineE2E, EasyStopsPonderingAndHardResumesIt) {
  Handshake();
  Referee referee(MiddlegameText);
  engine_->Send(std::string("easy\nsetboard ") + MiddlegameText + "\ngo\n");
  std::string reply = NextReply();
  ASSERT_TRUE(referee.Play(reply)) << reply;
  ASSERT_TRUE(WaitForLog("- NO ponder move"));
  EXPECT_EQ(CountInLog("-ponder move: "), 0u);

  std::string answer = referee.LegalMoves().front();
  ASSERT_TRUE(referee.Play(answer));
  engine_->Send("hard\n" + answer + "\n");
  reply = NextReply();
  ASSERT_TRUE(referee.Play(reply)) << reply;
  EXPECT_TRUE(WaitForLog("-ponder move: "));
}

TEST_F(EngineE2E, CommandsWhilePonderingTakeTheExpectedMoveBack) {
  // "force" ends pondering; the board must be the game's again, so that the interface's next move and "go"
  // are played on it.
  Handshake();
  Referee referee(MiddlegameText);
  engine_->Send(std::string("hard\nsetboard ") + MiddlegameText + "\ngo\n");
  std::string reply = NextReply();
  ASSERT_TRUE(referee.Play(reply)) << reply;
  ASSERT_TRUE(WaitForLog("-ponder move: "));
  std::string answer = LastPonderMove();
  ASSERT_TRUE(referee.Play(answer));
  engine_->Send("force\n" + answer + "\ngo\n");
  reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;

  ASSERT_TRUE(WaitForLog("-ponder move: ", 2));
  engine_->Send("white\nblack\nbenchmark\n");  // each stops pondering first; black is to move already
  ExpectNoMoveBeforePong(1);
  answer = referee.LegalMoves().back();
  ASSERT_TRUE(referee.Play(answer));
  engine_->Send(answer + "\ngo\n");
  reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
}

TEST_F(EngineE2E, QuitWhilePonderingEndsPromptly) {
  Handshake();
  engine_->Send(std::string("hard\nsetboard ") + MiddlegameText + "\ngo\n");
  ASSERT_NE(NextReply(), "<none>");
  ASSERT_TRUE(WaitForLog("-ponder move: "));
  engine_->Send("quit\n");
  // A pondering search left running never ends by itself: the engine would not end within the wait.
  ExpectCleanExit(ReplyMs);
  // The worker's last two lines: woken without a search, then its end.
  std::vector<std::string> worker;
  for (const std::string& line : Lines(Log())) {
    if (StartsWith(line, "--------------")) worker.push_back(line);
  }
  ASSERT_GE(worker.size(), 2u);
  EXPECT_EQ(worker.back(), "-------------- STARTED");
  EXPECT_TRUE(StartsWith(worker[worker.size() - 2], "-------------- ELSE  ")) << worker[worker.size() - 2];
}

TEST_F(EngineE2E, LogRecordsWordsStopsKeysAndSetboardLines) {
  Handshake();
  engine_->Send("new\nforce\ne2e4\nsetboard 8/8/8/8/8/8/8/K6k w - -\nsetboard nonsense\nquit\n");
  ExpectCleanExit(ReplyMs);
  // Worker lines may fall anywhere; the main thread's lines keep their order.
  std::vector<std::string> log;
  for (const std::string& line : Lines(Log())) {
    if (!StartsWith(line, "--------------")) log.push_back(line);
  }
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_EQ(at("::cmd:: xboard"), static_cast<long>(log.size()));  // read by the handshake, not logged
  long newAt = at("::cmd:: new");
  EXPECT_LT(at("::cmd:: protover"), newAt);
  ASSERT_LT(newAt + 2, static_cast<long>(log.size()));
  EXPECT_EQ(log[newAt + 1], "-M: entered StopEngine");
  EXPECT_EQ(log[newAt + 2], "-M: exited StopEngine");
  long moveAt = at("::cmd:: e2e4");
  ASSERT_LT(moveAt + 1, static_cast<long>(log.size()));
  // The two halves of the position key, in hexadecimal.
  auto isHexWord = [](const std::string& word) {
    return !word.empty() && word.size() <= 8 && word.find_first_not_of("0123456789abcdef") == std::string::npos;
  };
  const std::string& keys = log[moveAt + 1];
  std::size_t space = keys.find(' ');
  EXPECT_TRUE(space != std::string::npos && isHexWord(keys.substr(0, space)) && isHexWord(keys.substr(space + 1)))
      << keys;
  long setboardAt = at("setboard  8/8/8/8/8/8/8/K6k w - -");
  ASSERT_LT(setboardAt + 1, static_cast<long>(log.size()));
  EXPECT_EQ(log[setboardAt + 1], "");
  long badAt = at("setboard  nonsense");
  ASSERT_LT(badAt, static_cast<long>(log.size()));
  EXPECT_LT(at("-M: tellusererror Illegal position"), static_cast<long>(log.size()));
  EXPECT_GT(at("-M: tellusererror Illegal position"), badAt);
  EXPECT_LT(at("::cmd:: quit"), static_cast<long>(log.size()));
}

TEST_F(EngineE2E, NoPositionMeansNoMoveAndNoSearch) {
  Handshake();
  // Before any setup, and after a failed one, moves and "go" are ignored.
  engine_->Send("e2e4\ngo\n");
  ExpectNoMoveBeforePong(1);
  engine_->Send("new\nsetboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq -\ngo\ne2e4\n");
  ExpectNoMoveBeforePong(2);
  EXPECT_GE(CountInLog("-M: no position set up, move ignored: e2e4"), 2u);
  EXPECT_GE(CountInLog("-M: no position set up, go ignored"), 2u);
  EXPECT_EQ(CountInLog("-M: entered StartEngine"), 0u) << "a search was started";
  Referee referee(StartText);
  engine_->Send("new\ngo\n");
  std::string reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
}

TEST_F(EngineE2E, IllegalMovesAreRefusedAndTheGameGoesOn) {
  Handshake();
  // e2e5 is no move of the position; d2d3 would open the line from the bishop on b4 to the king on e1.
  const char* position = "rnbqk1nr/pppp1ppp/8/4p3/1b6/4P3/PPPP1PPP/RNBQKBNR w KQkq -";
  Referee referee(position);
  engine_->Send(std::string("setboard ") + position + "\ne2e5\nd2d3\n");
  EXPECT_EQ(engine_->ReadUntil([](const std::string& l) { return StartsWith(l, "Illegal"); }, ReplyMs)
                .value_or("<none>"),
            "Illegal move: e2e5");
  EXPECT_EQ(engine_->ReadLine(ReplyMs).value_or("<none>"), "Illegal move: d2d3");
  engine_->Send("c2c3\ngo\n");  // after "setboard" the engine is in force mode
  ASSERT_TRUE(referee.Play("c2c3"));
  std::string reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
}

TEST_F(EngineE2E, OverlongInputIsCutOrRefused) {
  Handshake();
  engine_->Send(std::string(5000, 'e') + "\n");
  engine_->Send("setboard " + std::string(MiddlegameText) + std::string(300, ' ') + "\ngo\n");
  ExpectNoMoveBeforePong(1);
  EXPECT_EQ(CountInLog("-M: tellusererror Illegal position"), 1u);
  Referee referee(StartText);
  engine_->Send("new\ne2e4\n");
  ASSERT_TRUE(referee.Play("e2e4"));
  std::string reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
}

TEST_F(EngineE2E, EndOfInputEndsTheEngineAlsoWhilePondering) {
  Handshake();
  engine_->Send(std::string("hard\nsetboard ") + MiddlegameText + "\ngo\n");
  ASSERT_NE(NextReply(), "<none>");
  ASSERT_TRUE(WaitForLog("-ponder move: "));
  engine_->CloseInput();
  ExpectCleanExit(ReplyMs);
}

TEST_F(EngineE2E, InterruptSignalsAreIgnored) {
  Handshake();
  Referee referee(StartText);
  engine_->Signal(SIGINT);
  // About one second of thinking, interrupted on the way.
  engine_->Send("new\nlevel 40 5 0\ntime 4000\notim 4000\ne2e4\n");
  ASSERT_TRUE(WaitForLog("-M: exited StartEngine"));  // the worker has taken the search
  engine_->Signal(SIGINT);
  ASSERT_TRUE(referee.Play("e2e4"));
  std::string reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
}

TEST_F(EngineE2E, ClosedOutputDoesNotEndTheEngine) {
  Handshake();
  engine_->CloseOutput();
  engine_->Send("new\ne2e4\nbenchmark\n");
  ASSERT_TRUE(WaitForLog("move "));
  engine_->Send("quit\n");
  ExpectCleanExit(ReplyMs);
  EXPECT_EQ(CountInLog("::cmd:: quit"), 1u);
}

TEST_F(EngineE2E, NegativeOrMissingClockStillGivesAQuickMove) {
  Handshake();
  Referee referee(StartText);
  engine_->Send("new\ntime -300\notim 500\n");
  engine_->Send("e2e4\n");
  ASSERT_TRUE(referee.Play("e2e4"));
  std::string reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
  // An empty clock: the search is stopped at once (and still leaves a move).
  EXPECT_EQ(LoggedBudgets(Log()), std::vector<long long>{0});
  // A "time" without its numbers keeps the previous values and leaves the next word to the loop.
  std::string answer = referee.LegalMoves().front();
  ASSERT_TRUE(referee.Play(answer));
  engine_->Send("time\n" + answer + "\n");
  reply = NextReply();
  EXPECT_TRUE(referee.Play(reply)) << reply;
  EXPECT_EQ(LoggedBudgets(Log()), (std::vector<long long>{0, 0}));
}
