/*
 * Sets SearchControl's thinking stream and depth limit, marks the engine Thinking, then returns
 * Think's move.
 */
#include "tools/SearchSetup.h"

#include "search/Search.h"

namespace zelkor::tools {

Move SearchToDepth(int depth, std::FILE* thinking) {
  SearchControl.thinkingOutput = thinking;
  SearchControl.maxDepth = static_cast<uint32_t>(depth);
  EngineState = Thinking;
  return Think();
}

}  // namespace zelkor::tools
