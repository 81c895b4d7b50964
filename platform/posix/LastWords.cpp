#include "platform/LastWords.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace zelkor {

namespace {

// Every signal whose default ends the process and that a conversion can meet.
constexpr int FatalSignals[] = {SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP,
                                SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGXCPU, SIGXFSZ};
constexpr int SignalCount = static_cast<int>(std::size(FatalSignals));

std::atomic<void (*)()> Say{nullptr};
pthread_t Owner;
struct sigaction Previous[SignalCount];
bool Installed[SignalCount];

int IndexOf(int signal) {
  for (int i = 0; i < SignalCount; ++i) {
    if (FatalSignals[i] == signal) return i;
  }
  return -1;
}

void OnFatalSignal(int signal, siginfo_t* info, void*) {
  // Sent by kill to the whole process, the signal may have landed on a helper thread: the owner says the words.
  if (info->si_code == SI_USER && !pthread_equal(pthread_self(), Owner)) {
    pthread_kill(Owner, signal);
    return;
  }
  const bool sent = info->si_code <= 0;  // by kill, raise or abort rather than by a fault
  if (void (*say)() = Say.exchange(nullptr)) say();
  const int index = IndexOf(signal);
  if (index >= 0) sigaction(signal, &Previous[index], nullptr);
  // A fault happens again when the handler returns; a sent signal has to be sent again.
  if (sent) raise(signal);
}

}  // namespace

LastWords::LastWords(void (*say)()) {
  Owner = pthread_self();
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (int signal : FatalSignals) sigaddset(&action.sa_mask, signal);
  Say.store(say);
  for (int i = 0; i < SignalCount; ++i) {
    sigaction(FatalSignals[i], nullptr, &Previous[i]);
    Installed[i] = Previous[i].sa_handler != SIG_IGN;
    if (Installed[i]) sigaction(FatalSignals[i], &action, nullptr);
  }
}

LastWords::~LastWords() {
  for (int i = 0; i < SignalCount; ++i) {
    if (Installed[i]) sigaction(FatalSignals[i], &Previous[i], nullptr);
  }
  Say.store(nullptr);
}

void WriteNow(std::FILE* file, std::string_view text) {
  const int descriptor = fileno(file);
  while (!text.empty()) {
    const ssize_t written = write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace zelkor
