#include "platform/Log.h"

#include <cstdio>

#include "platform/LastWords.h"

namespace zelkor {

namespace {

// Binary mode: every line ends in a lone LF on every system, so logs from Windows and Linux compare byte for
// byte.
constexpr const char* LogMode = "wb";
// Every line is flushed; a buffer this big lets a long one (a batch of held lines) go out in one write.
constexpr size_t LogBufferBytes = 1 << 16;

// Constructed before main runs, so every line from the first command on is kept. A log that cannot be
// opened swallows its lines silently. Its buffer is empty between lines, so WriteLogNow can write past it.
struct LogFile {
  std::mutex lock;
  char buffer[LogBufferBytes];
  std::FILE* file = Open("Zelkor.log");

  std::FILE* Open(const char* name) {
    std::FILE* opened = std::fopen(name, LogMode);
    if (opened) std::setvbuf(opened, buffer, _IOFBF, sizeof buffer);
    return opened;
  }
  ~LogFile() {
    if (file) std::fclose(file);
  }
};

LogFile& TheLog() {
  static LogFile log;
  return log;
}

// Forces the log open during static initialisation, as the engine's first act.
const bool logOpened = (TheLog(), true);

}  // namespace

void LogText(std::string_view line) {
  LogFile& log = TheLog();
  // Whole lines under one lock: the two threads' lines never mix, let alone corrupt the stream.
  std::lock_guard<std::mutex> guard(log.lock);
  if (!log.file) return;
  std::fwrite(line.data(), 1, line.size(), log.file);
  std::fputc('\n', log.file);
  std::fflush(log.file);
}

void WriteLogNow(std::string_view text) {
  if (std::FILE* file = TheLog().file) WriteNow(file, text);
}

void ReopenLog(const std::string& fileName) {
  LogFile& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  if (log.file) std::fclose(log.file);
  log.file = log.Open(fileName.c_str());
}

}  // namespace zelkor
