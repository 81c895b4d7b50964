/*
 * Keeps a flag under a mutex and wakes waiters through a condition variable; an automatic-reset
 * event clears the flag in the waiter it releases.
 */
#include "platform/Event.h"

#include <chrono>

namespace zelkor {

void Event::Set() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    signalled_ = true;
  }
  // Only a manual-reset event stays set, so every waiter may pass.
  if (manualReset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  signalled_ = false;
}

void Event::Wait() {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this] { return signalled_; });
  if (!manualReset_) signalled_ = false;
}

bool Event::WaitFor(uint32_t milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return signalled_; })) {
    return false;
  }
  if (!manualReset_) signalled_ = false;
  return true;
}

}  // namespace zelkor
