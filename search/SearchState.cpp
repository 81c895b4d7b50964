#include "search/Search.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace zelkor {

std::atomic<uint32_t> EngineState{Idle};
std::atomic<bool> stopRequested{false};
std::atomic<bool> postThinking{true};

PlyFrame FrameArray[1 + MaxPly];

SearchControlRecord SearchControl;
SearchSettingsRecord SearchSettings;

int MostSearchThreads() { return std::max<int>(LeastThreadLimit, static_cast<int>(std::thread::hardware_concurrency())); }

void SetSearchThreads(int count) { SearchSettings.threads = std::clamp(count, 1, MostSearchThreads()); }

void ClearKillers() {
  for (PlyFrame& frame : FrameArray) {
    frame.Killer1 = 0;
    frame.Killer2 = 0;
  }
}

void ClearHistory() { std::memset(HistoryTable, 0, sizeof HistoryTable); }

}  // namespace zelkor
