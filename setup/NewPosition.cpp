#include "setup/NewPosition.h"

#include <cstdio>

#include "book/Book.h"
#include "eval/Evaluate.h"
#include "movegen/MoveList.h"
#include "notation/Notation.h"
#include "platform/Log.h"
#include "position/Setup.h"
#include "search/Search.h"
#include "search/TransTable.h"

namespace zelkor {

bool SetupPosition(const char* text, bool useBook) {
  EpdOperation operation;
  if (!SetupBoard(text, &operation)) return false;

  // Nothing the previous game learned may steer the new one.
  ClearTranspositionTable();
  ClearHistory();
  ClearKillers();
  ClearPawnHashTable();

  // Only a book that fails to load is an error worth a dialog; a position it has no lines for is not.
  if (useBook && !IsBookStart()) {
    LogLine("-\tno book moves for this position");
  } else if (useBook && !LoadBook(BookPath().c_str())) {
    std::fputs("tellusererror BOOK ERROR!\n", stdout);
    std::fflush(stdout);
    LogLine("-\ttellusererror BOOK ERROR!");
  }
  tableGeneration = 1;

  if (operation.kind != 0 && ParseSan(operation.moveText) == 0) {
    std::printf("Warning cannot recognize move: %s\r\n", operation.moveText);
    std::fflush(stdout);
    return false;
  }
  return true;
}

}  // namespace zelkor
