// Time sources: the process clock in milliseconds (for budgets and log stamps) and the time of day in
// seconds (for seeding the book's random choice).
#pragma once

#include <cstdint>

namespace zelkor {

// Milliseconds since an arbitrary fixed point, monotonic; wraps like any 32-bit tick counter.
uint32_t ProcessTicks();

// Seconds since the epoch.
uint32_t SecondsOfDay();

}  // namespace zelkor
