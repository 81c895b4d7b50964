// The UCI front end's pieces shared by its files: the searches a "go" starts and how each one ends in
// exactly one "bestmove", and the settings the options change.
#pragma once

#include <cstdint>

#include "position/Types.h"

namespace zelkor {

// ---- Settings (main thread). ----
extern bool uciOwnBook;  // answer "go" with the book's move when it has one
extern bool uciPonder;   // name the expected reply in "bestmove ... ponder ..."

// A limit that "go" did not name. A named limit whose value is missing or unreadable counts as 0.
inline constexpr int64_t NotGiven = INT64_MIN;
constexpr bool IsGiven(int64_t value) { return value != NotGiven; }

// What one "go" asks for. Zero and negative values are limits too: an empty clock, no time, no nodes, a
// depth or mate distance of nothing; each gives the quickest answer the engine has.
struct GoLimits {
  int64_t clockMs[2] = {NotGiven, NotGiven};  // wtime/btime, indexed by colour (black first)
  int64_t incrementMs[2] = {NotGiven, NotGiven};
  int64_t movesToGo = NotGiven;
  int64_t moveTimeMs = NotGiven;
  int64_t depth = NotGiven;
  int64_t nodes = NotGiven;
  int64_t mateMoves = NotGiven;
  bool infinite = false;
  bool ponder = false;
};

// Starts the reply thread that ends every search with its "bestmove", and installs the UCI thinking line.
void StartUciReplies();
// Ends the running search (if any) with its "bestmove", then the reply thread.
void EndUciReplies();

// Starts a search of the game position under the limits; its "bestmove" follows when the limits say so.
// The position must be usable; the previous search must have been ended.
void StartGo(const GoLimits& limits);
// "stop": the running search ends now and sends its "bestmove"; returns once it has been sent.
void FinishGo();
// "ponderhit": the pondering search becomes the search for the engine's move, under its time budget.
void PonderHit();

// Sends "info string " and the text.
void SendInfoString(const char* text);

}  // namespace zelkor
