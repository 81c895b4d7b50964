// The console streams the interface talks through: set up so that every system passes the same bytes, and
// watched while the engine thinks.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zelkor {

// Prepares standard input and output for the protocol before their first use: both pass bytes unchanged
// (no LF written as CR LF, no Ctrl-Z taken for the end of the input), the interrupt that an interface sends
// before many of its commands is ignored, and a closed output gives write errors instead of ending the
// process. One implementation per system, in posix/ and windows/.
void PrepareConsole();

// The next character of an input line, with a CR LF line end read as a lone LF: an interface on Windows ends
// its lines so. A CR anywhere else stays.
int ReadLineCharacter(std::FILE* stream);

// True when reading the stream would not block: input or its end has arrived within `milliseconds`. Only
// exact for an unbuffered stream (what stdio holds back is not seen); a stream without a descriptor of its
// own (one in memory, a file) always counts as ready.
bool InputWaiting(std::FILE* stream, uint32_t milliseconds);

}  // namespace zelkor
