/*
 * Starts a program as a child process in its own process group, with its standard input and output
 * on pipes and its standard error in a file, so tests can write to it, read its output line by
 * line against deadlines and collect its exit status. Output collects in pending_ until a line end
 * arrives, and outputEnded_ marks the end of output so later reads only drain that buffer. Once
 * WaitForExit has stored status_, neither the destructor nor Signal touches the process again. The
 * free helpers make and remove per-test directories, check the child's standard error for
 * sanitizer reports, and count or wait for text in log files.
 */
#include "support/EngineProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelkor::testing {

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

namespace {

constexpr const char* ThreadsVariable = "ZELKOR_TEST_THREADS";

// The text with the threads' command after each line that opens a session of either protocol.
std::string WithThreads(const std::string& text, const std::string& threads) {
  std::string result;
  std::size_t start = 0;
  // Each line keeps its line end, so the tests compare against "uci\n". Text after the last line
  // end passes unchanged and gets nothing added. Example with threads "4": "uci\nisready" becomes
  // "uci\nsetoption name Threads value 4\nisready".
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    const std::string line = text.substr(start, end + 1 - start);
    result += line;
    if (line == "uci\n") result += "setoption name Threads value " + threads + "\n";
    if (line.rfind("protover ", 0) == 0) result += "cores " + threads + "\n";
    start = end + 1;
  }
  return result + text.substr(start);
}

}  // namespace

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int SessionSearchThreads() {
  const char* threads = std::getenv(ThreadsVariable);
  // atoi gives 0 for text that is not a number.
  return threads != nullptr && *threads != '\0' ? std::atoi(threads) : 1;
}

EngineProcess::EngineProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& directory) {
  const char* threads = std::getenv(ThreadsVariable);
  // Only the program equal to ZELKOR_ENGINE_BINARY gets the threads' commands; any other program
  // gets its text unchanged.
  if (threads != nullptr && *threads != '\0' && program == ZELKOR_ENGINE_BINARY) threads_ = threads;
  // A child that stops reading must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int input[2], output[2];
  // With O_CLOEXEC the original pipe ends close at exec, while the dup2 copies on 0 and 1 stay
  // open. So the child sees the end of input once the parent closes its writing end.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::string errorFile = directory + "/stderr.txt";
  // The argument array is built before fork, because the child may then only use async-signal-safe
  // calls, which excludes allocation.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    // Only async-signal-safe calls from here on. A group of its own, so that whatever the child starts
    // (xvfb-run starts a display server and xboard its engines) can be ended with it.
    setpgid(0, 0);
    int error = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The exit codes 126 (no such directory) and 127 (exec failed) let a test tell these failures
    // apart in the status.
    if (chdir(directory.c_str()) != 0) _exit(126);
    dup2(input[0], 0);
    dup2(output[1], 1);
    if (error >= 0) dup2(error, 2);
    // The engine ignores SIGINT itself; start it with the default actions as an interface would.
    signal(SIGPIPE, SIG_DFL);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  setpgid(child_, child_);  // also here: the group must exist before the destructor may need it
  close(input[0]);
  close(output[1]);
  toChild_ = input[1];
  fromChild_ = output[0];
}

EngineProcess::~EngineProcess() {
  CloseInput();
  if (fromChild_ >= 0) close(fromChild_);
  if (!status_ && child_ > 0) {
    // The negative id ends the whole group, including anything the child started. The second kill
    // also reaches the child itself, and waitpid then reaps it.
    kill(-child_, SIGKILL);
    kill(child_, SIGKILL);
    int status;
    waitpid(child_, &status, 0);
  }
}

