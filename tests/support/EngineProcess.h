// Runs a real program as a child process with its standard input and output on pipes: write lines, read
// lines with a time limit, and see how it ends. The child and its own children are killed when the object
// goes away.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelkor::testing {

class EngineProcess {
 public:
  // Starts `program` with `arguments` in `directory`; its standard error goes to the file "stderr.txt" there.
  EngineProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Writes the text as it is (add the line end yourself). False when the child no longer reads.
  // With the environment variable ZELKOR_TEST_THREADS=N, a session with the engine program searches with N
  // threads, as an interface that sets them at its start: "setoption name Threads value N" follows every
  // line "uci", "cores N" every line "protover ..." (sessions without either keep the engine's default).
  bool Send(const std::string& text);
  void CloseInput();
  // Stops reading the child's output: its further writes fail.
  void CloseOutput();

  // The next line without its line end, or nothing when none came within the time (or the output ended).
  std::optional<std::string> ReadLine(int timeoutMs);
  // Reads lines until one satisfies `wanted`; every line read is appended to `seen` when given.
  std::optional<std::string> ReadUntil(const std::function<bool(const std::string&)>& wanted, int timeoutMs,
                                       std::vector<std::string>* seen = nullptr);

  // The exit status (as waitpid gives it) once the child has ended within the time.
  std::optional<int> WaitForExit(int timeoutMs);
  void Signal(int signalNumber);
  pid_t Id() const { return child_; }

 private:
  // What ZELKOR_TEST_THREADS asks of an engine session, or empty.
  std::string threads_;
  pid_t child_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;
  bool outputEnded_ = false;
  std::optional<int> status_;
};

// The threads ZELKOR_TEST_THREADS gives the engine's sessions: 1 without it.
int SessionSearchThreads();

// A fresh empty directory under the current one; `label` makes it recognisable.
std::string MakeTemporaryDirectory(const std::string& label);

// Removes such a directory once its engine has ended, unless the running test has failed: then it stays
// for a look at the engine's log and standard error.
void RemoveDirectoryOfPassedTest(const std::string& directory);

// Expects the program to end within `timeoutMs`, by exiting with status 0.
void ExpectCleanEnd(EngineProcess& program, int timeoutMs);

// Expects no sanitizer report in the file "stderr.txt" of `directory`.
void ExpectNoSanitizerReport(const std::string& directory);

// A test's last step with its program: no sanitizer report, the process gone (killed if it still runs), and
// its folder removed unless the test has failed.
void ReleaseProgram(std::unique_ptr<EngineProcess>& program, const std::string& directory);

// The whole file, or an empty text when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// The words of a line, as the blanks separate them.
std::vector<std::string> Words(const std::string& text);

// How often `text` occurs in the file.
size_t CountInFile(const std::string& path, const std::string& text);

// Waits until the file (a program's log) holds `text` at least `count` times; false when it did not in time.
bool WaitForTextInFile(const std::string& path, const std::string& text, size_t count, int timeoutMs);

// Milliseconds since an arbitrary point.
long long NowMs();

// The times the engine gave its searches, in the order of its log lines "-M: budget N ms for this move".
std::vector<long long> LoggedBudgets(const std::string& log);

// Both the engine's and the tests' clocks count whole milliseconds: a wait of N ms can read as a little less.
inline constexpr long long ClockGrainMs = 2;

}  // namespace zelkor::testing
