#include "tools/SearchSetup.h"

#include <cstring>

#include "eval/Evaluate.h"
#include "position/Setup.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor::tools {

bool PrepareSearch(const char* fen) {
  if (!SetupBoard(fen)) return false;
  ClearTranspositionTable();
  tableGeneration = 1;
  ClearPawnHashTable();
  ClearKillers();
  std::memset(HistoryTable, 0, sizeof HistoryTable);
  return true;
}

Move SearchToDepth(int depth, std::FILE* thinking) {
  SearchControl.thinkingOutput = thinking;
  SearchControl.maxDepth = static_cast<uint32_t>(depth);
  SearchControl.currentFrame = RootFrame;
  EngineState = Thinking;
  return Think();
}

}  // namespace zelkor::tools