bool EngineProcess::Send(const std::string& original) {
  // The threads' commands are added only for whole lines within one call: a "uci" whose line end
  // comes in a later Send is not matched.
  const std::string text = threads_.empty() ? original : WithThreads(original, threads_);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t written = write(toChild_, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    // Because SIGPIPE is ignored, a child that closed its input makes write fail with an error
    // here instead of killing the test.
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

void EngineProcess::CloseInput() {
  if (toChild_ >= 0) close(toChild_);
  toChild_ = -1;
}

void EngineProcess::CloseOutput() {
  if (fromChild_ >= 0) close(fromChild_);
  fromChild_ = -1;
  outputEnded_ = true;
}

std::optional<std::string> EngineProcess::ReadLine(int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    long long left = deadline - NowMs();
    // After the output ended, only complete buffered lines are returned; a last line without a
    // line end never is.
    if (outputEnded_ || left <= 0) return std::nullopt;
    pollfd ready{fromChild_, POLLIN, 0};
    int count = poll(&ready, 1, static_cast<int>(left));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t got = read(fromChild_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file or a read error ends the output. The loop then checks the buffer again before it
    // gives up.
    if (got <= 0) {
      outputEnded_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> EngineProcess::ReadUntil(const std::function<bool(const std::string&)>& wanted,
                                                    int timeoutMs, std::vector<std::string>* seen) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    long long left = deadline - NowMs();
    // With a left time of 0, ReadLine still returns lines that are already buffered, so a late
    // call does not lose them.
    if (left < 0) left = 0;
    std::optional<std::string> line = ReadLine(static_cast<int>(left));
    if (!line) return std::nullopt;
    if (seen != nullptr) seen->push_back(*line);
    if (wanted(*line)) return line;
  }
}

std::optional<int> EngineProcess::WaitForExit(int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  while (!status_) {
    int status;
    // WNOHANG with a 5 ms sleep turns waitpid into a poll bounded by the deadline.
    pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_) {
      status_ = status;
      break;
    }
    if (NowMs() >= deadline) break;
    usleep(5000);
  }
  return status_;
}

void EngineProcess::Signal(int signalNumber) {
  // After the child has been reaped its id may belong to another process, so no signal is sent
  // then.
  if (!status_) kill(child_, signalNumber);
}

std::string MakeTemporaryDirectory(const std::string& label) {
  std::string pattern = "./" + label + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  char resolved[4096];
  // The absolute path stays valid for the child, which changes into the directory.
  if (realpath(pattern.c_str(), resolved) == nullptr) throw std::runtime_error("realpath");
  return resolved;
}

void RemoveDirectoryOfPassedTest(const std::string& directory) {
  if (directory.empty() || ::testing::Test::HasFailure()) return;
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
}

void ExpectCleanEnd(EngineProcess& program, int timeoutMs) {
  std::optional<int> status = program.WaitForExit(timeoutMs);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  // These fatal assertions end only this function, not the calling test.
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

void ExpectNoSanitizerReport(const std::string& directory) {
  std::string errors = ReadWholeFile(directory + "/stderr.txt");
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

void ReleaseProgram(std::unique_ptr<EngineProcess>& program, const std::string& directory) {
  ExpectNoSanitizerReport(directory);
  // The directory is removed only after the process is gone, so the child cannot still be writing
  // into it.
  program.reset();
  RemoveDirectoryOfPassedTest(directory);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t CountInFile(const std::string& path, const std::string& text) {
  const std::string content = ReadWholeFile(path);
  size_t count = 0;
  // Searching again from at + 1 counts overlapping matches: "aa" in "aaa" counts 2.
  for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + 1)) ++count;
  return count;
}

bool WaitForTextInFile(const std::string& path, const std::string& text, size_t count, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  while (CountInFile(path, text) < count) {
    // Each round rereads the whole file, every 10 ms.
    if (NowMs() > deadline) return false;
    usleep(10000);
  }
  return true;
}

std::vector<long long> LoggedBudgets(const std::string& log) {
  const std::string prefix = "-M: budget ";
  const std::string suffix = " ms for this move";
  std::vector<long long> budgets;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // The length check requires at least one character between prefix and suffix. stoll reads the
    // leading number, e.g. "-M: budget 250 ms for this move" gives 250, and throws if none is
    // there.
    if (line.size() > prefix.size() + suffix.size() && line.rfind(prefix, 0) == 0 &&
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
      budgets.push_back(std::stoll(line.substr(prefix.size())));
    }
  }
  return budgets;
}

}  // namespace zelkor::testing
