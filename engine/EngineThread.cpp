#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/Engine.h"
#include "platform/Clock.h"
#include "platform/Event.h"
#include "platform/Log.h"
#include "search/Search.h"

namespace zelkor {

namespace {

// The three hand-over events. Start: set by StartEngine, taken by the worker. Stopped: set by the worker
// whenever it is idle. Started: set by the worker once it has taken a start.
Event startEvent(false);
Event stoppedEvent(true);
Event startedEvent(false);

std::thread worker;

// Set when the position the running search works on is given up: its remaining lines, which it may still
// print while it winds down, would be read as lines of the new position. Cleared by the next start.
std::atomic<bool> thinkingSilenced{false};

}  // namespace

void WriteXboardThinking(const ThinkingReport& report) {
  if (!thinkingSilenced.load()) WriteThinkingLine(SearchControl.thinkingOutput, report);
}

void SilenceThinking() { thinkingSilenced = true; }

void EngineThread() {
  ReadySearchThread();
  do {
    LogLine("-------------- STOPPED", ProcessTicks());
    stoppedEvent.Set();
    startEvent.Wait();
    stoppedEvent.Reset();
    uint32_t state = EngineState;
    if (state == Thinking || state == Pondering || state == Analysing) {
      LogLine("-------------- STARTED", ProcessTicks());
      TakeOverPosition();
      startedEvent.Set();
      Think();
    } else {
      LogLine("-------------- ELSE  ", ProcessTicks());
    }
  } while (EngineState != Quitting);
  LogLine("-------------- STARTED");
  startedEvent.Set();
}

void LaunchWorker() {
  startEvent.Reset();
  stoppedEvent.Reset();
  startedEvent.Reset();
  worker = std::thread(EngineThread);
}

void EndWorker() {
  StopEngine();
  EngineState = Quitting;
  StartEngine(NoDepthLimit);
  worker.join();
}

void StartEngine(int depth) {
  LogLine("-M: entered StartEngine");
  uint32_t limit = static_cast<uint8_t>(depth);
  SearchControl.maxDepth = limit < DeepestIteration ? limit : DeepestIteration;
  stopRequested = false;
  thinkingSilenced = false;
  Control.searchStartTicks = ProcessTicks();
  HandOverPosition();
  startEvent.Set();
  startedEvent.Wait();
  LogLine("-M: exited StartEngine");
}

void StopEngine() {
  LogLine("-M: entered StopEngine");
  Control.searchStartTicks = 0;
  stopRequested = true;
  stoppedEvent.Wait();
  // Only now: a pondering search that is being stopped must not take itself for the engine's own search
  // and print thinking lines.
  EngineState = Idle;
  LogLine("-M: exited StopEngine");
}

void StopEngineConditional(const ReplyAllowance& allowance, uint32_t budget) {
  LogLine("-M: entered StopEngineConditional");
  EngineState = Idle;
  if (SearchControl.aspirationState < 0 && budget > 6000) {
    LogLine("-M: FL - Extra time");
    uint64_t extra = std::min<uint64_t>(uint64_t{budget} * 2, allowance.RemainingMs());
    stoppedEvent.WaitFor(static_cast<uint32_t>(extra));
  }
  stopRequested = true;
  Control.searchStartTicks = 0;
  LogLine("-----WAIT INF C:");
  stoppedEvent.Wait();
  LogLine("-M: exited StopEngineConditional");
}

bool WaitForEngineIdle(uint32_t milliseconds) { return stoppedEvent.WaitFor(milliseconds); }

}  // namespace zelkor
