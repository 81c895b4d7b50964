#include "search/Search.h"

#include <cstring>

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

void ClearHistory() { std::memset(HistoryTable, 0, sizeof HistoryTable); }

}  // namespace zelkor
