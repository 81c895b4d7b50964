// Iterative deepening, the root, interior and quiescence searches, the principal variation, and the words
// the engine's two threads share about a search.
#pragma once

#include <atomic>
#include <cstdio>

#include "movegen/MoveList.h"
#include "position/Position.h"

namespace zelkor {

// The engine's mode; written by the main thread, read by the worker.
enum : uint32_t { Idle = 0, Thinking = 1, Pondering = 2, Waiting = 3, Quitting = 4 };
extern std::atomic<uint32_t> EngineState;

// Set by the main thread to end the running search; honoured from iteration depth 3 on.
extern std::atomic<bool> stopRequested;

// The frame array: the pondering frame, then the root frame and one frame for every further ply.
extern PlyFrame FrameArray[1 + MaxPly];
inline PlyFrame* const PonderFrame = &FrameArray[0];
inline PlyFrame* const RootFrame = &FrameArray[1];

struct SearchControlRecord {
  int32_t checkCount[2];
  uint32_t nodeCount;
  PlyFrame* currentFrame = RootFrame;
  std::atomic<int32_t> aspirationState;
  std::atomic<uint32_t> maxDepth;
  uint32_t iterationDepth;
  char pvText[6 * 130 + 32];
  std::FILE* thinkingOutput = stdout;  // where thinking lines go; tools point it elsewhere
};
extern SearchControlRecord SearchControl;

// Searches the position on the board (currentFrame at the root frame); leaves the chosen move and score in
// the first entry of the root move list and returns the move, or a result code when none is to be played.
Move Think();

int RootSearch(int alpha, int beta);
int Search(int depth, int ply, int alpha, int beta, bool nullAllowed);
int Quiescence(int depth, int ply, int alpha, int beta);

// Writes the expected line of at most `depth` moves, read from the table, into `buffer`.
void ReadPrincipalVariation(char* buffer, int depth);

// The root result: the first entry of the root move list.
inline MoveEntry& RootResult() { return MoveStack[0]; }

// Clears the killer moves of every frame.
void ClearKillers();

}  // namespace zelkor
