// zelkor-tools wac <file> [depth | --ms N]: the tactics suite (id, FEN, best moves, moves to avoid; tab
// separated, moves in coordinates), each position searched from empty tables; prints the solved count.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "notation/Notation.h"
#include "search/Search.h"
#include "setup/NewPosition.h"
#include "tools/SearchSetup.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

// Used when neither a depth nor --ms is given, and also when "--ms 0" is given.
constexpr int DefaultWacDepth = 8;

// getline on '\t' keeps an empty field between two tabs, so an empty best-moves column stays at
// index 2, but a trailing tab adds no field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  return fields;
}

// Exact match against space-separated words, so "e2e4" does not match "e2e4q".
bool ListHas(const std::string& list, const std::string& word) {
  std::istringstream words(list);
  std::string entry;
  while (words >> entry) {
    if (entry == word) return true;
  }
  return false;
}

// Searches without a depth limit and stops the search after `milliseconds`, as the engine's clock would.
Move SearchForTime(int milliseconds) {
  // The timer thread waits up to the given time for done. If the search finishes first, the
  // predicate becomes true and no stop is set; if time runs out, it sets stopRequested. The
  // predicate also covers spurious wakeups and a notify that arrives before the wait begins.
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  // Cleared before the timer starts, so a stop left over from an earlier search cannot cut this
  // one short.
  stopRequested = false;
  std::thread timer([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (!finished.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return done; })) {
      stopRequested = true;
    }
  });
  // The deepest iteration is passed as the limit, so in practice the timer ends the search.
  const Move move = SearchToDepth(DeepestIteration, nullptr);
  {
    // done is set under the lock so the timer's predicate sees a consistent value.
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  finished.notify_one();
  // Joined before returning because the timer captures these locals by reference.
  timer.join();
  // Cleared again, since the timer may have set it just as the search finished, and it would
  // otherwise reach the next position.
  stopRequested = false;
  return move;
}

int RunWac(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s\n", "wac <file> [depth | --ms N]");
    return 2;
  }
  int depth = DefaultWacDepth;
  int milliseconds = 0;
  // "--ms" without a number falls to the else branch: atoi("--ms") is 0, so the depth check
  // rejects it. A non-numeric N gives 0 ms, which means a search to the default depth.
  if (argc >= 4 && std::strcmp(argv[2], "--ms") == 0) {
    milliseconds = std::atoi(argv[3]);
  } else if (argc >= 3) {
    depth = std::atoi(argv[2]);
  }
  if (depth < 2 || depth > DeepestIteration || milliseconds < 0) {
    std::fprintf(stderr, "wac: depth must be 2 to %d, time positive\n", DeepestIteration);
    return 2;
  }

  std::ifstream file(argv[1]);
  if (!file) {
    std::fprintf(stderr, "wac: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line;
  std::getline(file, line);  // column names
  int solved = 0;
  int total = 0;
  uint64_t nodes = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::getline(file, line)) {
    const std::vector<std::string> fields = SplitTabs(line);
    // Lines with fewer than three fields are skipped and not counted in the total.
    if (fields.size() < 3) continue;
    ++total;
    // A FEN that SetupPosition rejects counts in the total but never as solved.
    if (!SetupPosition(fields[1].c_str(), false)) {
      std::printf("%s not accepted\n", fields[0].c_str());
      continue;
    }
    const Move move = milliseconds > 0 ? SearchForTime(milliseconds) : SearchToDepth(depth, nullptr);
    // Each position's search adds its node count to the summary total.
    nodes += SearchControl.nodeCount;
    // Starts empty so that a move MoveToText leaves unwritten still prints as a string.
    char text[16] = "";
    MoveToText(text, move);
    // A missing fourth column means there is nothing to avoid.
    const bool avoided = fields.size() < 4 || !ListHas(fields[3], text);
    // With best "e2e4 d2d4" and avoid "g1f3", e2e4 is solved and g1f3 missed; an empty best column
    // accepts any move not in the avoid list.
    const bool ok = (fields[2].empty() || ListHas(fields[2], text)) && avoided;
    solved += ok ? 1 : 0;
    std::printf("%s %-6s %s\n", fields[0].c_str(), text, ok ? "solved" : "missed");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The temporary strings live until the end of the full expression, so the c_str pointers stay
  // valid during printf.
  std::printf("wac solved %d of %d (%s) %llu nodes %.1f s\n", solved, total,
              milliseconds > 0 ? (std::to_string(milliseconds) + " ms each").c_str()
                               : ("depth " + std::to_string(depth)).c_str(),
              static_cast<unsigned long long>(nodes), seconds);
  return 0;
}

// Added to the command table before main, like the other subcommands.
const Registration wac("wac", "<file> [depth | --ms N]",
                       "Tactics suite: solved count at a depth or a time.\n"
                       "The file holds tab-separated lines (id, FEN, best moves, moves to avoid; moves in\n"
                       "coordinates) after a line of column names, such as tests/data/wac.tsv. Each position\n"
                       "is searched from empty tables to the depth (8 unless given) or for N milliseconds.\n",
                       RunWac);

}  // namespace

}  // namespace zelkor::tools
