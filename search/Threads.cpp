// The helper threads of a search: each searches its own copy of the position, sharing only the
// transposition table with the others, so that their results reach the reporting thread through it.
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "search/SearchInternal.h"

namespace zelkor {

namespace {

struct Helper {
  int number = 0;
  std::thread thread;
  Event start{false};
  Event idle{false};  // set while the helper waits for a search
  std::atomic<std::atomic<uint32_t>*> nodes{nullptr};  // the helper's count, in its own search record
};

std::atomic<bool> helpersStop{false};
std::atomic<bool> helpersQuit{false};
// The position of the running search, as its reporting thread has it, and each helper's node limit.
PositionRecord rootPosition;
uint32_t helperNodeLimit = UINT32_MAX;

void HelperLoop(Helper& helper) {
  ReadySearchThread();
  helper.nodes = &ThreadSearch.nodeCount;
  for (;;) {
    helper.idle.Set();
    helper.start.Wait();
    if (helpersQuit.load()) return;
    RestorePosition(rootPosition);
    HelperThink(helper.number, helpersStop, helperNodeLimit);
  }
}

// Created and ended only between searches, by SetSearchThreads, and when the program ends.
struct HelperList {
  std::vector<std::unique_ptr<Helper>> list;

  ~HelperList() { End(); }
  void End() {
    helpersStop = true;
    helpersQuit = true;
    for (auto& helper : list) {
      helper->start.Set();
      helper->thread.join();
    }
    list.clear();
    helpersQuit = false;
  }
  auto begin() { return list.begin(); }
  auto end() { return list.end(); }
};
HelperList helpers;

}  // namespace

void SetSearchThreads(int count) {
  count = std::clamp(count, 1, MostSearchThreads());
  SearchSettings.threads = count;
  if (static_cast<int>(helpers.list.size()) == count - 1) return;
  helpers.End();
  for (int number = 1; number < count; ++number) {
    auto helper = std::make_unique<Helper>();
    helper->number = number;
    Helper& started = *helper;
    helper->thread = std::thread([&started] { HelperLoop(started); });
    started.idle.Wait();
    helpers.list.push_back(std::move(helper));
  }
}

void StartHelpers(uint32_t nodeShare) {
  if (helpers.list.empty()) return;
  CapturePosition(rootPosition);
  helperNodeLimit = nodeShare;
  helpersStop = false;
  for (auto& helper : helpers) {
    helper->nodes.load()->store(0, std::memory_order_relaxed);  // the helper is idle: its count is ours to reset
    helper->idle.Reset();
    helper->start.Set();
  }
}

void StopHelpers() {
  helpersStop = true;
  for (auto& helper : helpers) helper->idle.Wait();
}

uint32_t HelperNodeCount() {
  uint32_t nodes = 0;
  for (const auto& helper : helpers) nodes += helper->nodes.load()->load(std::memory_order_relaxed);
  return nodes;
}

}  // namespace zelkor
