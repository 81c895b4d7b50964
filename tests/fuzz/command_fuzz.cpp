// Any bytes as the interface's input: the whole command loop runs on them, with its worker thread, from the
// handshake to the end of the input (or "quit"), and must neither crash, hang nor corrupt memory.
//
// The input reaches the loop as its standard input (a file reopened onto stdin). Rewrites keep each run
// short and harmless: every run of digits is cut to its first digit, so no "time" or "level" gives a search
// more than a few tens of milliseconds, and only the first MaxWords words are kept, so that no input holds
// enough searches to run for seconds; "test", whose search is practically unlimited, and the conversion
// commands, which would write files named by the input, lose a letter and become unknown words, and so
// does "st", a fixed time per move.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "engine/Engine.h"
#include "search/Search.h"
#include "search/TransTable.h"

using namespace zelkor;

namespace {

std::string inputPath;

void Disable(std::string& text, const std::string& word, char replacement) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    text[at + 1] = replacement;
  }
}

constexpr int MaxWords = 96;

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Changes the last letter of every whole word `word`, so that it becomes an unknown word.
void DisableWord(std::string& text, const std::string& word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const bool startsWord = at == 0 || IsBlank(text[at - 1]);
    const bool endsWord = at + word.size() == text.size() || IsBlank(text[at + word.size()]);
    if (startsWord && endsWord) text[at + word.size() - 1] = '_';
  }
}

std::string Tame(const uint8_t* data, size_t size) {
  std::string text;
  text.reserve(size);
  bool inDigits = false;
  int words = 0;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (!IsBlank(c) && (i == 0 || IsBlank(static_cast<char>(data[i - 1]))) && ++words > MaxWords) break;
    const bool digit = c >= '0' && c <= '9';
    if (!digit || !inDigits) text.push_back(c);
    inDigits = digit;
  }
  Disable(text, "test", '_');
  Disable(text, "pgn", '_');
  Disable(text, "game", '_');
  // A fixed time per move of up to 9 seconds would make a run last that long.
  DisableWord(text, "st");
  return text;
}

// Each run starts from the engine's start-up values, whatever the previous run left: the engine's session
// resets its control record itself; what lies outside it is reset here.
void ResetEngineValues() {
  postThinking = true;
  // "memory" may have resized the table (to 9 MB at most: numbers keep one digit).
  ResizeTranspositionTable(TableBuckets);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceEngineOutput();
  inputPath = "/tmp/zelkor-command-fuzz-" + std::to_string(getpid()) + ".txt";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = Tame(data, size);
  std::FILE* file = std::fopen(inputPath.c_str(), "wb");
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::abort();
  std::fclose(file);
  if (std::freopen(inputPath.c_str(), "rb", stdin) == nullptr) std::abort();

  ResetEngineValues();
  RunEngine();
  return 0;
}
