// The UCI front end's pieces shared by its files: the searches a "go" starts and how each one ends in
// exactly one "bestmove", and the settings the options change.
#pragma once

#include <cstdint>

#include "position/Types.h"

namespace zelkor {

// ---- Settings (main thread). ----
extern bool uciOwnBook;  // answer "go" with the book's move when it has one
extern bool uciPonder;   // name the expected reply in "bestmove ... ponder ..."

// What one "go" asks for; -1: not given.
struct GoLimits {
  int64_t clockMs[2] = {-1, -1};  // wtime/btime, indexed by colour (black first)
  int64_t incrementMs[2] = {0, 0};
  int64_t movesToGo = -1;
  int64_t moveTimeMs = -1;
  int64_t depth = -1;
  int64_t nodes = -1;
  int64_t mateMoves = -1;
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
