// A session with the real engine program through pipes, as an interface holds one: the handshake, the
// engine's replies, its log, and a clean end checked after every test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Version.h"
#include "support/EngineProcess.h"

namespace zelkor::testing {

inline constexpr const char* StartText = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
// A quiet middlegame, out of any book, with many reasonable moves on both sides.
inline constexpr const char* MiddlegameText = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ -";

// Generous: the sanitizer builds search far slower, and the machine is shared.
inline constexpr int ReplyMs = 10000;

inline bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The handshake as the interface sees it: "done=0" first, "done=1" last, the features between.
inline std::vector<std::string> HandshakeLines() {
  return {"",
          "feature done=0",
          "feature setboard=1",
          "feature ping=1",
          "feature sigint=0",
          "feature analyze=1",
          "feature colors=0",
          "feature memory=1",
          "feature nps=0",
          "feature smp=1",
          "feature exclude=1",
          std::string("feature myname=\"Zelkor ") + zelkor::Version + "\"",
          "feature option=\"Move Overhead -spin 30 0 5000\"",
          "feature option=\"MultiPV -spin 1 1 16\"",
          "feature done=1"};
}

inline bool IsResultLine(const std::string& line) {
  return StartsWith(line, "1-0 ") || StartsWith(line, "0-1 ") || StartsWith(line, "1/2-1/2 ");
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class EngineSession : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = MakeTemporaryDirectory("engine-e2e");
    engine_ = std::make_unique<EngineProcess>(ZELKOR_ENGINE_BINARY, std::vector<std::string>{}, directory_);
  }

  void TearDown() override {
    if (!exitChecked_) {
      engine_->Send("quit\n");
      ExpectCleanExit(10000);
    }
    ReleaseProgram(engine_, directory_);
  }

  void ExpectCleanExit(int timeoutMs) {
    exitChecked_ = true;
    ExpectCleanEnd(*engine_, timeoutMs);
  }

  void Handshake() {
    engine_->Send("xboard\nprotover 2\n");
    ASSERT_TRUE(engine_->ReadUntil([](const std::string& line) { return line == "feature done=1"; }, ReplyMs));
  }

  // The engine's next move (the text after "move "), or a result line as it is, or nothing in time.
  std::string NextReply(int timeoutMs = ReplyMs) {
    std::optional<std::string> line = engine_->ReadUntil(
        [](const std::string& text) { return StartsWith(text, "move ") || IsResultLine(text); }, timeoutMs);
    if (!line) return "<none>";
    return StartsWith(*line, "move ") ? line->substr(5) : *line;
  }

  std::string Log() const { return ReadWholeFile(directory_ + "/Zelkor.log"); }

  size_t CountInLog(const std::string& text) const { return CountInFile(directory_ + "/Zelkor.log", text); }

  // Waits until the log holds `text` at least `count` times.
  bool WaitForLog(const std::string& text, size_t count = 1, int timeoutMs = ReplyMs) {
    return WaitForTextInFile(directory_ + "/Zelkor.log", text, count, timeoutMs);
  }

  // The move of the last "-ponder move: " line of the log.
  std::string LastPonderMove() const {
    std::string last;
    for (const std::string& line : Lines(Log())) {
      if (StartsWith(line, "-ponder move: ")) last = line.substr(14);
    }
    return last;
  }

  // A barrier: sends "ping N" and returns the lines that came before "pong N". The engine answers a ping after
  // everything sent before it, and only after its move while it thinks on its own move: a search that was
  // started shows its move here.
  std::vector<std::string> LinesUntilPong(int number) {
    engine_->Send("ping " + std::to_string(number) + "\n");
    std::vector<std::string> seen;
    const std::string pong = "pong " + std::to_string(number);
    EXPECT_TRUE(engine_->ReadUntil([&](const std::string& line) { return line == pong; }, ReplyMs, &seen))
        << "no " << pong;
    if (!seen.empty()) seen.pop_back();
    return seen;
  }

  // Everything sent so far has been handled without a single line in answer.
  void ExpectNothingBeforePong(int number) {
    const std::vector<std::string> lines = LinesUntilPong(number);
    EXPECT_TRUE(lines.empty()) << lines.front();
  }

  // Everything sent so far has been handled, and no move and no result line came of it.
  void ExpectNoMoveBeforePong(int number) {
    for (const std::string& line : LinesUntilPong(number)) {
      EXPECT_FALSE(StartsWith(line, "move ") || IsResultLine(line)) << line;
    }
  }

  std::string directory_;
  std::unique_ptr<EngineProcess> engine_;
  bool exitChecked_ = false;
};

}  // namespace zelkor::testing
