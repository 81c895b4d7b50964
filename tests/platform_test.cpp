#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Log.h"
#include "platform/Memory.h"

using namespace zelkor;

TEST(Event, AutomaticResetReleasesOneWaitAndClears) {
  Event event(false);
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(10));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event(true);
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_TRUE(event.WaitFor(0));
  event.Wait();
  event.Reset();
  EXPECT_FALSE(event.WaitFor(10));
}

TEST(Event, TimedWaitWaitsRoughlyItsTime) {
  Event event(false);
  uint32_t start = ProcessTicks();
  EXPECT_FALSE(event.WaitFor(50));
  EXPECT_GE(ProcessTicks() - start, 45u);
}

TEST(Event, HandsOverBetweenThreads) {
  Event start(false), done(true);
  std::atomic<int> rounds{0};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      start.Wait();
      rounds.fetch_add(1);
      done.Set();
    }
  });
  for (int i = 0; i < 100; ++i) {
    done.Reset();
    start.Set();
    done.Wait();
    EXPECT_EQ(rounds.load(), i + 1);
  }
  worker.join();
}

TEST(Log, LinesFromTwoThreadsStayWhole) {
  ReopenLog("log_threads.log");
  auto writer = [](const char* who) {
    for (int i = 0; i < 500; ++i) LogLine("-", who, ": line ", i, " of ", 500);
  };
  std::thread a(writer, "A"), b(writer, "B");
  a.join();
  b.join();
  ReopenLog("Zelkor.log");

  std::ifstream in("log_threads.log");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    EXPECT_TRUE(line.rfind("-A: line ", 0) == 0 || line.rfind("-B: line ", 0) == 0) << line;
    EXPECT_NE(line.find(" of 500"), std::string::npos) << line;
  }
  EXPECT_EQ(count, 1000);
}

// The hash tables rely on fresh blocks reading as zero, of any size, and on every byte being theirs.
TEST(ZeroedBlock, ReadsAsZeroAndHoldsWhatIsWritten) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20, (std::size_t{9} << 20) + 12}) {
    auto* block = static_cast<unsigned char*>(AllocateZeroedBlock(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(std::count(block, block + bytes, 0), static_cast<std::ptrdiff_t>(bytes)) << bytes;
    std::fill(block, block + bytes, 0xA5);
    EXPECT_EQ(block[0], 0xA5);
    EXPECT_EQ(block[bytes - 1], 0xA5);
    FreeZeroedBlock(block, bytes);
  }
}
