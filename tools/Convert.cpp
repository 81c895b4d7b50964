// zelkor-tools pgn2game / game2pos: the console's conversion commands as programs, for timing them on large
// collections.
#include "games/Convert.h"

#include <chrono>
#include <cstdio>

#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

template <typename Convert>
int Timed(const char* what, Convert convert) {
  auto start = std::chrono::steady_clock::now();
  convert();
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "%s: %.3f s\n", what, seconds.count());
  return 0;
}

int PgnToGame(int argc, char** argv) {
  if (argc != 3) return 2;
  int total = 0;
  return Timed("pgn2game", [&] { ConvertPgnFile(argv[1], argv[2], total); });
}

int GameToPositions(int argc, char** argv) {
  if (argc != 3) return 2;
  return Timed("game2pos", [&] { ConvertGamesToPositions(argv[1], argv[2]); });
}

const Registration pgnToGame("pgn2game", "pgn2game <pgn file> <game file>", PgnToGame);
const Registration gameToPositions("game2pos", "game2pos <game file> <position file>", GameToPositions);

}  // namespace

}  // namespace zelkor::tools
