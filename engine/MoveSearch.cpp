// The search for a move that both front ends run: started under a request, seen through to its end by
// the budget, the input or the interface, and the reply it expects.
#include "engine/Engine.h"
#include "platform/Log.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

void StartSearch(const SearchRequest& request) {
  SearchSettings.principalLines = Control.principalLines;
  if (SearchSettings.threads != Control.searchThreads) SetSearchThreads(Control.searchThreads);
  SearchSettings.excluded = Control.excluded;
  EngineState = request.mode;
  SearchControl.everyIteration = request.everyIteration;
  SearchControl.nodeLimit = request.nodes;
  StartEngine(request.depth);
}

bool SeeSearchThrough(const SearchRequest& request, uint32_t clockStart, uint32_t spentMs) {
  if (!request.timed) {
    while (!WaitForEngineIdle(UINT32_MAX)) {
    }
    StopEngine();
    return false;
  }
  const ReplyAllowance allowance = AllowanceFrom(clockStart, request.spendableMs);
  const uint32_t wait =
      SearchWaitMs(spentMs < request.budgetMs ? request.budgetMs - spentMs : 0, allowance);
  LogLine("-M: budget ", wait, " ms for this move");
  if (AwaitSearch(wait)) {
    LogLine("-M: move now");
    StopEngine();
    return true;
  }
  if (request.exact) {
    StopEngine();
  } else {
    StopEngineConditional(allowance, request.budgetMs);
  }
  return false;
}

Move ExpectedReply(Move played) {
  Move reply = LineReply(played);
  if (reply == 0) {
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    reply = entry != nullptr ? entry->move() : Move{0};
  }
  // The table entry may belong to another position with the same key bits: its move is checked like the
  // interface's moves before it goes on the board.
  return IsLegalGameMove(reply) ? reply : Move{0};
}

}  // namespace zelkor
