/*
 * Routes zelkor-tools command lines to subcommands that add themselves to a fixed table by name.
 * Each Registration object, built during static initialization, stores a name, argument text,
 * description and function. main answers --version and --help, looks up the first argument, shows
 * that command's help if asked, and otherwise initializes the tables and runs the command.
 * UsageError reads the same table to print a usage line.
 */
#include <cstdio>
#include <cstring>

#include "platform/Version.h"
#include "position/Tables.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

// Registrations past this count are not stored.
constexpr int MaxSubcommands = 24;

struct Entry {
  const char* name;
  const char* arguments;
  const char* description;
  Subcommand run;
};

// Filled by the subcommands' static registrations before main runs.
Entry& Slot(int i) {
  // Function-local statics are initialized on first use, so registrations from other files can
  // fill the table whatever order their static initializers run in.
  static Entry entries[MaxSubcommands];
  return entries[i];
}
int& Count() {
  static int count = 0;
  return count;
}

const Entry* Find(const char* name) {
  for (int i = 0; i < Count(); ++i) {
    if (std::strcmp(name, Slot(i).name) == 0) return &Slot(i);
  }
  return nullptr;
}

bool IsHelp(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "zelkor-tools %s: game collections and engine checks for the Zelkor chess engine.\n"
               "\n"
               "usage: zelkor-tools <command> [arguments]\n"
               "       zelkor-tools <command> --help\n"
               "       zelkor-tools --help | --version\n"
               "\n"
               "commands:\n",
               Version);
  for (int i = 0; i < Count(); ++i) {
    // The summary is the description up to its first newline; "%.*s" prints only that many
    // characters, or the whole text when there is no newline.
    const char* summaryEnd = std::strchr(Slot(i).description, '\n');
    const int summaryLength = summaryEnd ? static_cast<int>(summaryEnd - Slot(i).description)
                                         : static_cast<int>(std::strlen(Slot(i).description));
    std::fprintf(out, "  %-14s%.*s\n", Slot(i).name, summaryLength, Slot(i).description);
  }
}

void PrintCommandHelp(const Entry& entry) {
  std::printf("usage: zelkor-tools %s %s\n\n%s", entry.name, entry.arguments, entry.description);
  // Adds a final newline when the description lacks one.
  if (entry.description[std::strlen(entry.description) - 1] != '\n') std::printf("\n");
}

}  // namespace

Registration::Registration(const char* name, const char* arguments, const char* description, Subcommand run) {
  // The slot is written before the count is read again, and a full table leaves both unchanged.
  if (Count() < MaxSubcommands) Slot(Count()++) = Entry{name, arguments, description, run};
}

int UsageError(const char* name) {
  const Entry* entry = Find(name);
  // An unknown name prints nothing but still returns UsageStatus.
  if (entry != nullptr) std::fprintf(stderr, "usage: zelkor-tools %s %s\n", entry->name, entry->arguments);
  return UsageStatus;
}

}  // namespace zelkor::tools

int main(int argc, char** argv) {
  using namespace zelkor::tools;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zelkor-tools %s\n", zelkor::Version);
    return 0;
  }
  if (argc == 2 && IsHelp(argv[1])) {
    PrintOverview(stdout);
    return 0;
  }
  // With no arguments at all, the overview goes to standard error and the exit status is 2.
  const Entry* entry = argc >= 2 ? Find(argv[1]) : nullptr;
  if (entry == nullptr) {
    if (argc >= 2) std::fprintf(stderr, "zelkor-tools: unknown command '%s'\n\n", argv[1]);
    PrintOverview(stderr);
    return UsageStatus;
  }
  if (argc == 3 && IsHelp(argv[2])) {
    PrintCommandHelp(*entry);
    return 0;
  }
  // Tables are built only when a command actually runs; version and help output skip this step.
  zelkor::InitTables();
  // Shifting argv makes the command's own name its argv[0], which is what UsageError expects.
  return entry->run(argc - 1, argv + 1);
}
