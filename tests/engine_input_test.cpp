// The command loop's reading of words, numbers and lines, and the time arithmetic of "time" and "level".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "platform/Clock.h"

using namespace zelkor;

namespace {

// An input stream over a text, from a file opened as the engine's standard input is read (bytes unchanged);
// closed and removed at the end of the test.
class TextInput {
 public:
  explicit TextInput(const std::string& text)
      : name_(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".input") {
    std::FILE* file = std::fopen(name_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    stream_ = std::fopen(name_.c_str(), "rb");
  }
  ~TextInput() {
    std::fclose(stream_);
    std::remove(name_.c_str());
  }
  std::FILE* stream() { return stream_; }

 private:
  std::string name_;
  std::FILE* stream_;
};

std::string NextWord(InputReader& reader) {
  char word[WordBufferSize];
  return reader.ReadWord(word) ? std::string(word) : std::string("<end>");
}

}  // namespace

TEST(EngineInput, WordsAreSplitOnAnyWhiteSpaceAndEndCleanly) {
  TextInput text("  xboard\r\nprotover 2\n\taccepted\tsetboard\n");
  InputReader reader(text.stream());
  for (const char* expected : {"xboard", "protover", "2", "accepted", "setboard", "<end>", "<end>"}) {
    EXPECT_EQ(NextWord(reader), expected);
  }
}

TEST(EngineInput, OverlongWordIsCutAndTheNextWordSurvives) {
  std::string longWord(1000, 'a');
  TextInput text(longWord + " next\n");
  InputReader reader(text.stream());
  EXPECT_EQ(NextWord(reader), std::string(WordBufferSize - 1, 'a'));
  EXPECT_EQ(NextWord(reader), "next");
}

TEST(EngineInput, NumbersStopAtTheFirstForeignCharacter) {
  // "level 40 5:00 0": the reader stops at ':' and the rest reaches the loop as words.
  TextInput text("40 5:00 0\n");
  InputReader reader(text.stream());
  int64_t value = 0;
  ASSERT_TRUE(reader.ReadNumber(value));
  EXPECT_EQ(value, 40);
  ASSERT_TRUE(reader.ReadNumber(value));
  EXPECT_EQ(value, 5);
  EXPECT_FALSE(reader.ReadNumber(value));
  EXPECT_EQ(NextWord(reader), ":00");
  EXPECT_EQ(NextWord(reader), "0");
}

TEST(EngineInput, NumbersTakeSignsLineEndsAndAreClamped) {
  TextInput text("-500\n  +7 99999999999 -99999999999\n");
  InputReader reader(text.stream());
  int64_t value = 0;
  for (int64_t expected : {int64_t{-500}, int64_t{7}, int64_t{INT32_MAX}, int64_t{INT32_MIN}}) {
    ASSERT_TRUE(reader.ReadNumber(value));
    EXPECT_EQ(value, expected);
  }
  EXPECT_FALSE(reader.ReadNumber(value));
}

TEST(EngineInput, MissingNumberLeavesTheNextCommandUnread) {
  TextInput text("time\ngo\n");
  InputReader reader(text.stream());
  EXPECT_EQ(NextWord(reader), "time");
  int64_t value = 0;
  EXPECT_FALSE(reader.ReadNumber(value));
  EXPECT_EQ(NextWord(reader), "go");
}

TEST(EngineInput, RestOfLineKeepsItsLineEndAndStopsThere) {
  TextInput text("setboard 8/8/8/8/8/8/8/K6k w - -\nnew\n");
  InputReader reader(text.stream());
  EXPECT_EQ(NextWord(reader), "setboard");
  char line[255];
  ASSERT_TRUE(reader.ReadRestOfLine(line, sizeof line));
  EXPECT_STREQ(line, " 8/8/8/8/8/8/8/K6k w - -\n");
  EXPECT_EQ(NextWord(reader), "new");
}

TEST(EngineInput, RestOfLineReadsACarriageReturnLineEndAsALineFeed) {
  // An interface on Windows ends its lines with CR LF; a CR elsewhere is kept.
  TextInput text("setboard 8/8/8/8/8/8/8/K6k w - -\r\nsetboard a\rb\r\r\nnew\r\nsetboard x\r");
  InputReader reader(text.stream());
  char line[255];
  for (const char* expected : {" 8/8/8/8/8/8/8/K6k w - -\n", " a\rb\r\n"}) {
    EXPECT_EQ(NextWord(reader), "setboard");
    ASSERT_TRUE(reader.ReadRestOfLine(line, sizeof line));
    EXPECT_STREQ(line, expected);
  }
  EXPECT_EQ(NextWord(reader), "new");
  EXPECT_EQ(NextWord(reader), "setboard");
  ASSERT_TRUE(reader.ReadRestOfLine(line, sizeof line));
  EXPECT_STREQ(line, " x\r");
}

TEST(EngineInput, CarriageReturnOfALineEndTakesNoRoom) {
  // 253 characters and the line end fit in 254, whichever line end the interface sends.
  const std::string body = " " + std::string(252, 'x');
  TextInput text("setboard" + body + "\r\nnew\n");
  InputReader reader(text.stream());
  EXPECT_EQ(NextWord(reader), "setboard");
  char line[255];
  ASSERT_TRUE(reader.ReadRestOfLine(line, sizeof line));
  EXPECT_EQ(std::string(line), body + "\n");
  EXPECT_EQ(NextWord(reader), "new");
}

TEST(EngineInput, RestOfLineOfTheAcceptedFeatureIsEmpty) {
  // The interface's "accepted setboard" reaches the handler with nothing but the line end.
  TextInput text("accepted setboard\naccepted done\n");
  InputReader reader(text.stream());
  EXPECT_EQ(NextWord(reader), "accepted");
  EXPECT_EQ(NextWord(reader), "setboard");
  char line[255];
  ASSERT_TRUE(reader.ReadRestOfLine(line, sizeof line));
  EXPECT_STREQ(line, "\n");
  EXPECT_EQ(NextWord(reader), "accepted");
}

TEST(EngineInput, OverlongLineIsReadWholeAndRefused) {
  // 254 characters with the line end fit; one more does not, and the following line is intact.
  for (std::size_t length : {253u, 254u, 600u}) {
    std::string body(length, 'x');
    TextInput text(body + "\nnew\n");
    InputReader reader(text.stream());
    char line[255];
    bool fits = reader.ReadRestOfLine(line, sizeof line);
    EXPECT_EQ(fits, length + 1 <= 254) << length;
    EXPECT_EQ(std::string(line).size(), std::min<std::size_t>(length + 1, 254)) << length;
    EXPECT_EQ(NextWord(reader), "new") << length;
  }
}

namespace {

// Restores the engine's time-control values after each test.
class EngineTimeControl : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() { ResetEngineControl(); }
};

}  // namespace

