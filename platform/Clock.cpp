/*
 * Reads the steady clock in milliseconds and the calendar clock in seconds, each cut to 32 bits.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>

namespace zelkor {

uint32_t ProcessTicks() {
  using namespace std::chrono;
  // Keeping the low 32 bits makes the count wrap after about 49.7 days.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t SecondsOfDay() { return static_cast<uint32_t>(std::time(nullptr)); }

}  // namespace zelkor
