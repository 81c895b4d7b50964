// Diagnostic log "Zelkor.log": a plain-text trace of the conversation with the interface and of the searches.
#pragma once

#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

namespace zelkor {

// Appends one already-formatted line (a line feed is added) and flushes.
void LogText(std::string_view line);

// Appends the pieces, a line feed, and flushes. Integers are written in decimal.
template <typename... Pieces>
void LogLine(const Pieces&... pieces) {
  std::ostringstream line;
  (line << ... << pieces);
  LogText(line.str());
}

// Writes the text, its own line feeds included, to the log at once: no lock and no allocation, so that a
// signal handler (LastWords) can call it.
void WriteLogNow(std::string_view text);

// Opens the log afresh under another name; used by tests that read the log back.
void ReopenLog(const std::string& fileName);

}  // namespace zelkor
