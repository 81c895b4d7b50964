// The real engine program fed with input an interface or a user could send by mistake, and started in
// working folders whose book or log cannot be used. Whatever it gets, it must not crash or hang, and a
// following "new" and a move must still get a legal reply.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/EngineProcess.h"
#include "support/Referee.h"

using namespace zelkor::testing;
using namespace std::string_literals;

namespace {

constexpr const char* StartText = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Generous: the sanitizer builds are far slower, and the machine is shared.
constexpr int ReplyMs = 15000;

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool RunningAsRoot() { return geteuid() == 0; }

// How the input ends.
enum class Ending {
  KeepOpen,          // the engine must answer what follows
  CloseInput,        // the input ends right after the text: the engine must end by itself
  CloseWhileThinking  // the input ends while the engine searches for its move: it plays it, then ends
};

struct HostileCase {
  const char* name;
  // Prepares the working folder before the engine starts; may be null.
  void (*prepare)(const std::string& directory);
  // What the engine gets after the handshake.
  std::string (*input)();
  Ending ending = Ending::KeepOpen;
  // When set, the engine must answer with a move legal after these moves from `replyPosition`; when not,
  // it must send no move at all.
  const char* replyPosition = nullptr;
  const char* replyAfter = "";
  // Some line of output must begin with this text, when given.
  const char* mustSay = nullptr;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// A book the engine cannot read: without its read permission, or, for root (who reads anything), a folder of
// the book's name.
void UnreadableBook(const std::string& directory) {
  std::string path = directory + "/Zelkor.book";
  if (RunningAsRoot()) {
    mkdir(path.c_str(), 0755);
  } else {
    WriteFile(path, "1\n");
    chmod(path.c_str(), 0);
  }
}

// A log the engine cannot write: a read-only folder, or, for root (whom permissions do not stop), a folder
// of the log's name.
void UnwritableLog(const std::string& directory) {
  if (RunningAsRoot()) {
    mkdir((directory + "/Zelkor.log").c_str(), 0755);
  } else {
    chmod(directory.c_str(), 0555);
  }
}

std::string NewAndE2e4() { return "new\ne2e4\n"; }

const HostileCase Cases[] = {
    {"BinaryBytes", nullptr, [] {
       std::string bytes = RandomBytes(20000, 1);
       // Control bytes, NULs and bytes above 127 on their own lines too.
       return bytes + "\n\x01\x02\x7f\xff\xfe\x80\n\0\0\0\n\r\n\t\v\f\n"s + RandomBytes(3000, 2) + "\n";
     }},
    {"HundredKilobyteWord", nullptr, [] { return std::string(100000, 'q') + "\n"; }},
    {"HundredKilobyteMoveLikeWord", nullptr,
     [] {
       std::string word;
       while (word.size() < 100000) word += "e2e4";
       return "new\nforce\n" + word + "\n";
     }},
    {"HundredKilobyteSetboardLine", nullptr,
     [] { return "setboard " + std::string(StartText) + std::string(100000, ' ') + "x\ngo\ne2e4\n"; }},
    {"EndlessLineThenEndOfInput", nullptr, [] { return "e2e4" + std::string(100000, 'x'); },
     Ending::CloseInput},
    {"EndlessSetboardLineThenEndOfInput", nullptr,
     [] { return "new\nsetboard " + std::string(StartText) + std::string(100000, ' '); }, Ending::CloseInput},
    {"UnknownCommands", nullptr,
     [] {
       return std::string(
           "ping 1\nmemory 64\ncores 2\nusermove e2e4\nsd 3\nst 1\nanalyze\nexit\n.\nbk\nhint\nundo\nremove\n?\n"
           "draw\notim 100\nname Somebody\nrating 2000 1800\nics -\ncomputer\nrandom\npost\nnopost\nvariant "
           "suicide\negtpath syzygy /tmp\noption Hash=1\nrejected setboard\nprotover 3\neasygoing\nhardly\n"
           "benchmarks\ntests\nxboard\nuci\nisready\nposition startpos moves e2e4\n");
     }},
    {"MovesBeforeAnyNew", nullptr, [] { return std::string("e2e4\ne7e5\ngo\nd2d4\nwhite\ngo\nblack\ngo\nforce\n"); }},
    {"SetboardWithoutText", nullptr, [] { return std::string("setboard\ngo\ne2e4\n"); }},
    {"SetboardCutShort", nullptr, [] { return std::string("setboard 8/8/8\ngo\ne2e4\n"); }},
    {"SetboardBadSideToMove", nullptr,
     [] { return std::string("setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq -\ngo\ne2e4\n"); }},
    {"SetboardBadPlacementCharacter", nullptr,
     [] { return std::string("setboard rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\ngo\ne2e4\n"); }},
    {"SetboardWithoutKings", nullptr, [] { return std::string("setboard 8/8/8/8/8/8/8/8 w - -\ngo\na2a3\n"); }},
    {"SetboardTwoWhiteKings", nullptr,
     [] { return std::string("setboard 4k3/8/8/8/8/8/8/3KK3 w - -\ngo\nd1d2\n"); }},
    {"SetboardPawnOnTheLastRow", nullptr,
     [] { return std::string("setboard P3k3/8/8/8/8/8/8/4K3 w - -\ngo\ne1e2\n"); }},
    {"SetboardKingCanBeTaken", nullptr,
     [] { return std::string("setboard 4k3/4Q3/8/8/8/8/8/4K3 w - -\ngo\ne7e8\n"); }},
    // Found by fuzzing: kings side by side were accepted, and the search then took a king.
    {"SetboardKingsSideBySide", nullptr,
     [] {
       return std::string("setboard 8/8/8/4k3/2pPpK33/8/8/R3 b - d3\ngo\nsetboard 8/8/8/4k3/5K2/8/8/R7 w - -\ngo\n");
     }},
    {"SetboardTooManyPieces", nullptr,
     [] { return std::string("setboard kqqqqqqq/qqqqqqqq/q7/8/8/8/8/7K w - -\ngo\nh1h2\n"); }},
    {"SetboardUnreadableBestMove", nullptr,
     [] { return std::string(StartText).insert(0, "setboard ") + " bm zz9;\ngo\ne2e4\n"; }, Ending::KeepOpen,
     nullptr, "", "Warning cannot recognize move: zz9"},
    // Accepted, with the impossible castling rights and en-passant square dropped: the engine must not castle
    // with a missing rook or take en passant onto an occupied square.
    {"SetboardImpossibleRightsAndEnPassant", nullptr,
     [] { return std::string("setboard 4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w KQkq e6\ngo\n"); }, Ending::KeepOpen,
     "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - -"},
    {"SetboardEnPassantOffTheBoard", nullptr,
     [] { return std::string("setboard r3k2r/8/8/8/8/8/8/R3K2R w KQkq z9\ngo\n"); }, Ending::KeepOpen,
     "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -"},
    {"IllegalMovesInTheGame", nullptr,
     [] { return std::string("new\nforce\ne2e5\ne7e5\ne1g1\na1a8\nh2h1q\ne2e4\ne2e4\ne7e5\n"); },
     Ending::KeepOpen, nullptr, "", "Illegal move: e1g1"},
    // Missing and unreadable game files, and files of random bytes, for the conversion commands.
    {"ConversionsOfBadFiles",
     [](const std::string& directory) {
       WriteFile(directory + "/random.pgn", RandomBytes(4096, 5));
       WriteFile(directory + "/random.game", RandomBytes(4096, 6));
       WriteFile(directory + "/random.list", "random.pgn\nmissing.pgn\n" + RandomBytes(256, 7));
     },
     [] {
       return std::string(
           "pgn2game missing.pgn a.game\npgnlist2game missing.list b.game\ngame2pgn missing.game c.pgn\n"
           "game2pos missing.game d.tsv\npgn2game random.pgn e.game\npgnlist2game random.list f.game\n"
           "game2pgn random.game g.pgn\ngame2pos random.game h.tsv\ngame2pgn\ngo\ne2e4\n");
     }},
    // Found by fuzzing: "black" while white was in check let black take the king. A side change now sets the
    // position up afresh, so that a check on the other side refuses it and the other side's en-passant
    // square is dropped.
    {"SideChangeWhileInCheck", nullptr,
     [] { return std::string("new\nforce\ne2e4\ne7e5\nf2f3\nd8h4\nblack\ngo\nh4e1\nwhite\ngo\n"); }},
    {"SideChangeAfterADoubleStep", nullptr,
     [] { return std::string("new\nforce\ne2e4\nd7d5\ne4e5\nf7f5\nblack\ngo\n"); }, Ending::KeepOpen,
     "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR b KQkq -"},
    {"NegativeClock", nullptr, [] { return std::string("new\ntime -5\notim 100\ne2e4\n"); }, Ending::KeepOpen,
     StartText, "e2e4"},
    {"MalformedLevel", nullptr, [] { return std::string("new\nlevel x y z\ntime 300\notim 300\ne2e4\n"); },
     Ending::KeepOpen, StartText, "e2e4"},
    {"OtherMalformedNumbers", nullptr,
     [] {
       return std::string(
           "new\nlevel -1 -1 -1\nlevel 0 0 0\nlevel 40 0:30 0.5\nlevel 99999999999999999999 0 4294967295\n"
           "time\ntime otim\ntime 99999999999999999999999 otim x\ntime - otim -\ntime +\ntime 300\notim 300\n"
           "e2e4\n");
     },
     Ending::KeepOpen, StartText, "e2e4"},
    {"EndOfInputWhileThinking", nullptr,
     [] { return std::string("new\nlevel 40 5 0\ntime 4000\notim 4000\ne2e4\n"); }, Ending::CloseWhileThinking,
     StartText, "e2e4"},
    {"EndOfInputWhilePondering", nullptr,
     [] { return std::string("hard\nnew\nlevel 40 5 0\ntime 1000\notim 1000\ne2e4\n"); }, Ending::CloseInput,
     StartText, "e2e4"},
    {"MissingBook", nullptr, NewAndE2e4, Ending::KeepOpen, StartText, "e2e4", "tellusererror BOOK ERROR!"},
    {"UnreadableBook", UnreadableBook, NewAndE2e4, Ending::KeepOpen, StartText, "e2e4",
     "tellusererror BOOK ERROR!"},
    {"BookOfRandomBytes",
     [](const std::string& directory) { WriteFile(directory + "/Zelkor.book", RandomBytes(4096, 3)); },
     NewAndE2e4, Ending::KeepOpen, StartText, "e2e4", "tellusererror BOOK ERROR!"},
    {"BookOfRandomRecords",
     [](const std::string& directory) { WriteFile(directory + "/Zelkor.book", "40\n" + RandomBytes(4096, 4)); },
     NewAndE2e4, Ending::KeepOpen, StartText, "e2e4", "tellusererror BOOK ERROR!"},
    {"BookWithAHugeLineCount",
     [](const std::string& directory) { WriteFile(directory + "/Zelkor.book", "99999999999999999999999\n"); },
     NewAndE2e4, Ending::KeepOpen, StartText, "e2e4", "tellusererror BOOK ERROR!"},
    {"UnwritableLog", UnwritableLog, NewAndE2e4, Ending::KeepOpen, StartText, "e2e4"},
};

class EngineHostile : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override {
    directory_ = MakeTemporaryDirectory("engine-hostile");
    if (GetParam().prepare != nullptr) GetParam().prepare(directory_);
    engine_ = std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, std::vector<std::string>{}, directory_);
    engine_->Send("xboard\nprotover 2\n");
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "feature done=1"; }, ReplyMs));
  }

  void TearDown() override {
    // The read-only folder of the log case must be removable again.
    chmod(directory_.c_str(), 0755);
    ReleaseProgram(engine_, directory_);
  }

  void ExpectCleanExit() { ExpectCleanEnd(*engine_, ReplyMs); }

  // Every "move" line must be a legal reply in the case's game, and there must be exactly one when the case
  // expects a reply.
  void CheckReplies(const std::vector<std::string>& lines) {
    const HostileCase& c = GetParam();
    std::vector<std::string> moves;
    for (const std::string& line : lines) {
      if (StartsWith(line, "move ")) moves.push_back(line.substr(5));
    }
    if (c.replyPosition == nullptr) {
      EXPECT_TRUE(moves.empty()) << "unexpected move " << moves.front();
    } else {
      ASSERT_EQ(moves.size(), 1u);
      Referee referee(c.replyPosition);
      ASSERT_TRUE(referee.Ready());
      std::string played = c.replyAfter;
      if (!played.empty()) {
        ASSERT_TRUE(referee.Play(played));
      }
      EXPECT_TRUE(referee.Play(moves.front())) << moves.front();
    }
    if (c.mustSay != nullptr) {
      bool said = false;
      for (const std::string& line : lines) said = said || StartsWith(line, c.mustSay);
      EXPECT_TRUE(said) << "no line beginning with " << c.mustSay;
    }
  }

  std::string directory_;
  std::unique_ptr<EngineProcess> engine_;
};