TEST_F(EngineTimeControl, BudgetFromTheClock) {
  struct Case {
    uint32_t moves, incrementSeconds;
    int64_t clock;
    uint32_t budget;
  };
  const Case cases[] = {
      {40, 0, 30000, 7470},   // (29900 / 40) * 10
      {40, 0, 150, 30},       // below two seconds nothing is held back
      {40, 0, 200, 20},       // (100 / 40) * 10
      {40, 3, 30000, 10470},  // increment on top
      {20, 0, 30000, 14950},
      {40, 0, -500, 0},  // a negative clock is an empty one
      {40, 2, -500, 2000},
      {1, 0, INT32_MAX, 4294966286u},  // (2147483547 * 10) wraps in the 32-bit budget
  };
  for (const Case& c : cases) {
    int64_t moves = c.moves, increment = c.incrementSeconds;
    SetLevel(&moves, &increment);
    SetEngineClock(c.clock);
    EXPECT_EQ(Control.moveBudgetMs.load(), c.budget) << c.moves << " " << c.incrementSeconds << " " << c.clock;
  }
}

TEST_F(EngineTimeControl, LevelZeroMovesMeansFortyAndMissingValuesAreKept) {
  int64_t moves = 0, increment = 3;
  SetLevel(&moves, &increment);
  EXPECT_EQ(Control.movesPerPeriod.load(), 40u);
  EXPECT_EQ(Control.incrementMs.load(), 3000u);

  moves = 30;
  SetLevel(&moves, nullptr);  // "level 30 5:00 0": the increment is never read
  EXPECT_EQ(Control.movesPerPeriod.load(), 30u);
  EXPECT_EQ(Control.incrementMs.load(), 3000u);

  moves = -4;
  increment = -1;
  SetLevel(&moves, &increment);  // negative numbers would wrap: ignored
  EXPECT_EQ(Control.movesPerPeriod.load(), 30u);
  EXPECT_EQ(Control.incrementMs.load(), 3000u);

  SetLevel(nullptr, nullptr);
  EXPECT_EQ(Control.movesPerPeriod.load(), 30u);
}

TEST_F(EngineTimeControl, SpendableTimeKeepsAMarginOnTheOwnClock) {
  EXPECT_EQ(SpendableMs(), UINT32_MAX);  // no "time" yet
  struct Case {
    int64_t clock;
    uint32_t spendable;
  };
  const Case cases[] = {
      {-10, 10}, {0, 10}, {5, 10}, {10, 45}, {100, 900}, {3000, 28450}, {INT32_MAX, 4294967294u},
  };
  for (const Case& c : cases) {
    SetEngineClock(c.clock);
    EXPECT_EQ(SpendableMs(), c.spendable) << c.clock;
  }
}

