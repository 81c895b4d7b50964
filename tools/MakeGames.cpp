// zelkor-tools makegames <count> <pgn file> [seed]: a reproducible collection of distinct random legal games
// in SAN, for timing the conversions on any machine. The same count and seed give the same file; a
// compressed name (.gz, .bz2, .zst, .xz) writes it compressed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "games/Compressed.h"
#include "games/GameRecord.h"
#include "movegen/Generate.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Setup.h"
#include "setup/NewPosition.h"
#include "tools/Tools.h"

namespace zelkor::tools {

namespace {

constexpr int MinPlies = 16;
constexpr int PlySpread = 80;       // two draws of up to this many plies each: about 95 plies on average
constexpr int ClockEvery = 4;       // every fourth game carries clock comments, as online games do
constexpr size_t LineWidth = 79;
constexpr const char* PieceLetters = " PNBRQK";

// splitmix64: small, fast and the same everywhere.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

int PieceType(int square) { return (Board[square] + 1) / 2; }

void AppendSquare(std::string& text, int square) {
  text += static_cast<char>('a' + FileOf(square));
  text += static_cast<char>('8' - RowOf(square));
}

// SAN without the check mark, from the candidates of the position before the move.
std::string San(Move move, const MoveEntry* list, const MoveEntry* end) {
  MoveKind kind = KindOf(move);
  if (kind >= KindCastleBlackShort) return kind >= KindCastleBlackLong ? "O-O-O" : "O-O";
  int from = FromSquare(move);
  int to = ToSquare(move);
  bool capture = kind == KindCapture || kind == KindEnPassant || (kind >= KindCapPromoQueen && kind <= KindCapPromoBishop);
  std::string text;
  if (PieceType(from) == 1) {
    if (capture) text += static_cast<char>('a' + FileOf(from));
  } else {
    text += PieceLetters[PieceType(from)];
    bool sameFile = false, sameRow = false, other = false;
    for (const MoveEntry* e = list; e != end; ++e) {
      int otherFrom = FromSquare(e->Move);
      if (otherFrom == from || ToSquare(e->Move) != to || Board[otherFrom] != Board[from]) continue;
      if (!IsLegalMove(e->Move)) continue;
      other = true;
      sameFile = sameFile || FileOf(otherFrom) == FileOf(from);
      sameRow = sameRow || RowOf(otherFrom) == RowOf(from);
    }
    if (other && (!sameFile || sameRow)) text += static_cast<char>('a' + FileOf(from));
    if (other && sameFile) text += static_cast<char>('8' - RowOf(from));
  }
  if (capture) text += 'x';
  AppendSquare(text, to);
  if (kind >= KindPromoQueen && kind <= KindCapPromoBishop) {
    text += '=';
    text += "QNRB"[(kind - KindPromoQueen) & 3];
  }
  return text;
}

// Plays one random game on the working position and returns its movetext words and result; the position is
// the start position again afterwards.
std::string PlayGame(Random& random, bool clocks, GameRecord& record) {
  int target = MinPlies + random.Below(PlySpread) + random.Below(PlySpread);
  std::string words;
  std::string last;  // the previous move's SAN, which waits for its check mark
  int ply = 0;
  const char* result = nullptr;
  for (;; ++ply) {
    CheckState check;
    MoveEntry list[MaxMoves];
    MoveEntry* end = GenerateLegalCandidates(list, check);
    bool inCheck = check.Checkers != 0;
    // Random candidates until a legal one: the list shrinks by the illegal ones drawn.
    Move chosen = 0;
    for (MoveEntry* left = end; left != list && chosen == 0;) {
      MoveEntry* pick = list + random.Below(static_cast<int>(left - list));
      if (IsLegalMove(pick->Move)) {
        chosen = pick->Move;
      } else {
        std::swap(*pick, *--left);
      }
    }
    if (!last.empty()) {
      words += last + (inCheck ? (chosen ? "+" : "#") : "") + ' ';
      if (clocks) words += "{ [%clk 0:0" + std::to_string(random.Below(10)) + ":" + std::to_string(10 + random.Below(50)) + "] } ";
    }
    if (chosen == 0) {
      result = !inCheck ? "1/2-1/2" : SideToMove == White ? "0-1" : "1-0";
      break;
    }
    if (ply == target) {
      int draw = random.Below(20);
      result = draw < 9 ? "1-0" : draw < 18 ? "0-1" : "1/2-1/2";
      break;
    }
    if (ply % 2 == 0) words += std::to_string(ply / 2 + 1) + ". ";
    last = San(chosen, list, end);
    SavePositionSnapshot(ReplayUndo[ply]);
    MakeMove(chosen, ReplayUndo[ply]);
    record.moves[ply] = chosen;
  }
  TakeBackReplay(record.moves, ply);
  record.header = static_cast<uint16_t>(ply);
  return words + result;
}

uint64_t HashMoves(const GameRecord& record) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int i = 0; i < record.header; ++i) hash = (hash ^ record.moves[i]) * 0x100000001B3ull;
  return hash ^ record.header;
}

int MakeGames(int argc, char** argv) {
  if (argc != 3 && argc != 4) return UsageError(argv[0]);
  long count = std::strtol(argv[1], nullptr, 10);
  Random random{argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1};
  OutputFile file;
  if (count <= 0 || !file.Open(argv[2])) {
    std::fprintf(stderr, "makegames: cannot write '%s' (or the count is not positive)\n", argv[2]);
    return 1;
  }
  SetupPosition(StartPositionText, false);
  std::unordered_set<uint64_t> seen;
  static GameRecord record;
  std::string game;
  for (long n = 1; n <= count; ++n) {
    std::string movetext;
    do {
      movetext = PlayGame(random, n % ClockEvery == 0, record);
    } while (!seen.insert(HashMoves(record)).second);
    std::string result = movetext.substr(movetext.rfind(' ') + 1);
    game = "[Event \"Zelkor random games\"]\n[Site \"?\"]\n[Date \"2026.01.01\"]\n[Round \"" + std::to_string(n) +
           "\"]\n[White \"Random " + std::to_string(random.Below(1000)) + "\"]\n[Black \"Random " +
           std::to_string(random.Below(1000)) + "\"]\n[Result \"" + result + "\"]\n\n";
    // Lines of at most LineWidth characters, broken between words.
    size_t lineStart = game.size();
    size_t at = 0;
    while (at < movetext.size()) {
      size_t next = movetext.find(' ', at);
      if (next == std::string::npos) next = movetext.size();
      if (game.size() - lineStart + (next - at) + 1 > LineWidth && game.size() > lineStart) {
        game.back() = '\n';
        lineStart = game.size();
      }
      game.append(movetext, at, next - at);
      game += ' ';
      at = next + 1;
    }
    game.back() = '\n';
    game += '\n';
    file.Stream() << game;
  }
  if (!file.Close()) {
    std::fprintf(stderr, "makegames: cannot write '%s' (%s)\n", argv[2], FailureReason(file.Error()).c_str());
    return 1;
  }
  return 0;
}

const Registration makeGames("makegames", "<count> <pgn file> [seed]",
                              "A collection of distinct random legal games in SAN, for timing the conversions.\n"
                              "Writes <count> games of realistic length (every fourth with clock comments) to the\n"
                              "PGN file, compressed when its name ends in .gz, .bz2, .zst or .xz. The same count\n"
                              "and seed (1 when left out) give the same file on every machine.\n",
                              MakeGames);

}  // namespace

}  // namespace zelkor::tools
