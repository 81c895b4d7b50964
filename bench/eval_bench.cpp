// Evaluation speed on middle-game positions, with the pawn score cached (as in the search, where most
// pawn structures repeat) and with the pawn table cleared before every evaluation.
#include <benchmark/benchmark.h>

#include "eval/Evaluate.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"

namespace zelkor {
namespace {

constexpr const char* MiddleGames[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - -",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - -",
    "r2qkb1r/pp3ppp/2p1pnb1/8/2B2B2/3P2Q1/PPP1NPPP/R3K2R b KQkq -",
};

void SetUpPosition(benchmark::State& state) {
  InitTables();
  if (!SetupBoard(MiddleGames[state.range(0)])) state.SkipWithError("position rejected");
  ClearPawnHashTable();
}

void EvaluateCached(benchmark::State& state) {
  SetUpPosition(state);
  for (auto _ : state) benchmark::DoNotOptimize(Evaluate());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluateCached)->DenseRange(0, 3);

void EvaluateWithoutPawnCache(benchmark::State& state) {
  SetUpPosition(state);
  uint32_t& entry = PawnHashTable[PawnKey & (PawnHashSize - 1)];
  for (auto _ : state) {
    entry = 0;
    benchmark::DoNotOptimize(Evaluate());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EvaluateWithoutPawnCache)->DenseRange(0, 3);

}  // namespace
}  // namespace zelkor
