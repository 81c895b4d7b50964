// zelkor-tools: programs beside the engine. Each subcommand lives in its own file and registers itself.
#pragma once

namespace zelkor::tools {

// Runs a subcommand with its own arguments (argv[0] is the subcommand's name); returns the exit status.
using Subcommand = int (*)(int argc, char** argv);

// `arguments` follows the name in the usage line; the first line of `description` is the summary in the
// command list, the whole of it is what "<command> --help" shows.
struct Registration {
  Registration(const char* name, const char* arguments, const char* description, Subcommand run);
};

// Exit status of a command line that could not be used.
inline constexpr int UsageStatus = 2;

// Prints the subcommand's usage line to standard error; returns UsageStatus.
int UsageError(const char* name);

}  // namespace zelkor::tools
