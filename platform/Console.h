// The console streams the interface talks through: set up so that every system passes the same bytes.
#pragma once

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

}  // namespace zelkor
