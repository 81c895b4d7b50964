// zelkor-tools bench [depth] [--verbose] [--fen FEN] [--threads N] [--list]: a fixed set of positions (or the one
// given), each searched from empty tables to a fixed depth. The total node count over the fixed set at the
// default depth is the search's signature; nodes per second measure its speed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "notation/Notation.h"
#include "search/Search.h"
#include "setup/NewPosition.h"
#include "tools/SearchSetup.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

// The node-count signature is taken at this depth, so changing it changes the signature.
constexpr int DefaultBenchDepth = 7;

// Openings, middle games, endings, positions with a mate to find, a stalemated and a mated root.
constexpr const char* BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "1r2k3/P1P5/8/8/8/8/5p1p/2K3R1 w - -",
    "1r2k2r/8/8/8/8/7b/8/R3K2R w KQk -",
    "3rk3/8/3N4/8/8/q7/8/4RK2 b - -",
    "3Q4/1Q4Q1/4Q3/2Q4R/Q4Q2/3Q4/1Q4Rp/1K1BBNNk w - -",
    "4k3/qqq5/8/8/8/8/5QQQ/4K3 w - -",
    "7k/5Q2/6K1/8/8/8/8/8 b - -",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -",
    "k7/8/1Q6/8/8/8/8/6K1 w - -",
    "8/8/8/KPp4r/8/8/4P1P1/6k1 w - c6",
    "8/8/8/4k3/2pPp3/8/8/K3R3 b - d3",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - -",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - -",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - -",
    "7k/p7/1R5K/6r1/6p1/6P1/8/8 w - -",
    "r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - -",
    "2br2k1/2q3rn/p2NppQ1/2p1P3/Pp5R/4P3/1P3PPP/3R2K1 w - -",
    "R7/P4k2/8/8/8/8/r7/6K1 w - -",
    "r2qkb1r/1ppb1ppp/p7/4p3/P1Q1P3/2P5/5PPP/R1B2KNR b kq -",
    "r1bqk2r/ppp1nppp/4p3/n5N1/2BPp3/P1P5/2P2PPP/R1BQK2R w KQkq -",
    "7k/pp4np/2p3p1/3pN1q1/3P4/Q7/1r3rPP/2R2RK1 w - -",
    "6k1/p4p1p/1p3np1/2q5/4p3/4P1N1/PP3PPP/3Q2K1 w - -",
    "3r4/2p1rk2/1pQq1pp1/7p/1P1P4/P4P2/6PP/R1R3K1 b - -",
    "r1br2k1/pp2bppp/2nppn2/8/2P1PB2/2N2P2/PqN1B1PP/R2Q1R1K w - -",
};

// Arguments may come in any order. A bare argument is the depth, and --fen narrows the position
// range to one argv string. Each position is then set up, searched, and printed as number, move
// (or "none"), score and nodes, plus milliseconds when --threads was given; nodes and search time
// are summed for the final line.
int RunBench(int argc, char** argv) {
  int depth = DefaultBenchDepth;
  // Null means the search prints no thinking lines; --verbose redirects them to standard error.
  std::FILE* thinking = nullptr;
  // A pointer range, so --fen can point into argv and the same loop serves one position or all of
  // them.
  const char* const* first = std::begin(BenchPositions);
  const char* const* last = std::end(BenchPositions);
  int threads = 0;  // 0: one thread, and the lines without times
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0) {
      thinking = stderr;
    } else if (std::strcmp(argv[i], "--list") == 0) {
      // For scripts that search the same positions through the engine's protocols.
      for (const char* fen : BenchPositions) std::printf("%s\n", fen);
      return 0;
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      // atoi gives 0 for non-numeric text, which the range check then rejects.
      threads = std::atoi(argv[++i]);
      if (threads < 1 || threads > MostSearchThreads()) {
        std::fprintf(stderr, "bench: threads must be 1 to %d\n", MostSearchThreads());
        return 2;
      }
    } else if (std::strcmp(argv[i], "--fen") == 0 && i + 1 < argc) {
      // The range becomes the single argv element after --fen.
      first = &argv[++i];
      last = first + 1;
    } else {
      // Any other argument lands here, including an unknown option or --threads/--fen given
      // without a value, since their i + 1 < argc test fails. atoi then yields 0, which is below
      // 2, so the run stops with status 2.
      depth = std::atoi(argv[i]);
      if (depth < 2 || depth > DeepestIteration) {
        std::fprintf(stderr, "bench: depth must be 2 to %d\n", DeepestIteration);
        return 2;
      }
    }
  }

  // Threads 0 means one thread; it only marks that --threads was absent, which turns off the time
  // column.
  SetSearchThreads(std::max(threads, 1));
  uint64_t totalNodes = 0;
  std::chrono::steady_clock::duration elapsed{};
  int number = 0;
  for (const char* const* position = first; position != last; ++position) {
    const char* fen = *position;
    ++number;
    // A rejected FEN stops the whole bench with status 1, without a summary line.
    if (!SetupPosition(fen, false)) {
      std::fprintf(stderr, "bench: position %d not accepted: %s\n", number, fen);
      return 1;
    }
    // Only the search is timed, so position setup and printing do not count toward the nodes per
    // second.
    const auto start = std::chrono::steady_clock::now();
    const Move move = SearchToDepth(depth, thinking);
    const auto took = std::chrono::steady_clock::now() - start;
    elapsed += took;
    // When the search returns a result code instead of a move, as for a mated or stalemated root,
    // "none" is printed in place of the text.
    char text[16] = "";
    MoveToText(text, move);
    std::printf("%2d %-6s %6d %10u", number, IsResultCode(move) ? "none" : text, SearchResult().Score,
                SearchControl.nodeCount);
    if (threads != 0) std::printf(" %8.1f ms", std::chrono::duration<double, std::milli>(took).count());
    std::printf("  %s\n", fen);
    totalNodes += SearchControl.nodeCount;
  }
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // If no time was measured, nps is reported as 0 rather than dividing by zero.
  const auto nps = static_cast<uint64_t>(seconds > 0 ? static_cast<double>(totalNodes) / seconds : 0);
  std::printf("bench %llu nodes %llu nps\n", static_cast<unsigned long long>(totalNodes),
              static_cast<unsigned long long>(nps));
  return 0;
}

// Binds the command name, usage and help text to RunBench.
const Registration bench("bench", "[depth] [--verbose] [--fen FEN] [--threads N] [--list]",
                         "Fixed-depth search of 30 positions: nodes and speed.\n"
                         "Searches each position from empty tables to the depth (7 unless given) and prints a\n"
                         "line per position, then \"bench <nodes> nodes <nps> nps\". The node count at the\n"
                         "default depth is the search's signature. --verbose sends the thinking lines to\n"
                         "standard error; --fen searches that one position instead. --threads searches with\n"
                         "N threads and adds each position's time in milliseconds. --list prints the\n"
                         "positions, one a line, and searches none.\n",
                         RunBench);

}  // namespace

}  // namespace zelkor::tools