TEST_F(EngineTimeControl, CappedBudgetNeverReachesTheClock) {
  // Late in a game with an increment, increment plus share exceeds the whole clock; the cap keeps the engine
  // on the right side of it, and the budget itself stands whenever it is below the cap.
  for (int64_t incrementSeconds : {0, 1, 2, 5, 30}) {
    for (int64_t clock : {2, 20, 50, 100, 199, 200, 250, 1000, 6000, 30000}) {
      int64_t moves = 40;
      SetLevel(&moves, &incrementSeconds);
      SetEngineClock(clock);
      uint32_t wait = std::min(Control.moveBudgetMs.load(), SpendableMs());
      uint64_t clockMs = static_cast<uint64_t>(clock) * 10;
      if (clockMs > 20) {
        EXPECT_LT(wait, clockMs) << incrementSeconds << " " << clock;
      }
      if (uint64_t{Control.moveBudgetMs.load()} * 20 + 1000 < clockMs * 19) {
        EXPECT_EQ(wait, Control.moveBudgetMs.load()) << incrementSeconds << " " << clock;
      }
    }
  }
}

TEST_F(EngineTimeControl, ReplyAllowanceCountsDownFromItsStart) {
  // What is left plus what has passed since the start, read afterwards, makes at least the allowance, however
  // slowly the test runs.
  uint32_t now = ProcessTicks();
  ReplyAllowance fresh{now, 10000};
  const uint32_t freshLeft = fresh.RemainingMs();
  EXPECT_GE(uint64_t{freshLeft} + (ProcessTicks() - now), 10000u);
  EXPECT_LE(freshLeft, 10000u);
  ReplyAllowance spent{now - 500, 100};
  EXPECT_EQ(spent.RemainingMs(), 0u);
  ReplyAllowance unlimited{now, UINT32_MAX};  // no clock known
  const uint32_t unlimitedLeft = unlimited.RemainingMs();
  EXPECT_GE(uint64_t{unlimitedLeft} + (ProcessTicks() - now), uint64_t{UINT32_MAX});
}

TEST_F(EngineTimeControl, LevelTextReadsMinutesAndSecondsAndFractionalIncrements) {
  struct Case {
    const char* text;
    uint32_t moves, increment;
  };
  // Each row starts from 30 moves and an increment of 7 seconds: what a row cannot read stays.
  const Case cases[] = {
      {"40 5 0", 40, 0},        {"0 2 12", 40, 12000},    {"40 0:30 0", 40, 0},   {"0 0:30 0.5", 40, 500},
      {"0 1 1", 40, 1000},      {"0 1 .25", 40, 250},     {"0 1 0.1234", 40, 123}, {"40 25+5 0", 40, 0},
      {"20 5:00", 20, 7000},    {"0 1 x", 40, 7000},      {"0 1 -1", 40, 7000},   {"x 5 0", 30, 7000},
      {"", 30, 7000},           {"0 1 2.5x", 40, 7000},
  };
  for (const Case& c : cases) {
    int64_t moves = 30, increment = 7;
    SetLevel(&moves, &increment);
    SetLevelFromText(c.text);
    EXPECT_EQ(Control.movesPerPeriod.load(), c.moves) << c.text;
    EXPECT_EQ(Control.incrementMs.load(), c.increment) << c.text;
  }
  // With half a second of increment the budget grows by it: (2900 / 40) * 10 + 500.
  SetLevelFromText("0 0:30 0.5");
  SetEngineClock(3000);
  EXPECT_EQ(Control.moveBudgetMs.load(), 1220u);
}

TEST_F(EngineTimeControl, FixedTimePerMoveStaysBelowItsSecondsAndTheClock) {
  struct Case {
    const char* text;
    int64_t clock;  // centiseconds from "time", or -1 for none
    uint32_t budget, spendable;
  };
  const Case cases[] = {
      {"1", -1, 900, 900},           // 1000 less 5 % and 50 ms
      {"1", 100, 900, 900},          // xboard's "time 100" before every move
      {"10", -1, 9450, 9450},
      {"0.5", -1, 425, 425},
      {"10", 300, 9450, 2800},       // the clock is the tighter limit
      {"0", -1, 0, UINT32_MAX},      // "st 0": no fixed time
  };
  for (const Case& c : cases) {
    Reset();
    SetMoveTimeFromText(c.text);
    if (c.clock >= 0) SetEngineClock(c.clock);
    EXPECT_EQ(Control.moveBudgetMs.load(), c.budget) << c.text << " " << c.clock;
    EXPECT_EQ(SpendableMs(), c.spendable) << c.text << " " << c.clock;
  }
  // A level ends the fixed time: the clock decides again.
  SetMoveTimeFromText("2");
  int64_t moves = 40, increment = 0;
  SetLevel(&moves, &increment);
  SetEngineClock(30000);
  EXPECT_EQ(Control.moveBudgetMs.load(), 7470u);
}

TEST_F(EngineTimeControl, DepthLimitIsClampedAndZeroClearsIt) {
  struct Case {
    int64_t depth;
    int searchDepth;
  };
  for (const Case c : {Case{4, 4}, Case{1, 1}, Case{127, 127}, Case{500, 127}, Case{0, 128}, Case{-3, 128}}) {
    SetDepthLimit(c.depth);
    EXPECT_EQ(SearchDepth(), c.searchDepth) << c.depth;
  }
}
