// Replays a game on the working position of the test program to judge a real engine's moves.
#pragma once

#include <string>
#include <vector>

#include "position/Position.h"

namespace zelkor::testing {

class Referee {
 public:
  // False from Ready() when the setup text was refused.
  explicit Referee(const char* setupText);
  bool Ready() const { return ready_; }

  // The legal moves of the side to move, in coordinate notation.
  std::vector<std::string> LegalMoves();
  // Plays the move if it is legal; false (and nothing changes) otherwise.
  bool Play(const std::string& moveText);

 private:
  bool ready_;
  int ply_ = 0;
  std::vector<UndoRecord> undoRecords_;
};

}  // namespace zelkor::testing
