#include "tools/SearchSetup.h"

#include "search/Search.h"

namespace zelkor::tools {

Move SearchToDepth(int depth, std::FILE* thinking) {
  SearchControl.thinkingOutput = thinking;
  SearchControl.maxDepth = static_cast<uint32_t>(depth);
  SearchControl.currentFrame = RootFrame;
  EngineState = Thinking;
  return Think();
}

}  // namespace zelkor::tools
