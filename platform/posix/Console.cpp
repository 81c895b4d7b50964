/*
 * Prepares the POSIX console's signals and polls a descriptor for input; an interrupted wait
 * resumes with only the time left.
 */
#include "platform/Console.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/Clock.h"

namespace zelkor {

void PrepareConsole() {
  std::signal(SIGINT, SIG_IGN);
  // A write to a closed pipe then fails with an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
}

bool InputWaiting(std::FILE* stream, uint32_t milliseconds) {
  const int descriptor = fileno(stream);
  if (descriptor < 0) return true;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode)) return true;
  pollfd ready{descriptor, POLLIN, 0};
  const uint32_t start = ProcessTicks();
  for (;;) {
    const uint32_t elapsed = ProcessTicks() - start;
    // With 100 ms asked and 30 spent, poll waits 70; once past the limit it waits 0.
    const int wait = static_cast<int>(std::min<uint32_t>(milliseconds - std::min(elapsed, milliseconds), INT32_MAX));
    const int count = poll(&ready, 1, wait);
    if (count > 0) return true;
    if (count == 0 || errno != EINTR) return false;
  }
}

}  // namespace zelkor
