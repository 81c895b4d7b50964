#include "platform/Console.h"

#include <csignal>

namespace zelkor {

void PrepareConsole() {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace zelkor
