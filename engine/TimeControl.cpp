#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/Engine.h"
#include "platform/Clock.h"
#include "search/Search.h"

namespace zelkor {


namespace {

// What is kept back from the clock for the pipes, the interface and the scheduler: a share of the clock and
// a fixed part, but never so much that a nearly empty clock gives no time at all.
constexpr uint64_t SafetyShare = 20;  // 5 %
constexpr uint64_t SafetyFixedMs = 50;
constexpr uint64_t LeastSpendableMs = 10;


// What may be spent of `available` milliseconds: all but the safety margin.
uint64_t AfterReserve(uint64_t available) {
  uint64_t reserve = available / SafetyShare + SafetyFixedMs;
  return available > reserve + LeastSpendableMs ? available - reserve : LeastSpendableMs;
}

uint32_t LessOverhead(uint32_t milliseconds) {
  const uint32_t overhead = Control.moveOverheadMs;
  return milliseconds > overhead ? milliseconds - overhead : 0;
}

const char* SkipBlanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

// A non-negative decimal number of seconds ("12", "0.5", ".25") as milliseconds, the fraction cut after
// the third digit; advances `text` past it. False, with `text` unchanged, when there is none.
bool ReadSeconds(const char*& text, uint64_t& milliseconds) {
  const char* at = text;
  uint64_t whole = 0;
  bool digits = false;
  for (; std::isdigit(static_cast<unsigned char>(*at)); ++at, digits = true) {
    if (whole < UINT32_MAX) whole = whole * 10 + static_cast<uint64_t>(*at - '0');
  }
  uint64_t fraction = 0;
  if (*at == '.') {
    uint64_t scale = 100;
    for (++at; std::isdigit(static_cast<unsigned char>(*at)); ++at, digits = true, scale /= 10) {
      fraction += static_cast<uint64_t>(*at - '0') * scale;
    }
  }
  if (!digits || (*at != '\0' && !std::isspace(static_cast<unsigned char>(*at)))) return false;
  milliseconds = std::min<uint64_t>(whole * 1000 + fraction, UINT32_MAX);
  text = at;
  return true;
}

}  // namespace

uint32_t BudgetFromClock(uint32_t centiseconds, uint32_t movesPerPeriod, uint32_t incrementMs) {
  // The last second of a clock above two seconds is not shared out.
  uint32_t usable = centiseconds < 200 ? centiseconds : centiseconds - 100;
  return incrementMs + (usable / movesPerPeriod) * 10;
}

void SetEngineClock(int64_t centiseconds) {
  uint32_t clock = centiseconds < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(centiseconds, UINT32_MAX));
  Control.moveBudgetMs = Control.fixedMoveMs != 0 ? FixedMoveBudget()
                                                  : BudgetFromClock(clock, Control.movesPerPeriod, Control.incrementMs);
  Control.engineClockMs = uint64_t{clock} * 10;
}

void SetLevel(const int64_t* moves, const int64_t* increment) {
  Control.fixedMoveMs = 0;
  if (moves != nullptr && *moves >= 0) Control.movesPerPeriod = *moves == 0 ? 40u : static_cast<uint32_t>(*moves);
  if (increment != nullptr && *increment >= 0) Control.incrementMs = static_cast<uint32_t>(*increment) * 1000u;
}

void SetLevelFromText(const char* text) {
  char* end = nullptr;
  const long long moves = std::strtoll(text, &end, 10);
  if (end == text) return;
  const int64_t clampedMoves = std::clamp<long long>(moves, -1, INT32_MAX);
  SetLevel(&clampedMoves, nullptr);
  // The base time: "5", "0:30", or with characters after it that a later protocol may add.
  const char* at = SkipBlanks(end);
  if (*at == '\0' || *at == '\n') return;
  while (*at != '\0' && !std::isspace(static_cast<unsigned char>(*at))) ++at;
  at = SkipBlanks(at);
  uint64_t increment = 0;
  if (ReadSeconds(at, increment)) Control.incrementMs = static_cast<uint32_t>(increment);
}

void SetMoveTimeFromText(const char* text) {
  const char* at = SkipBlanks(text);
  uint64_t milliseconds = 0;
  Control.fixedMoveMs = ReadSeconds(at, milliseconds) ? static_cast<uint32_t>(milliseconds) : 0u;
  if (Control.fixedMoveMs != 0) Control.moveBudgetMs = FixedMoveBudget();
}

void SetDepthLimit(int64_t depth) {
  Control.depthLimit = depth <= 0 ? 0u : static_cast<uint32_t>(std::min<int64_t>(depth, DeepestIteration));
}

int SearchDepth() {
  uint32_t limit = Control.depthLimit;
  return limit == 0 ? NoDepthLimit : static_cast<int>(limit);
}

uint32_t FixedMoveBudget() { return static_cast<uint32_t>(AfterReserve(Control.fixedMoveMs)); }

uint32_t SpendableMs() { return SpendableFrom(Control.engineClockMs, Control.fixedMoveMs); }

uint32_t SpendableFrom(uint64_t clockMs, uint32_t fixedMs) {
  uint64_t spendable = clockMs == NoClock ? UINT32_MAX : AfterReserve(clockMs);
  if (fixedMs != 0) spendable = std::min<uint64_t>(spendable, AfterReserve(fixedMs));
  if (spendable == UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(std::min<uint64_t>(spendable, UINT32_MAX - 1));
}

void SetMoveOverhead(int64_t milliseconds) {
  Control.moveOverheadMs = static_cast<uint32_t>(std::clamp<int64_t>(milliseconds, 0, MostMoveOverheadMs));
}

ReplyAllowance AllowanceFrom(uint32_t startTicks, uint32_t spendable) {
  return {startTicks, spendable == UINT32_MAX ? spendable : LessOverhead(spendable)};
}

uint32_t SearchWaitMs(uint32_t budgetLeftMs, const ReplyAllowance& allowance) {
  return std::min(LessOverhead(budgetLeftMs), allowance.RemainingMs());
}

uint32_t ReplyAllowance::RemainingMs() const {
  uint32_t elapsed = ProcessTicks() - startTicks;
  return elapsed < allowanceMs ? allowanceMs - elapsed : 0;
}

}  // namespace zelkor
