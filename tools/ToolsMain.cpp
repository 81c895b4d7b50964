#include <cstdio>
#include <cstring>

#include "position/Tables.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

struct Entry {
  const char* name;
  const char* usage;
  Subcommand run;
};

// Filled by the subcommands' static registrations before main runs.
Entry& Slot(int i) {
  static Entry entries[16];
  return entries[i];
}
int& Count() {
  static int count = 0;
  return count;
}

}  // namespace

Registration::Registration(const char* name, const char* usage, Subcommand run) {
  if (Count() < 16) Slot(Count()++) = Entry{name, usage, run};
}

}  // namespace zelkor::tools

int main(int argc, char** argv) {
  using namespace zelkor::tools;
  if (argc >= 2) {
    for (int i = 0; i < Count(); ++i) {
      if (std::strcmp(argv[1], Slot(i).name) == 0) {
        zelkor::InitTables();
        return Slot(i).run(argc - 1, argv + 1);
      }
    }
  }
  std::fprintf(stderr, "usage: zelkor-tools <command> [arguments]\n");
  for (int i = 0; i < Count(); ++i) std::fprintf(stderr, "  %s\n", Slot(i).usage);
  return 2;
}
