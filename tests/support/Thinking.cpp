#include "support/Thinking.h"

#include <algorithm>

#include "support/EngineProcess.h"
#include "support/Referee.h"

namespace zelkor::testing {

namespace {

bool IsNumber(const std::string& word) {
  return !word.empty() && word.find_first_not_of("-0123456789") == std::string::npos;
}

}  // namespace

std::optional<Thinking> XboardThinking(const std::string& line) {
  std::vector<std::string> words = Words(line);
  if (words.size() < 4 || !std::all_of(words.begin(), words.begin() + 4, IsNumber)) return std::nullopt;
  Thinking thinking;
  thinking.depth = std::stoi(words[0]);
  thinking.score = std::stoll(words[1]);
  thinking.nodes = std::stoll(words[3]);
  thinking.moves.assign(words.begin() + 4, words.end());
  thinking.text = line;
  return thinking;
}

std::optional<Thinking> UciThinking(const std::string& line) {
  std::vector<std::string> words = Words(line);
  if (words.size() < 3 || words[0] != "info" || words[1] != "depth") return std::nullopt;
  Thinking thinking;
  thinking.text = line;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (words[i] == "depth") thinking.depth = std::stoi(words[i + 1]);
    if (words[i] == "nodes") thinking.nodes = std::stoll(words[i + 1]);
    if (words[i] == "multipv") thinking.line = std::stoi(words[i + 1]);
    if (words[i] == "score" && i + 2 < words.size()) {
      const long long value = std::stoll(words[i + 2]);
      thinking.score = words[i + 1] == "cp" ? value : value >= 0 ? 100000 + value : -100000 + value;
      if (words[i + 1] == "mate" && words[i + 2] == "-0") thinking.score = -100000;
    }
    if (words[i] == "pv") {
      thinking.moves.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
      break;
    }
  }
  return thinking;
}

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
