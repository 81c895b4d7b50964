// Any bytes as the opening book file: loading it on the start position must neither crash nor overrun a
// buffer, and must leave the start position and the frame pointer as they were, whatever it returns; a book
// that loads gives the start position one of its own moves.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "book/Book.h"
#include "movegen/Generate.h"
#include "notation/Notation.h"
#include "position/Consistency.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "setup/NewPosition.h"

using namespace zelkor;
using fuzz::Check;

namespace {

std::string bookPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SilenceEngineOutput();
  InitTables();
  bookPath = "/tmp/zelkor-book-fuzz-" + std::to_string(getpid()) + ".book";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(bookPath.c_str(), "wb");
  Check(file != nullptr, "cannot write the book file");
  Check(std::fwrite(data, 1, size, file) == size, "cannot write the book file");
  std::fclose(file);

  // Setup without the book, then the load on its own with a fixed line choice, as the setup would do it.
  Check(SetupPosition(StartPositionText, false), "start position refused");
  char before[100];
  PositionToFen(before);
  const HashKey key = PositionKey;
  const HistoryEntry* const top = HistoryTop;

  const bool loaded = LoadBook(bookPath.c_str(), 12345);
  std::remove(bookPath.c_str());

  char after[100];
  PositionToFen(after);
  Check(std::strcmp(before, after) == 0, "the book load changed the position");
  Check(key == PositionKey && top == HistoryTop, "the book load changed the keys or the history");
  Check(CheckPositionConsistency().empty(), "the book load left an inconsistent position");
  if (loaded) {
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    Check(entry != nullptr && IsBookEntry(*entry), "a loaded book has no entry for the start position");
    MoveEntry moves[MaxMoves];
    const MoveEntry* end = GenerateAllMoves[SideToMove](moves);
    bool generated = false;
    for (const MoveEntry* move = moves; move != end; ++move) generated = generated || move->Move == entry->move();
    Check(generated, "the book move of the start position is not one of its moves");
  }
  return 0;
}
