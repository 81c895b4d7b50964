#include "book/Book.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "movegen/Generate.h"
#include "platform/Installation.h"
#include "position/MakeMove.h"
#include "position/Position.h"
#include "position/Tables.h"
#include "search/TransTable.h"

namespace zelkor {

namespace {

// Key of the start position as setup computes it: pieces on their squares only.
HashKey StartPositionKey() {
  constexpr const char* placement = "rnbqkbnrpppppppp................................PPPPPPPPRNBQKBNR";
  HashKey key = 0;
  for (int s = 0; s < 64; ++s) {
    const char* letter = std::strchr(PieceLetters + 1, placement[s]);
    if (letter != nullptr) key ^= ZobristTable[letter - PieceLetters][s];
  }
  return key;
}

// One line record: a count byte and that many 16-bit little-endian moves.
struct BookLine {
  Move moves[MaxBookLine] = {};
  int count = 0;
};

enum class ReadResult { Read, EndOfFile, Broken };

// Reads the next record. A clean end of the file before a count byte is EndOfFile; a count above the
// buffer or a record cut short is Broken, so a damaged file never passes as a complete one.
ReadResult ReadLine(std::ifstream& file, BookLine& line) {
  char countByte;
  if (!file.get(countByte)) return ReadResult::EndOfFile;
  const int count = static_cast<unsigned char>(countByte);
  if (count > MaxBookLine) return ReadResult::Broken;
  unsigned char bytes[2 * MaxBookLine];
  if (!file.read(reinterpret_cast<char*>(bytes), 2 * count)) return ReadResult::Broken;
  for (int i = 0; i < count; ++i) {
    line.moves[i] = static_cast<Move>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  line.count = count;
  return ReadResult::Read;
}

// Unmakes the first `made` moves of a line, last first, storing nothing.
void TakeBack(const Move* moves, UndoRecord* undo, int made) {
  while (made-- > 0) UnmakeMove(moves[made], undo[made]);
}

}  // namespace

std::string BookPath() {
  std::error_code error;
  if (std::filesystem::exists(BookFileName, error)) return BookFileName;
  const std::filesystem::path folder = InstalledDataFolder();
  if (!folder.empty() && std::filesystem::exists(folder / BookFileName, error)) {
    return (folder / BookFileName).string();
  }
  return BookFileName;
}

bool ReplayBookLine(const Move* moves, int count) {
  // A line must fit in the undo records and in the key history.
  UndoRecord undo[MaxBookLine];
  if (count < 0 || count > MaxBookLine || count >= HistoryStack + HistorySize - HistoryTop) return false;
  for (int i = 0; i < count; ++i) {
    SavePositionSnapshot(undo[i]);
    // A move that leaves the mover's king attacked would let a later move capture a king.
    if (!IsGenerated(moves[i]) || !MakeMoveIfLegal(moves[i], undo[i])) {
      TakeBack(moves, undo, i);
      return false;
    }
  }
  for (int i = count - 1; i >= 0; --i) {
    UnmakeMove(moves[i], undo[i]);
    StoreBookMove(SideToMove, PositionKey, moves[i]);
  }
  return true;
}

// The key leaves out the side to move and the castling rights: the start position with Black to move, or
// without its rights, would otherwise take lines it cannot play and fail like a damaged book.
bool IsBookStart() {
  return PositionKey == StartPositionKey() && SideToMove == White && CastlingRights == AllCastlingRights &&
         EnPassantSquare == 0;
}

bool LoadBook(const char* fileName) { return LoadBook(fileName, static_cast<unsigned>(std::time(nullptr))); }

bool LoadBook(const char* fileName, unsigned seed) {
  if (!IsBookStart()) return false;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return false;

  long long lineCount = 0;
  if (!(file >> lineCount) || lineCount < 1) return false;
  file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');

  std::srand(seed);
  const long long chosenNumber = 1 + (std::rand() % 32768) % lineCount;

  // Lines are numbered downwards in file order; the chosen one is replayed last so that its moves win
  // wherever lines share a position.
  BookLine chosen;
  BookLine line;
  long long number = lineCount;
  for (;;) {
    BookLine& target = number == chosenNumber ? chosen : line;
    const ReadResult result = ReadLine(file, target);
    if (result == ReadResult::EndOfFile) break;
    if (result == ReadResult::Broken) return false;
    if (&target == &line && !ReplayBookLine(line.moves, line.count)) return false;
    --number;
  }
  if (chosen.count == 0) return false;
  if (!ReplayBookLine(chosen.moves, chosen.count)) return false;
  return number == 0;
}

}  // namespace zelkor
