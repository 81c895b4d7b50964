#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if ZELKOR_TESTS_START_PROGRAMS
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/LastWords.h"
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

#if ZELKOR_TESTS_START_PROGRAMS

namespace {

std::FILE* WordsFile = nullptr;
pthread_t Maker;  // the thread that makes the LastWords
void SayWords() {
  zelkor::WriteNow(WordsFile, pthread_equal(pthread_self(), Maker) ? "last words\n" : "last words on a helper\n");
}

// Runs `die` in a child process that holds a LastWords writing to `fileName`; returns the child's status.
int StatusOfDyingChild(const std::string& fileName, void (*die)()) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    WordsFile = std::fopen(fileName.c_str(), "wb");
    Maker = pthread_self();
    {
      zelkor::LastWords lastWords(SayWords);
      die();
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

// The address sanitizer keeps memory faults for its own report and lets no other handler take them.
#ifdef __SANITIZE_ADDRESS__
constexpr bool MemoryFaultsReachOurHandler = false;
#else
constexpr bool MemoryFaultsReachOurHandler = true;
#endif

void DieOfAbort() { std::abort(); }
void DieOfBadMemory() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}
void DieOfTerminateOnAHelperThread() {
  // Sent to the whole process while only a helper thread takes it: passed on to the maker's thread, which
  // says the words once it takes the signal again.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
  std::thread([&terminate] {
    pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
    kill(getpid(), SIGTERM);
  }).join();
  pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
  pause();
}
void DieOfHangUp() { raise(SIGHUP); }

}  // namespace

// Before the process dies of a fault or a request to end, the words are said once; then it dies as before: by
// the same signal, or through the handler that was there (a sanitizer's, which exits with an error).
TEST(LastWords, SaidOnceBeforeTheProcessDies) {
  struct Case {
    const char* name;
    void (*die)();
    int signal;
  };
  const Case cases[] = {{"Abort", DieOfAbort, SIGABRT},
                        {"BadMemory", DieOfBadMemory, SIGSEGV},
                        {"TerminateOnAHelperThread", DieOfTerminateOnAHelperThread, SIGTERM},
                        {"HangUp", DieOfHangUp, SIGHUP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signal == SIGSEGV && !MemoryFaultsReachOurHandler) continue;
    const std::string fileName = std::string("last-words-") + c.name + ".txt";
    const int status = StatusOfDyingChild(fileName, c.die);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
    }
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_EQ(said.str(), "last words\n");
  }
}

// A signal the process ignores stays ignored, and after the scope nothing is said.
TEST(LastWords, IgnoredSignalsStayIgnoredAndTheScopeEnds) {
  auto ignoredInterrupt = [] {
    signal(SIGINT, SIG_IGN);
    zelkor::LastWords lastWords(SayWords);
    raise(SIGINT);
  };
  auto afterTheScope = [] {
    { zelkor::LastWords lastWords(SayWords); }
    raise(SIGTERM);
  };
  for (auto* body : {+ignoredInterrupt, +afterTheScope}) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      WordsFile = std::fopen("last-words-none.txt", "wb");
      body();
      _exit(7);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in("last-words-none.txt", std::ios::binary);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_EQ(said.str(), "");
    if (body == +ignoredInterrupt) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    }
  }
}

#endif
