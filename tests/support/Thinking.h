// The thinking lines a real engine program writes, in both protocols, read into one form, and a check of
// their moves on the test program's own board.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelkor::testing {

// One thinking line of either protocol.
struct Thinking {
  int depth = 0;
  long long score = 0;  // xboard's scale: centipawns, mate in N as 100000 + N, mated in N as -100000 - N
  long long nodes = 0;
  int line = 1;  // UCI's "multipv": the line's rank, 1 the best
  std::vector<std::string> moves;
  std::string text;
};

// "ply score time nodes pv"; nothing when the line is not one.
std::optional<Thinking> XboardThinking(const std::string& line);

// "info depth D [multipv K] score cp X|mate N nodes N ... pv ..."; the score in xboard's scale.
std::optional<Thinking> UciThinking(const std::string& line);

inline bool IsMate(long long score) { return score >= 100000 || score <= -100000; }

// Empty when the moves are legal one after the other from `fen` after `played`; otherwise what is wrong.
std::string IllegalIn(const std::string& fen, const std::vector<std::string>& played,
                      const std::vector<std::string>& moves);

}  // namespace zelkor::testing
