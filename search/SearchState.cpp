#include "search/Search.h"

namespace zelkor {

std::atomic<uint32_t> EngineState{Idle};
std::atomic<bool> stopRequested{false};
std::atomic<bool> postThinking{true};

PlyFrame FrameArray[1 + MaxPly];

SearchControlRecord SearchControl;

void ClearKillers() {
  for (PlyFrame& frame : FrameArray) {
    frame.Killer1 = 0;
    frame.Killer2 = 0;
  }
}

}  // namespace zelkor
