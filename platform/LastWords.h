// Last words of a process that dies of a signal: a fault (abort, a bad memory access, an arithmetic or illegal
// instruction) or a request to end (terminate, interrupt, hang up, quit, a closed pipe). A writer that holds
// text back to save system calls uses them to write it before the process is gone. Only a kill that cannot be
// caught (SIGKILL, a power cut) still loses what is held.
#pragma once

#include <cstdio>
#include <string_view>

namespace zelkor {

// While one lives, such a signal first calls `say` and then the process dies as it would have without it (the
// handler that was there before runs). A signal sent to the whole process is passed to the thread that made
// the LastWords, so that `say` runs beside the text it writes rather than on a helper thread; a fault runs it
// on the faulting thread. Signals the process ignores stay ignored. `say` may make only async-signal-safe
// calls, such as WriteNow. One at a time; one implementation per system, in posix/ and windows/.
class LastWords {
 public:
  explicit LastWords(void (*say)());
  LastWords(const LastWords&) = delete;
  LastWords& operator=(const LastWords&) = delete;
  ~LastWords();
};

// Writes the text straight to the file's descriptor, past its buffer (which the caller keeps empty): no lock,
// no allocation, so it is safe inside a signal handler.
void WriteNow(std::FILE* file, std::string_view text);

}  // namespace zelkor
