#include "platform/LastWords.h"

#include <io.h>

#include <atomic>
#include <csignal>
#include <iterator>

namespace zelkor {

namespace {

// The C runtime's signals: a fault reaches its handler on the faulting thread, Ctrl-C on a thread of its own.
constexpr int FatalSignals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGINT, SIGTERM};
constexpr int SignalCount = static_cast<int>(std::size(FatalSignals));

using Handler = void (*)(int);
std::atomic<void (*)()> Say{nullptr};
Handler Previous[SignalCount];

void OnFatalSignal(int signal) {
  if (void (*say)() = Say.exchange(nullptr)) say();
  // Sent again to the handling that was there before, the signal ends the process as it would have.
  for (int i = 0; i < SignalCount; ++i) {
    if (FatalSignals[i] == signal) std::signal(signal, Previous[i] == SIG_ERR ? SIG_DFL : Previous[i]);
  }
  std::raise(signal);
}

}  // namespace

LastWords::LastWords(void (*say)()) {
  Say.store(say);
  for (int i = 0; i < SignalCount; ++i) {
    Previous[i] = std::signal(FatalSignals[i], OnFatalSignal);
    if (Previous[i] == SIG_IGN) std::signal(FatalSignals[i], SIG_IGN);
  }
}

LastWords::~LastWords() {
  for (int i = 0; i < SignalCount; ++i) {
    if (Previous[i] != SIG_ERR) std::signal(FatalSignals[i], Previous[i]);
  }
  Say.store(nullptr);
}

void WriteNow(std::FILE* file, std::string_view text) {
  const int descriptor = _fileno(file);
  while (!text.empty()) {
    const int written = _write(descriptor, text.data(), static_cast<unsigned>(text.size()));
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace zelkor
