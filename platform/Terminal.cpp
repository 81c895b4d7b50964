/*
 * Asks the C runtime whether descriptor 2, standard error, is a terminal.
 */
#include "platform/Terminal.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zelkor {

#if defined(_WIN32)
bool ErrorIsTerminal() { return _isatty(2) != 0; }
#else
bool ErrorIsTerminal() { return isatty(2) != 0; }
#endif

}  // namespace zelkor
