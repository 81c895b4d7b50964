#include "platform/Console.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>

#include "platform/Clock.h"

namespace zelkor {

#ifdef _WIN32

namespace {
// A pipe cannot be waited on: it is looked at in steps of this many milliseconds.
constexpr uint32_t PipeStepMs = 5;
}  // namespace

bool InputWaiting(std::FILE* stream, uint32_t milliseconds) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return true;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
      const uint32_t start = ProcessTicks();
      for (;;) {
        DWORD available = 0;
        // A broken pipe is the end of the input: reading returns at once.
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
        const uint32_t elapsed = ProcessTicks() - start;
        if (elapsed >= milliseconds) return false;
        Sleep(std::min(PipeStepMs, milliseconds - elapsed));
      }
    }
    case FILE_TYPE_CHAR:
      // A console signals mouse and focus events as well as keys: a person at the console types whole
      // lines, and those are read between searches.
      return false;
    default:
      return true;
  }
}

#else

bool InputWaiting(std::FILE* stream, uint32_t milliseconds) {
  const int descriptor = fileno(stream);
  if (descriptor < 0) return true;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || S_ISREG(status.st_mode)) return true;
  pollfd ready{descriptor, POLLIN, 0};
  const uint32_t start = ProcessTicks();
  for (;;) {
    const uint32_t elapsed = ProcessTicks() - start;
    const int wait = static_cast<int>(std::min<uint32_t>(milliseconds - std::min(elapsed, milliseconds), INT32_MAX));
    const int count = poll(&ready, 1, wait);
    if (count > 0) return true;
    if (count == 0 || errno != EINTR) return false;
  }
}

#endif

}  // namespace zelkor
