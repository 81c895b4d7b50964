// makebook: turns opening lines written as text into the engine's book file.
//
// Input: one line of moves from the start position per text line, in SAN or coordinate notation; move
// numbers ("1.", "12...") and a trailing result are ignored, "#" starts a comment, blank lines are skipped.
// Every move is checked against the generated moves and the king test; a line that fails, that is longer
// than a book line can be, or that repeats an earlier line is reported with its line number and left out.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "book/Book.h"
#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "position/MakeMove.h"
#include "position/Setup.h"
#include "search/TransTable.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

using Position = std::pair<Colour, HashKey>;

bool IsMoveNumberOrResult(const std::string& word) {
  if (word == "*" || word == "1-0" || word == "0-1" || word == "1/2-1/2") return true;
  std::size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
  return digits > 0 && digits < word.size() && word.find_first_not_of('.', digits) == std::string::npos;
}

// A move number glued to its move ("1.e4") leaves the move.
std::string StripMoveNumber(const std::string& word) {
  std::size_t digits = 0;
  while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
  if (digits == 0 || digits == word.size() || word[digits] != '.') return word;
  return word.substr(word.find_first_not_of('.', digits));
}

// The generated move that the word names, coordinates first, then SAN; 0 when none.
Move FindMove(const std::string& word) {
  MoveEntry list[MaxMoves];
  const MoveEntry* end = GenerateAllMoves[SideToMove](list);
  for (const MoveEntry* entry = list; entry != end; ++entry) {
    char text[MoveTextSize];
    MoveToText(text, entry->Move);
    if (word == text) return entry->Move;
  }
  const Move move = ParseSan(word.c_str());
  return move != 0 && ListHolds(list, end, move) ? move : Move{0};
}

// Plays the words from the start position; on success fills `moves`, otherwise says why in `error`.
// The positions the line passes through go into `positions` (side to move and key: the book's entries).
bool ReadLineOfMoves(const std::string& text, std::vector<Move>& moves, std::vector<Position>& positions,
                     std::string& error) {
  SetupBoard(StartPositionText);
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (IsMoveNumberOrResult(word)) continue;
    word = StripMoveNumber(word);
    if (moves.size() == MaxBookLine) {
      error = "more than " + std::to_string(MaxBookLine) + " moves";
      return false;
    }
    const Move move = FindMove(word);
    if (move == 0) {
      error = "cannot play \"" + word + "\"";
      return false;
    }
    positions.emplace_back(SideToMove, PositionKey);
    UndoRecord undo;  // the line is never taken back: the next one sets the board up again
    SavePositionSnapshot(undo);
    if (!MakeMoveIfLegal(move, undo)) {
      error = "\"" + word + "\" leaves the king attacked";
      return false;
    }
    moves.push_back(move);
  }
  return true;
}

using Bucket = std::pair<Colour, uint32_t>;

Bucket BucketOf(Colour side, HashKey key) { return {side, static_cast<uint32_t>(key & (TableBuckets - 1))}; }

int MakeBook(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelkor-tools makebook <input> <output>\n");
    return 2;
  }
  std::ifstream input(argv[1]);
  if (!input) {
    std::fprintf(stderr, "makebook: cannot read %s\n", argv[1]);
    return 1;
  }

  std::vector<std::vector<Move>> lines;
  std::map<std::vector<Move>, int> firstSeen;
  std::set<Position> bookPositions;
  // A book entry lives in entry 0 of its table bucket: of two book positions that share a bucket only the
  // one stored later keeps its move. Worth knowing, rarely worth losing a line for.
  std::map<Bucket, std::pair<HashKey, int>> firstInBucket;
  std::set<Bucket> sharedBuckets;
  int skipped = 0;
  std::string text;
  for (int lineNumber = 1; std::getline(input, text); ++lineNumber) {
    text = text.substr(0, text.find('#'));
    std::vector<Move> moves;
    std::vector<Position> positions;
    std::string error;
    if (!ReadLineOfMoves(text, moves, positions, error)) {
      std::fprintf(stderr, "line %d: %s, line skipped\n", lineNumber, error.c_str());
      ++skipped;
      continue;
    }
    if (moves.empty()) continue;
    const auto seen = firstSeen.find(moves);
    if (seen != firstSeen.end()) {
      std::fprintf(stderr, "line %d: same moves as line %d, line skipped\n", lineNumber, seen->second);
      ++skipped;
      continue;
    }
    for (std::size_t ply = 0; ply < positions.size(); ++ply) {
      const auto [side, key] = positions[ply];
      const Bucket bucket = BucketOf(side, key);
      const auto [first, isFirst] = firstInBucket.try_emplace(bucket, key, lineNumber);
      if (!isFirst && first->second.first != key && sharedBuckets.insert(bucket).second) {
        std::printf(
            "note: line %d: the position after %zu plies shares its table bucket with one of line %d\n",
            lineNumber, ply, first->second.second);
      }
    }
    bookPositions.insert(positions.begin(), positions.end());
    firstSeen.emplace(moves, lineNumber);
    lines.push_back(std::move(moves));
  }
  if (lines.empty()) {
    std::fprintf(stderr, "makebook: no usable line in %s\n", argv[1]);
    return 1;
  }

  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output << lines.size() << '\n';
  for (const std::vector<Move>& moves : lines) {
    output.put(static_cast<char>(moves.size()));
    for (const Move move : moves) {
      output.put(static_cast<char>(move & 0xFF));
      output.put(static_cast<char>(move >> 8));
    }
  }
  output.close();
  if (!output) {
    std::fprintf(stderr, "makebook: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu lines (%zu positions) written to %s, %d skipped\n", lines.size(), bookPositions.size(),
              argv[2], skipped);
  return 0;
}

const Registration registration("makebook", "<input> <output>",
                                "Opening lines written as text into a book file.\n"
                                "One line of moves from the start position per text line, in SAN or coordinates;\n"
                                "move numbers and a result are ignored, \"#\" starts a comment. Lines that cannot\n"
                                "be played or repeat an earlier one are reported and left out.\n",
                                MakeBook);

}  // namespace

}  // namespace zelkor::tools
