#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <csignal>

#include "platform/Clock.h"

namespace zelkor {

namespace {
// A pipe cannot be waited on: it is looked at in steps of this many milliseconds.
constexpr uint32_t PipeStepMs = 5;
}  // namespace

// Windows has no SIGPIPE: a write to a closed pipe fails with an error, as the engine expects.
void PrepareConsole() {
  std::signal(SIGINT, SIG_IGN);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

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

}  // namespace zelkor
