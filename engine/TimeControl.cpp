#include <algorithm>

#include "engine/Engine.h"
#include "platform/Clock.h"

namespace zelkor {

std::atomic<uint32_t> movesPerPeriod{40};
std::atomic<uint32_t> incrementMs{0};
std::atomic<uint32_t> moveBudgetMs{0};
std::atomic<uint32_t> searchStartTicks{0};
std::atomic<uint64_t> engineClockMs{NoClock};

namespace {

// What is kept back from the clock for the pipes, the interface and the scheduler: a share of the clock and
// a fixed part, but never so much that a nearly empty clock gives no time at all.
constexpr uint64_t SafetyShare = 20;  // 5 %
constexpr uint64_t SafetyFixedMs = 50;
constexpr uint64_t LeastSpendableMs = 10;

}  // namespace

uint32_t BudgetFromClock(uint32_t centiseconds) {
  // The last second of a clock above two seconds is not shared out.
  uint32_t usable = centiseconds < 200 ? centiseconds : centiseconds - 100;
  return incrementMs + (usable / movesPerPeriod) * 10;
}

void SetEngineClock(int64_t centiseconds) {
  uint32_t clock = centiseconds < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(centiseconds, UINT32_MAX));
  moveBudgetMs = BudgetFromClock(clock);
  engineClockMs = uint64_t{clock} * 10;
}

void SetLevel(const int64_t* moves, const int64_t* increment) {
  if (moves != nullptr && *moves >= 0) movesPerPeriod = *moves == 0 ? 40u : static_cast<uint32_t>(*moves);
  if (increment != nullptr && *increment >= 0) incrementMs = static_cast<uint32_t>(*increment) * 1000u;
}

uint32_t SpendableMs() {
  uint64_t clock = engineClockMs;
  if (clock == NoClock) return UINT32_MAX;
  uint64_t reserve = clock / SafetyShare + SafetyFixedMs;
  uint64_t spendable = clock > reserve + LeastSpendableMs ? clock - reserve : LeastSpendableMs;
  return static_cast<uint32_t>(std::min<uint64_t>(spendable, UINT32_MAX - 1));
}

uint32_t ReplyAllowance::RemainingMs() const {
  uint32_t elapsed = ProcessTicks() - startTicks;
  return elapsed < allowanceMs ? allowanceMs - elapsed : 0;
}

}  // namespace zelkor
