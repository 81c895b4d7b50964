// Events in the manner the engine's hand-over protocol needs them: set, reset, and waits with or without a
// time limit. An automatic-reset event releases one waiter and clears itself; a manual-reset event stays
// set until reset.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zelkor {

class Event {
 public:
  explicit Event(bool manualReset) : manualReset_(manualReset) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  void Wait();
  // Returns true when the event was set within the time, false on time-out.
  bool WaitFor(uint32_t milliseconds);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_ = false;
  const bool manualReset_;
};

}  // namespace zelkor
