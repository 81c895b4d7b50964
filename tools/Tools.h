// zelkor-tools: programs beside the engine. Each subcommand lives in its own file and registers itself.
#pragma once

namespace zelkor::tools {

// Runs a subcommand with its own arguments (argv[0] is the subcommand's name); returns the exit status.
using Subcommand = int (*)(int argc, char** argv);

struct Registration {
  Registration(const char* name, const char* usage, Subcommand run);
};

}  // namespace zelkor::tools
