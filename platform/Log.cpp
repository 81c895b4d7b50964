#include "platform/Log.h"

#include <fstream>

namespace zelkor {

namespace {

constexpr std::ios::openmode LogMode = std::ios::out | std::ios::trunc | std::ios::binary;

// Opened (and emptied) by the first line written, not at start-up: a program that only answers "--help" or
// refuses its arguments leaves the log of the last session as it was. A log that cannot be opened swallows
// its lines silently. Binary mode: every line ends in a lone LF on every system, so logs from Windows and
// Linux compare byte for byte.
struct LogFile {
  std::mutex lock;
  std::ofstream stream{"Zelkor.log", LogMode};
};

LogFile& TheLog() {
  static LogFile log;
  return log;
}

}  // namespace

void LogText(std::string_view line) {
  LogFile& log = TheLog();
  // Whole lines under one lock: the two threads' lines never mix, let alone corrupt the stream.
  std::lock_guard<std::mutex> guard(log.lock);
  log.stream << line << '\n';
  log.stream.flush();
}

void ReopenLog(const std::string& fileName) {
  LogFile& log = TheLog();
  std::lock_guard<std::mutex> guard(log.lock);
  log.stream.close();
  log.stream.clear();
  log.stream.open(fileName, LogMode);
}

}  // namespace zelkor
