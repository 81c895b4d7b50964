// The interface's input, read the way the command loop needs it: whitespace-delimited words, numbers that
// stop at the first character that is not part of them, and the rest of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace zelkor {

inline constexpr std::size_t WordBufferSize = 256;

class InputReader {
 public:
  explicit InputReader(std::FILE* stream) : stream_(stream) {}

  // The next word, NUL-terminated; a longer word keeps its first WordBufferSize - 1 characters and loses
  // the rest. The character after the word stays unread. False at the end of the input.
  bool ReadWord(char (&word)[WordBufferSize]);

  // An optionally signed decimal number after any white space (line ends included), clamped to 32 bits.
  // False when there is none; the character that ended the attempt stays unread for the next word.
  bool ReadNumber(int64_t& value);

  // The rest of the current line, its line end included (CR LF read as LF), into `buffer` (NUL-terminated).
  // A line that does not fit in capacity - 1 characters is still read to its end; then the result is false
  // and the buffer holds its beginning.
  bool ReadRestOfLine(char* buffer, std::size_t capacity);

 private:
  std::FILE* stream_;
};

}  // namespace zelkor
