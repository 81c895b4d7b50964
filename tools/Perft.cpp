// zelkor-tools perft "<FEN>" <depth> [--divide]: leaf count of the legal move tree, optionally per root move.
#include "movegen/Perft.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notation/Notation.h"
#include "position/Setup.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

// Handed to Perft only with --divide; prints one root move in coordinate text and the leaf count
// below it.
void PrintRootMove(Move move, uint64_t leaves) {
  char text[MoveTextSize];
  MoveToText(text, move);
  std::printf("%s: %llu\n", text, static_cast<unsigned long long>(leaves));
}

int RunPerft(int argc, char** argv) {
  // argv[0] is the subcommand's name, so a valid line has three or four words, and a fourth is
  // accepted only if it is exactly "--divide".
  if (argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--divide") != 0)) {
    std::fprintf(stderr, "usage: zelkor-tools perft \"<FEN>\" <depth> [--divide]\n");
    return 2;
  }
  char* rest = nullptr;
  const long depth = std::strtol(argv[2], &rest, 10);
  // The empty-string test is needed because strtol reads "" as 0; *rest rejects trailing text, so
  // "5x" leaves rest at "x" and fails. The range check also keeps the int cast below lossless.
  if (*argv[2] == 0 || *rest != 0 || depth < 0 || depth > MaxPly) {
    std::fprintf(stderr, "perft: depth must be a number from 0 to %d, not \"%s\"\n", MaxPly, argv[2]);
    return 2;
  }
  // A well-formed command line with a FEN the board cannot be set up from exits with 1, not the
  // usage status 2.
  if (!SetupBoard(argv[1])) {
    std::fprintf(stderr, "perft: not a readable or playable position: \"%s\"\n", argv[1]);
    return 1;
  }
  // Standard output gets its buffer now, so that nothing is allocated while counting.
  static char outputBuffer[4096];
  // Line buffering also sends each --divide line out at its newline.
  std::setvbuf(stdout, outputBuffer, _IOLBF, sizeof outputBuffer);
  const auto start = std::chrono::steady_clock::now();
  const uint64_t leaves = Perft(static_cast<int>(depth), argc == 4 ? PrintRootMove : nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("nodes %llu\n", static_cast<unsigned long long>(leaves));
  // Flushed before the timing goes to standard error, so "nodes" comes first when both streams
  // share a terminal.
  std::fflush(stdout);
  // A zero duration prints a rate of 0.0 instead of dividing by zero; 4,000,000 leaves in 2 s
  // print 2.0.
  std::fprintf(stderr, "time %.3f s, %.1f million leaves per second\n", seconds,
               seconds > 0 ? static_cast<double>(leaves) / seconds / 1e6 : 0.0);
  return 0;
}

// Built during static initialization, so "perft" is in the command table before main looks it up.
const Registration perftRegistration("perft", "\"<FEN>\" <depth> [--divide]",
                                     "Leaf count of the legal move tree to the depth.\n"
                                     "Counts with the engine's own generators; --divide also prints the count\n"
                                     "below each root move.\n",
                                     RunPerft);

}  // namespace

}  // namespace zelkor::tools
