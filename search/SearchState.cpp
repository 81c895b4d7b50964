/*
 * Defines the engine's shared state words and each thread's frames and search record. It also
 * spreads killer and history clears to every thread through counters. ClearKillers and
 * ClearHistory raise a shared count and clear the caller's tables at once. Every other thread
 * clears its own tables when CatchUpClears finds a count that differs from the last one it saw.
 * Besides this, it sets the thread limit, fills a thread's tables before its first search and
 * passes the game position to the worker through a shared record.
 */
#include "search/Search.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "eval/Evaluate.h"
#include "search/SearchInternal.h"

namespace zelkor {

std::atomic<uint32_t> EngineState{Idle};
std::atomic<bool> stopRequested{false};
std::atomic<bool> postThinking{true};

thread_local constinit PlyFrame FrameArray[1 + MaxPly]{};
// A thread starts as the reporting one, stopped by stopRequested, with no node limit and a lead so
// large that DeepestCompleted never overtakes its iteration.
thread_local constinit ThreadSearchRecord ThreadSearch{
    {0, 0}, 0, 0, UINT32_MAX, 0, &stopRequested, UINT32_MAX / 2, true};
std::atomic<uint32_t> DeepestCompleted{0};
std::atomic<uint32_t> ReportingDepth{0};

SearchControlRecord SearchControl;
SearchSettingsRecord SearchSettings;

namespace {

// Clears asked for so far, and those the calling thread has made in its own tables.
std::atomic<uint32_t> killerClears{0};
std::atomic<uint32_t> historyClears{0};
thread_local constinit uint32_t killerClearsSeen = 0;
thread_local constinit uint32_t historyClearsSeen = 0;

// The position the worker's next search starts from.
PositionRecord handedOver;

// Inequality, not order: any number of clears since the last look leads to one clear. The acquire
// load pairs with the acq_rel increments.
bool CatchUp(const std::atomic<uint32_t>& clears, uint32_t& seen) {
  const uint32_t now = clears.load(std::memory_order_acquire);
  if (now == seen) return false;
  seen = now;
  return true;
}

}  // namespace

int MostSearchThreads() {
  // hardware_concurrency may report 0; the max keeps at least LeastThreadLimit.
  return std::max<int>(LeastThreadLimit, static_cast<int>(std::thread::hardware_concurrency()));
}

void CatchUpClears() {
  if (CatchUp(killerClears, killerClearsSeen)) {
    for (PlyFrame& frame : FrameArray) {
      frame.Killer1 = 0;
      frame.Killer2 = 0;
    }
  }
  if (CatchUp(historyClears, historyClearsSeen)) std::memset(HistoryTable, 0, sizeof HistoryTable);
  CatchUpPawnHashClear();
}

void ClearKillers() {
  killerClears.fetch_add(1, std::memory_order_acq_rel);
  CatchUpClears();
}

void ClearHistory() {
  historyClears.fetch_add(1, std::memory_order_acq_rel);
  CatchUpClears();
}

void ReadySearchThread() {
  PositionRecord empty{};
  RestorePosition(empty);
  ThreadSearch.nodeCount.store(0, std::memory_order_relaxed);
  // Every thread-local table the search uses is written here once, so that its storage exists
  // before any search touches it.
  for (PlyFrame& frame : FrameArray) frame.MoveListEnd = nullptr;
  std::memset(HistoryTable, 0, sizeof HistoryTable);
  std::memset(MoveStack, 0, sizeof MoveStack);
  std::memset(LineArray, 0, sizeof LineArray);
  RootSkip.count = 0;
  std::memset(PawnHashTable, 0, sizeof PawnHashTable);
}

void HandOverPosition() { CapturePosition(handedOver); }

// Reads the record that the last HandOverPosition filled.
void TakeOverPosition() { RestorePosition(handedOver); }

}  // namespace zelkor
