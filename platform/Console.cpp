#include "platform/Console.h"

namespace zelkor {

int ReadLineCharacter(std::FILE* stream) {
  int c = std::getc(stream);
  if (c != '\r') return c;
  int next = std::getc(stream);
  if (next == '\n') return next;
  if (next != EOF) std::ungetc(next, stream);
  return c;
}

}  // namespace zelkor
