/*
 * Parses thinking lines of the xboard and UCI protocols into Thinking records, and checks a line
 * of moves against a fresh Referee. A line that does not look like thinking gives nothing, while a
 * thinking line with a malformed number throws, so a test fails with the whole line in its
 * message.
 */
#include "support/Thinking.h"

#include <algorithm>
#include <stdexcept>

#include "support/EngineProcess.h"
#include "support/Referee.h"

namespace zelkor::testing {

namespace {

// Accepts any mix of digits and minus signs, such as "1-2"; NumberIn rejects those.
bool IsNumber(const std::string& word) {
  return !word.empty() && word.find_first_not_of("-0123456789") == std::string::npos;
}

// The number a word of a thinking line holds; a word that is none is a fault of the line, named in full.
long long NumberIn(const std::string& word, const std::string& line) {
  // A minus is allowed only as the first character, and never alone.
  if (!IsNumber(word) || word.find('-', 1) != std::string::npos || word == "-") {
    throw std::runtime_error("not a number: \"" + word + "\" in the thinking line: " + line);
  }
  return std::stoll(word);
}

}  // namespace

std::optional<Thinking> XboardThinking(const std::string& line) {
  std::vector<std::string> words = Words(line);
  // Xboard thinking starts with four numbers, depth, score, time and nodes; the third, the time,
  // is not kept.
  if (words.size() < 4 || !std::all_of(words.begin(), words.begin() + 4, IsNumber)) return std::nullopt;
  Thinking thinking;
  thinking.depth = static_cast<int>(NumberIn(words[0], line));
  thinking.score = NumberIn(words[1], line);
  thinking.nodes = NumberIn(words[3], line);
  thinking.moves.assign(words.begin() + 4, words.end());
  thinking.text = line;
  return thinking;
}

std::optional<Thinking> UciThinking(const std::string& line) {
  std::vector<std::string> words = Words(line);
  if (words.size() < 3 || words[0] != "info" || words[1] != "depth") return std::nullopt;
  Thinking thinking;
  thinking.text = line;
  // Stops one word short of the end so every key has a word after it; a key in last place is
  // ignored.
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i] == "depth") thinking.depth = static_cast<int>(NumberIn(words[i + 1], line));
    if (words[i] == "nodes") thinking.nodes = NumberIn(words[i + 1], line);
    if (words[i] == "multipv") thinking.line = static_cast<int>(NumberIn(words[i + 1], line));
    if (words[i] == "score" && i + 2 < words.size()) {
      const long long value = NumberIn(words[i + 2], line);
      // Mate scores become 100000 plus the distance with its sign: "mate 3" gives 100003 and "mate
      // -3" gives -100003.
      thinking.score = words[i + 1] == "cp" ? value : value >= 0 ? 100000 + value : -100000 + value;
      // stoll reads "-0" as 0, which would count as a win, so the sign in the text sets it to a
      // loss.
      if (words[i + 1] == "mate" && words[i + 2] == "-0") thinking.score = -100000;
    }
    if (words[i] == "pv") {
      thinking.moves.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      break;
    }
  }
  return thinking;
}

// Gives an empty string when everything is legal, otherwise the first problem: the refused setup,
// a refused game move, or the move of the line, counted from 1.
std::string IllegalIn(const std::string& fen, const std::vector<std::string>& played,
                      const std::vector<std::string>& moves) {
  Referee referee(fen.c_str());
  if (!referee.Ready()) return "position refused: " + fen;
  for (const std::string& move : played) {
    if (!referee.Play(move)) return "game move " + move + " refused";
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!referee.Play(moves[i])) return "move " + std::to_string(i + 1) + " (" + moves[i] + ") is not legal";
  }
  return "";
}

}  // namespace zelkor::testing
