// Move-generation speed: each generator on middle-game positions, and perft from the start position, which
// adds make, unmake and the king test (items are leaves).
#include <benchmark/benchmark.h>

#include "movegen/Generate.h"
#include "movegen/MoveList.h"
#include "movegen/Perft.h"
#include "position/Attacks.h"
#include "position/Setup.h"
#include "position/Tables.h"

namespace zelkor {
namespace {

// Indexed by state.range(0); the DenseRange(0, 3) registrations below must stay within these four
// entries.
constexpr const char* Positions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "r2qkb1r/pp3ppp/2p1pnb1/8/2B2B2/3P2Q1/PPP1NPPP/R3K2R b KQkq -",
};

// Positions in check, for the evasion generator.
constexpr const char* Checks[] = {
    "r3k2r/p1pp1pb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBqPPP/R3K2R w KQkq -",
    "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq -",
};

// Builds the tables, then sets up the FEN; on a rejected position it marks the run skipped and
// returns false so that the caller leaves before its timing loop.
bool SetUp(benchmark::State& state, const char* fen) {
  InitTables();
  if (SetupBoard(fen)) return true;
  state.SkipWithError("position rejected");
  return false;
}

void AllMoves(benchmark::State& state) {
  if (!SetUp(state, Positions[state.range(0)])) return;
  int64_t moves = 0;
  for (auto _ : state) {
    MoveEntry* end = GenerateAllMoves[SideToMove](MoveStack);
    benchmark::DoNotOptimize(end);
    // Each call writes from the start of MoveStack, so end - MoveStack is that call's move count,
    // and the items reported are moves rather than calls.
    moves += end - MoveStack;
  }
  state.SetItemsProcessed(moves);
}
BENCHMARK(AllMoves)->DenseRange(0, 3);

void Captures(benchmark::State& state) {
  if (!SetUp(state, Positions[state.range(0)])) return;
  for (auto _ : state) benchmark::DoNotOptimize(GenerateCaptures[SideToMove](MoveStack));
  // Here, unlike in AllMoves, each item is one generator call, whatever number of captures it
  // produced.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Captures)->DenseRange(0, 3);

void Evasions(benchmark::State& state) {
  if (!SetUp(state, Checks[state.range(0)])) return;
  static CheckState check;
  // The checkers are found once, outside the timed loop, since the board stays the same for every
  // call.
  ComputeCheckers(check);
  for (auto _ : state) benchmark::DoNotOptimize(GenerateEvasions[SideToMove](MoveStack, check));
  state.SetItemsProcessed(state.iterations());
}
// Only two positions in check, so the range is 0..1.
BENCHMARK(Evasions)->DenseRange(0, 1);

void PerftFromStart(benchmark::State& state) {
  if (!SetUp(state, StartPositionText)) return;
  int64_t leaves = 0;
  // The depth comes from the argument (4); leaves are summed, so the items per second are leaves
  // per second.
  for (auto _ : state) leaves += static_cast<int64_t>(Perft(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(leaves);
}
BENCHMARK(PerftFromStart)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelkor
