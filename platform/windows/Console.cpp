#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>

#include <csignal>

namespace zelkor {

// Windows has no SIGPIPE: a write to a closed pipe fails with an error, as the engine expects.
void PrepareConsole() {
  std::signal(SIGINT, SIG_IGN);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace zelkor
