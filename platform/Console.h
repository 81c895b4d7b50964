// The console's input as the command loop waits on it: whether a stream has something to read.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zelkor {

// True when reading the stream would not block: input or its end has arrived within `milliseconds`. Only
// exact for an unbuffered stream (what stdio holds back is not seen); a stream without a descriptor of its
// own (one in memory, a file) always counts as ready.
bool InputWaiting(std::FILE* stream, uint32_t milliseconds);

}  // namespace zelkor
