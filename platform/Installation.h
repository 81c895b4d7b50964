// Where an installed engine keeps its data. The folder is found from the program's own file rather than
// from a fixed prefix, so an installation moved elsewhere as a whole still finds its book.
#pragma once

#include <filesystem>

namespace zelkor {

// Keeps the program's first argument: where the system cannot name the running program's file, the folder
// in that argument (when it has one) stands in for it. Call once, first thing in main.
void RememberProgramArgument(const char* argument);

// The folder that holds the running program's file; empty when it cannot be told.
std::filesystem::path ProgramFolder();

// The installation's data folder (the book and the lines it is built from); empty when the program's
// folder is unknown. The folder need not exist: a program run from its build folder has none.
std::filesystem::path InstalledDataFolder();

}  // namespace zelkor
