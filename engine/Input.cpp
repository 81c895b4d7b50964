/*
 * Reads the interface's input from a stdio stream one character at a time, pushing back the
 * character that ends each word or number so that the next read starts with it. ReadRestOfLine
 * takes its characters through ReadLineCharacter instead.
 */
#include "engine/Input.h"

#include <cctype>

#include "platform/Console.h"

namespace zelkor {

namespace {

// Checking EOF first keeps the unsigned char cast from turning EOF into a character value that
// isspace might call blank.
bool IsBlank(int c) { return c != EOF && std::isspace(static_cast<unsigned char>(c)); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

bool InputReader::ReadWord(char (&word)[WordBufferSize]) {
  int c = std::getc(stream_);
  while (IsBlank(c)) c = std::getc(stream_);
  std::size_t length = 0;
  while (c != EOF && !IsBlank(c)) {
    // Characters past the buffer are still read, so an overlong word is dropped rather than split
    // into two words.
    if (length < WordBufferSize - 1) word[length++] = static_cast<char>(c);
    c = std::getc(stream_);
  }
  word[length] = '\0';
  // The delimiter belongs to what follows: "setboard" reads the rest of its own line.
  if (c != EOF) std::ungetc(c, stream_);
  return length > 0;
}

bool InputReader::ReadNumber(int64_t& value) {
  int c = std::getc(stream_);
  while (IsBlank(c)) c = std::getc(stream_);
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::getc(stream_);
  }
  // A sign with no digit after it stays consumed; only the non-digit is pushed back.
  if (!IsDigit(c)) {
    if (c != EOF) std::ungetc(c, stream_);
    return false;
  }
  int64_t magnitude = 0;
  constexpr int64_t Limit = INT32_MAX;
  while (IsDigit(c)) {
    // Digits stop counting once past INT32_MAX, so int64 never overflows: "99999999999" stops at
    // 9999999999 and is then clamped to 2147483647.
    if (magnitude <= Limit) magnitude = magnitude * 10 + (c - '0');
    c = std::getc(stream_);
  }
  if (c != EOF) std::ungetc(c, stream_);
  // A negative overflow becomes -2147483648, the int32 minimum.
  if (magnitude > Limit) magnitude = negative ? Limit + 1 : Limit;
  value = negative ? -magnitude : magnitude;
  return true;
}

bool InputReader::ReadRestOfLine(char* buffer, std::size_t capacity) {
  std::size_t length = 0;
  bool fits = true;
  int c;
  while ((c = ReadLineCharacter(stream_)) != EOF) {
    // One byte is kept for the NUL, and reading goes on to the line end even when the buffer is
    // full.
    if (length + 1 < capacity) {
      buffer[length++] = static_cast<char>(c);
    } else {
      fits = false;
    }
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  return fits;
}

}  // namespace zelkor
