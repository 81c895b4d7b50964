#include <cstdio>
#include <cstring>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "platform/Console.h"
#include "position/Tables.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

void StartEngineCore() {
  LaunchWorker();
  InitTables();
  ClearTranspositionTable();
}

void EndEngineCore() {
  EndWorker();
  // The search's helper threads end with the session, as they would for one thread.
  SetSearchThreads(1);
}

void RunEngine() {
  ResetEngineControl();
  PrepareConsole();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::fflush(nullptr);
  // Unbuffered, so that what has arrived can be seen while the engine thinks.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  InputReader input(stdin);
  char first[WordBufferSize];
  const bool any = input.ReadWord(first);
  if (any && std::strcmp(first, "uci") == 0) {
    UciLoop();
  } else {
    CommandLoop(any ? first : nullptr);
  }
}

}  // namespace zelkor
