// A slow, plain move generator for tests of the position core: it loops over the board and keeps the moves
// after which the mover's king is safe. It stands apart from the engine's generators so that the two can
// check each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "position/Types.h"

namespace zelkor::testing {

// Every legal move of the side to move, in no particular order.
std::vector<Move> SimpleLegalMoves();

// Leaf count of the legal move tree to `depth` plies, made and unmade through the position core.
uint64_t SimplePerft(int depth);

// Coordinate text of a move ("e2e4", "e7e8n"); enough for messages.
std::string MoveText(Move move);

// Finds a legal move by its coordinate text; 0 if there is none.
Move FindMove(const std::string& text);

}  // namespace zelkor::testing
