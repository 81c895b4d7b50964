// libFuzzer target for the move-text readers. The first input byte picks a position, the rest is the word,
// copied into a buffer of exactly its size so that any read past the end is caught by the address checks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "notation/Notation.h"
#include "position/Setup.h"
#include "position/Tables.h"

namespace {

using namespace zelkor;
using fuzz::Check;

// Castling both ways, en passant, promotions with and without capture, pins, several pieces of a kind.
constexpr const char* Positions[] = {
    StartPositionText,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq d6",
    "8/8/8/4k3/2pPp3/8/8/K3R3 b - d3",
    "1r2k3/P1P5/8/8/8/8/5p1p/2K3R1 w - -",
    "1r2k3/P1P5/8/8/8/8/5p1p/2K3R1 b - -",
    "3Q4/1Q4Q1/4Q3/2Q4R/Q4Q2/3Q4/1Q4Rp/1K1BBNNk w - -",
    "2k5/8/8/r3R2K/8/8/8/R7 w - -",
    "r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq -",
};
constexpr size_t PositionCount = sizeof Positions / sizeof Positions[0];

// A coordinate move read back from its own text must come out the same.
void CheckTextRoundTrip(Move move, Move (*reader)(const char*)) {
  if (move == 0) return;
  char text[MoveTextSize];
  MoveToText(text, move);
  Check(reader(text) == move, "coordinate text does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (InitTables(), true);
  (void)ready;
  if (size == 0) return 0;
  if (!SetupBoard(Positions[data[0] % PositionCount])) std::abort();

  const size_t length = size - 1;
  const std::unique_ptr<char[]> word(new char[length + 1]);
  std::memcpy(word.get(), data + 1, length);
  word[length] = '\0';

  char before[100];
  PositionToFen(before);
  const HashKey key = PositionKey;
  const HistoryEntry* const top = HistoryTop;

  const Move san = ParseSan(word.get());
  char after[100];
  PositionToFen(after);
  const bool unchanged = std::strcmp(before, after) == 0 && key == PositionKey && top == HistoryTop;
  Check(unchanged, "SAN reader changed the position");
  if (san != 0) {
    char text[MoveTextSize];
    MoveToText(text, san);
  }

  CheckTextRoundTrip(ParseBoardMove(word.get()), ParseBoardMove);
  CheckTextRoundTrip(ParseGameMove(word.get()), ParseGameMove);
  return 0;
}
