/*
 * Dispatches on the command line: with no arguments control passes to the engine session, and
 * exactly one recognised argument prints the version or the help text and exits 0. Anything else
 * is reported on standard error with exit status 2. The program argument is handed over before any
 * of these branches, so the engine and the help text both run after it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "book/Book.h"
#include "engine/Engine.h"
#include "platform/Installation.h"
#include "platform/Version.h"

namespace {

// A printf format whose three %s slots are filled in order by the version, the book file name and
// the data folder.
constexpr const char* HelpText =
    "Zelkor %s, a chess engine for graphical chess interfaces that speak the xboard protocol, version 2.\n"
    "It also speaks UCI: when the first line it reads is \"uci\", it runs a UCI session instead.\n"
    "\n"
    "usage: zelkor               run by the interface, which talks to it over standard input and output\n"
    "       zelkor --help        this text\n"
    "       zelkor --version     the version\n"
    "\n"
    "A chess interface starts it without arguments as a child process, e.g. \"xboard -fcp zelkor\"; an\n"
    "installed Zelkor is also listed in xboard's engine menu. A UCI interface (Arena, Cute Chess and the\n"
    "like) adds it as a UCI engine.\n"
    "\n"
    "Opening book: \"%s\" in the working directory, else in the installation's data folder:\n"
    "  %s\n"
    "Diagnostic log: \"Zelkor.log\" in the working directory.\n"
    "Game collections are converted by zelkor-tools (see zelkor-tools --help).\n";

}  // namespace

int main(int argc, char** argv) {
  zelkor::RememberProgramArgument(argv[0]);
  // Only the bare command starts the engine, because an interface launches it that way; any extra
  // argument falls through to the checks below.
  if (argc == 1) {
    zelkor::RunEngine();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("Zelkor %s\n", zelkor::Version);
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    // The string is kept in a local so that its c_str() pointer stays valid through the printf
    // call.
    const std::string dataFolder = zelkor::InstalledDataFolder().string();
    std::printf(HelpText, zelkor::Version, zelkor::BookFileName,
                dataFolder.empty() ? "(not known)" : dataFolder.c_str());
    return 0;
  }
  // Reached for a single unknown argument and also for two or more arguments, where only the first
  // is named. Status 2 keeps usage errors apart from the normal exits, which return 0.
  std::fprintf(stderr, "zelkor: unknown argument '%s' (see zelkor --help)\n", argv[1]);
  return 2;
}
