/*
 * Keeps the one engine control record shared by the front ends and the replies, resets it to its
 * start-up values, and attaches a front end, whose thinking writer the search's control also
 * receives.
 */
#include "engine/Engine.h"
#include "search/Search.h"

namespace zelkor {

EngineControlRecord Control;

void ResetEngineControl() {
  Control.movesPerPeriod = DefaultMovesPerPeriod;
  Control.incrementMs = 0;
  Control.moveBudgetMs = 0;
  Control.fixedMoveMs = 0;
  Control.depthLimit = 0;
  Control.engineClockMs = NoClock;
  Control.moveOverheadMs = DefaultMoveOverheadMs;
  Control.searchStartTicks = 0;
  Control.ponderEnabled = true;
  Control.ponderMove = 0;
  Control.bookMovePlayed = false;
  Control.positionReady = false;
  Control.principalLines = 1;
  Control.searchThreads = 1;
  Control.excluded.count = 0;
  Control.frontEnd = FrontEnd{};
}

void AttachFrontEnd(const FrontEnd& frontEnd) {
  Control.frontEnd = frontEnd;
  // The search writes thinking lines through its own copy of the writer, so the copy is set here
  // together with the record.
  SearchControl.thinkingWriter = frontEnd.writeThinking;
}

void DetachFrontEnd() { AttachFrontEnd(FrontEnd{}); }

}  // namespace zelkor