TEST_P(EngineHostile, NeitherCrashesNorHangsAndStaysUsable) {
  const HostileCase& c = GetParam();
  ASSERT_TRUE(engine_->Send(c.input()));
  std::vector<std::string> lines;

  if (c.ending == Ending::CloseInput) {
    engine_->CloseInput();
    ExpectCleanExit();
    for (std::optional<std::string> line; (line = engine_->ReadLine(1000));) lines.push_back(*line);
    CheckReplies(lines);
    return;
  }
  if (c.ending == Ending::CloseWhileThinking) {
    // The search has begun once the worker logged its start; the move must still come, then the end.
    std::string log = directory_ + "/Zelkor.log";
    long long deadline = NowMs() + ReplyMs;
    while (ReadWholeFile(log).find("M-WAIT") == std::string::npos && NowMs() < deadline) usleep(10000);
    engine_->CloseInput();
    ExpectCleanExit();
    for (std::optional<std::string> line; (line = engine_->ReadLine(1000));) lines.push_back(*line);
    CheckReplies(lines);
    return;
  }

  // "benchmark" answers with one line once everything before it has been handled.
  ASSERT_TRUE(engine_->Send("\nbenchmark\n"));
  ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "Define __STAT"; }, ReplyMs, &lines))
      << "no answer after the input";
  CheckReplies(lines);

  Referee referee(StartText);
  ASSERT_TRUE(referee.Ready());
  ASSERT_TRUE(referee.Play("e2e4"));
  engine_->Send("new\nlevel 40 5 0\ntime 300\notim 300\ne2e4\n");
  std::optional<std::string> reply =
      engine_->ReadUntil([](const std::string& line) { return StartsWith(line, "move "); }, ReplyMs);
  ASSERT_TRUE(reply.has_value()) << "no reply to e2e4";
  EXPECT_TRUE(referee.Play(reply->substr(5))) << *reply;
  engine_->Send("quit\n");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Inputs, EngineHostile, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<HostileCase>& param) { return param.param.name; });

}  // namespace
