#include "book/Book.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "eval/Evaluate.h"
#include "movegen/MoveList.h"
#include "notation/Notation.h"
#include "platform/Log.h"
#include "position/MakeMove.h"
#include "position/Position.h"
#include "position/Setup.h"
#include "position/Tables.h"
#include "search/Search.h"
#include "search/TransTable.h"
#include "setup/NewPosition.h"
#include "support/PositionState.h"
#if ZELKOR_TESTS_START_PROGRAMS
#include "support/EngineProcess.h"
#endif

using namespace zelkor;

namespace {

// Book moves are written by hand here, independent of the notation layer: "e2e4" is a quiet move, a
// capture is marked with "x" between the squares ("e4xd5"), castling is the king's move with its kind.
int SquareOf(const char* text) { return (text[0] - 'a') + 8 * ('8' - text[1]); }

Move Code(const std::string& text) {
  if (text == "e1g1") return CastleWhiteShort;
  if (text == "e1c1") return CastleWhiteLong;
  if (text == "e8g8") return CastleBlackShort;
  if (text == "e8c8") return CastleBlackLong;
  if (text.size() == 5 && text[2] == 'x') {
    return MakeMoveCode(SquareOf(text.c_str()), SquareOf(text.c_str() + 3), KindCapture);
  }
  return MakeMoveCode(SquareOf(text.c_str()), SquareOf(text.c_str() + 2), KindQuiet);
}

std::vector<Move> Line(const std::string& text) {
  std::vector<Move> moves;
  std::istringstream words(text);
  std::string word;
  while (words >> word) moves.push_back(Code(word));
  return moves;
}

std::string Record(const std::vector<Move>& moves) {
  std::string bytes(1, static_cast<char>(moves.size()));
  for (Move m : moves) {
    bytes += static_cast<char>(m & 0xFF);
    bytes += static_cast<char>(m >> 8);
  }
  return bytes;
}

std::string Book(const std::string& header, const std::vector<std::string>& lines) {
  std::string bytes = header;
  for (const std::string& line : lines) bytes += Record(Line(line));
  return bytes;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Everything a replay must leave as it found it: the working position with its key history.
struct PositionState {
  zelkor::testing::PositionState position;

  static PositionState Now() { return {zelkor::testing::PositionState::Take()}; }
  bool operator==(const PositionState&) const = default;
};

class BookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitTables(); }

  // Each test works in a folder of its own, so that its book files and the engine's default book name
  // do not meet the files of other tests.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    const std::string name =
        std::string("book_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(name);
    std::filesystem::current_path(name);
    std::filesystem::remove(BookFileName);
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    start_ = PositionState::Now();
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  // The book move stored for the position after `path` (coordinate words), 0 when there is none.
  // The board is the start position again afterwards.
  static Move BookMoveAfter(const std::string& path) { return BookMoveAfter(Line(path)); }
  static Move BookMoveAfter(const std::vector<Move>& path) {
    SetupBoard(StartPositionText);
    static UndoRecord undoRecords[MaxPly];
    for (std::size_t ply = 0; ply < path.size(); ++ply) {
      SavePositionSnapshot(undoRecords[ply]);
      MakeMove(path[ply], undoRecords[ply]);
    }
    const TableEntry* entry = ProbeTable(SideToMove, PositionKey);
    const Move move = entry != nullptr && IsBookEntry(*entry) ? entry->move() : 0;
    SetupBoard(StartPositionText);
    return move;
  }

  static bool TableHasBookEntries() {
    for (const Colour side : {Black, White}) {
      for (uint32_t index = 0; index < TableBucketCount(); ++index) {
        const TableEntry* bucket = TableBucket(side, index);
        for (int way = 0; way < TableWays; ++way) {
          if (bucket[way].move() != 0) return true;
        }
      }
    }
    return false;
  }

  std::filesystem::path previous_;
  PositionState start_;
};

TEST_F(BookTest, ThreeRepliesToE4TheDrawnLineDecides) {
  const std::vector<std::string> lines = {"e2e4 e7e5", "e2e4 c7c5", "e2e4 e7e6"};
  WriteFile("three.book", Book("3\n", lines));
  std::set<Move> replies;
  for (unsigned seed = 0; seed < 40; ++seed) {
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    ASSERT_TRUE(LoadBook("three.book", seed));
    EXPECT_EQ(PositionState::Now(), start_);
    EXPECT_EQ(BookMoveAfter(""), Code("e2e4"));
    // The line drawn is counted from the end of the file: number 1 is the last record.
    std::srand(seed);
    const int number = 1 + (std::rand() % 32768) % 3;
    const Move reply = BookMoveAfter("e2e4");
    EXPECT_EQ(reply, Line(lines[3 - number])[1]) << "seed " << seed;
    replies.insert(reply);
  }
  EXPECT_EQ(replies.size(), 3u) << "every line is drawn for some seed";
}

TEST_F(BookTest, SharedPositionsTakeTheDrawnLineOthersKeepTheirOwn) {
  const std::string knight = "e2e4 e7e5 g1f3 b8c6";
  const std::string bishop = "e2e4 e7e5 f1c4 g8f6";
  WriteFile("prefix.book", Book("2\n", {knight, bishop}));
  std::set<Move> decided;
  for (unsigned seed = 0; seed < 20; ++seed) {
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    ASSERT_TRUE(LoadBook("prefix.book", seed));
    EXPECT_EQ(BookMoveAfter(""), Code("e2e4"));
    EXPECT_EQ(BookMoveAfter("e2e4"), Code("e7e5"));
    const Move third = BookMoveAfter("e2e4 e7e5");
    decided.insert(third);
    ASSERT_TRUE(third == Code("g1f3") || third == Code("f1c4"));
    // Positions only one line reaches hold that line's move whichever line was drawn.
    EXPECT_EQ(BookMoveAfter("e2e4 e7e5 g1f3"), Code("b8c6"));
    EXPECT_EQ(BookMoveAfter("e2e4 e7e5 f1c4"), Code("g8f6"));
    EXPECT_EQ(BookMoveAfter("e2e4 e7e5 g1f3 b8c6"), 0);
  }
  EXPECT_EQ(decided.size(), 2u);
}

TEST_F(BookTest, IllegalMoveRestoresThePositionAndKeepsEarlierLines) {
  // King two squares, a pawn onto an occupied square, a move into check, a castling with pieces between.
  const std::vector<std::string> badLines = {"e2e4 e7e5 e1e3", "e2e4 e7e5 e4e5",
                                             "f2f3 e7e5 e1f2 d8h4 f2g3 h4xg3", "e2e4 e7e5 e1g1",
                                             "e2e4 e7e5 e4e5 d7d6"};
  for (const std::string& bad : badLines) {
    SCOPED_TRACE(bad);
    // Straight through the replay: false, nothing stored, nothing moved.
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    const std::vector<Move> moves = Line(bad);
    EXPECT_FALSE(ReplayBookLine(moves.data(), static_cast<int>(moves.size())));
    EXPECT_EQ(PositionState::Now(), start_);
    EXPECT_FALSE(TableHasBookEntries());

    // Through the loader: lines replayed before the bad one keep their entries.
    WriteFile("bad.book", Book("3\n", {"d2d4 d7d5", "c2c4 c7c5", bad}));
    bool earlierKept = false;
    for (unsigned seed = 0; seed < 10; ++seed) {
      ASSERT_TRUE(SetupPosition(StartPositionText, false));
      EXPECT_FALSE(LoadBook("bad.book", seed));
      EXPECT_EQ(PositionState::Now(), start_);
      EXPECT_EQ(BookMoveAfter("e2e4"), 0);
      earlierKept = earlierKept || BookMoveAfter("d2d4") == Code("d7d5");
    }
    EXPECT_TRUE(earlierKept);
  }
}

TEST_F(BookTest, LinesWithCapturesAndCastlingReplay) {
  const std::vector<Move> moves = Line("e2e4 d7d5 e4xd5 d8xd5 g1f3 c8g4 f1e2 b8c6 e1g1 e8c8");
  ASSERT_TRUE(ReplayBookLine(moves.data(), static_cast<int>(moves.size())));
  EXPECT_EQ(PositionState::Now(), start_);
  EXPECT_EQ(BookMoveAfter("e2e4 d7d5"), Code("e4xd5"));
  EXPECT_EQ(BookMoveAfter("e2e4 d7d5 e4xd5 d8xd5 g1f3 c8g4 f1e2 b8c6"), CastleWhiteShort);
  EXPECT_EQ(BookMoveAfter("e2e4 d7d5 e4xd5 d8xd5 g1f3 c8g4 f1e2 b8c6 e1g1"), CastleBlackLong);
  // A capture written with the quiet kind is not the generated move.
  const std::vector<Move> wrongKind = Line("e2e4 d7d5 e4d5");
  ASSERT_TRUE(SetupPosition(StartPositionText, false));
  EXPECT_FALSE(ReplayBookLine(wrongKind.data(), 3));
  EXPECT_FALSE(TableHasBookEntries());
}

TEST_F(BookTest, EmptyChosenLineFails) {
  WriteFile("empty.book", std::string("1\n") + '\0');
  EXPECT_FALSE(LoadBook("empty.book", 0));
  EXPECT_FALSE(TableHasBookEntries());
  // An empty record that is not drawn replays as nothing.
  WriteFile("empty2.book", Book("2\n", {"", "e2e4 e7e5"}));
  bool loaded = false;
  for (unsigned seed = 0; seed < 10; ++seed) {
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    loaded = LoadBook("empty2.book", seed) || loaded;
  }
  EXPECT_TRUE(loaded);
}

TEST_F(BookTest, HeaderCountBelowTheRecordsStoresAllThenFails) {
  WriteFile("four.book", Book("3\n", {"e2e4 e7e5", "d2d4 d7d5", "c2c4 c7c5", "g1f3 g8f6"}));
  for (unsigned seed = 0; seed < 6; ++seed) {
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    EXPECT_FALSE(LoadBook("four.book", seed));
    EXPECT_EQ(BookMoveAfter("e2e4"), Code("e7e5"));
    EXPECT_EQ(BookMoveAfter("d2d4"), Code("d7d5"));
    EXPECT_EQ(BookMoveAfter("c2c4"), Code("c7c5"));
    EXPECT_EQ(BookMoveAfter("g1f3"), Code("g8f6"));
  }
  // And a count above the records.
  WriteFile("five.book", Book("5\n", {"e2e4 e7e5", "d2d4 d7d5", "c2c4 c7c5", "g1f3 g8f6"}));
  for (unsigned seed = 0; seed < 6; ++seed) {
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    EXPECT_FALSE(LoadBook("five.book", seed));
  }
}

TEST_F(BookTest, OnlyTheStartPlacementLoads) {
  WriteFile("small.book", Book("2\n", {"e2e4 e7e5", "d2d4 d7d5"}));
  // The start placement with black to move passes the placement test, but no line fits black.
  ASSERT_TRUE(SetupPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq -", false));
  EXPECT_FALSE(LoadBook("small.book", 1));
  EXPECT_FALSE(TableHasBookEntries());
  for (const char* other :
       {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3",
        "r1bqkbnr/pppppppp/2n5/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq -", "4k3/8/8/8/8/8/8/4K3 w - -"}) {
    ASSERT_TRUE(SetupPosition(other, false)) << other;
    const PositionState before = PositionState::Now();
    EXPECT_FALSE(LoadBook("small.book", 1)) << other;
    EXPECT_EQ(PositionState::Now(), before);
    EXPECT_FALSE(TableHasBookEntries()) << other;
  }
}

TEST_F(BookTest, BadHeadersAndMissingFilesFail) {
  const std::string records = Book("", {"e2e4 e7e5"});
  for (const char* header :
       {"0\n", "-1\n", "garbage\n", "\n", "", "1", " x1\n", "99999999999999999999999\n"}) {
    WriteFile("header.book", std::string(header) + records);
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    EXPECT_FALSE(LoadBook("header.book", 0)) << '"' << header << '"';
    EXPECT_EQ(PositionState::Now(), start_);
  }
  // White space before the count and text after it are allowed.
  WriteFile("header.book", "  1 lines of opening theory\r\n" + records);
  EXPECT_TRUE(LoadBook("header.book", 0));
  EXPECT_FALSE(LoadBook("no such file.book", 0));
}

TEST_F(BookTest, CountsBeyondTheBufferAreRejected) {
  // Records long enough to fill the bytes a large count would ask for, made of a real line repeated.
  std::string moves;
  for (int i = 0; i < 255; ++i) moves += Record({Code(i % 4 < 2 ? "g1f3" : "g8f6")}).substr(1);
  for (int count : {65, 100, 200, 255}) {
    WriteFile("long.book", "1\n" + std::string(1, static_cast<char>(count)) + moves.substr(0, 2 * count));
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    EXPECT_FALSE(LoadBook("long.book", 0)) << count;
    EXPECT_EQ(PositionState::Now(), start_);
    // After a good line as well.
    WriteFile("long.book", Book("2\n", {"e2e4 e7e5"}) + std::string(1, static_cast<char>(count)) +
                               moves.substr(0, 2 * count));
    EXPECT_FALSE(LoadBook("long.book", 0)) << count;
    EXPECT_EQ(PositionState::Now(), start_);
  }
  // 64 moves fit: a line of knight moves back and forth.
  std::string full = "1\n" + std::string(1, static_cast<char>(64));
  const Move knights[4] = {Code("g1f3"), Code("g8f6"), Code("f3g1"), Code("f6g8")};
  for (int i = 0; i < 64; ++i) full += Record({knights[i % 4]}).substr(1);
  WriteFile("long.book", full);
  EXPECT_TRUE(LoadBook("long.book", 0));
  EXPECT_EQ(PositionState::Now(), start_);
}

TEST_F(BookTest, EveryTruncationFails) {
  const std::string book = Book("3\n", {"e2e4 e7e5 g1f3", "d2d4 d7d5", "c2c4 e7e5 b1c3 g8f6"});
  WriteFile("whole.book", book);
  ASSERT_TRUE(LoadBook("whole.book", 0));
  for (std::size_t length = 0; length < book.size(); ++length) {
    WriteFile("cut.book", book.substr(0, length));
    for (unsigned seed = 0; seed < 3; ++seed) {
      ASSERT_TRUE(SetupPosition(StartPositionText, false));
      EXPECT_FALSE(LoadBook("cut.book", seed)) << "length " << length;
      EXPECT_EQ(PositionState::Now(), start_);
    }
  }
}

TEST_F(BookTest, RandomAndDamagedFilesNeverMoveThePosition) {
  const std::string valid =
      Book("4\n", {"e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", "e2e4 c7c5 g1f3 d7d6 d2d4 c5xd4 f3xd4",
                   "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4", "g1f3 d7d5 g2g3 g8f6 f1g2 e7e6 e1g1"});
  std::mt19937 random(12345);
  for (int file = 0; file < 400; ++file) {
    std::string bytes;
    if (file % 2 == 0) {
      bytes = std::to_string(1 + file % 7) + "\n";
      for (int i = static_cast<int>(random() % 400); i > 0; --i) bytes += static_cast<char>(random() & 0xFF);
    } else {
      // A real book with one to three bytes changed reaches deep into the replay.
      bytes = valid;
      for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i) {
        bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
      }
    }
    WriteFile("random.book", bytes);
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    LoadBook("random.book", static_cast<unsigned>(file));
    ASSERT_EQ(PositionState::Now(), start_) << "file " << file;
  }
}

TEST_F(BookTest, ReplayNeedsRoomForItsUndoRecordsAndKeys) {
  // Knights out and back: a legal line of any length, one move longer than a book line holds.
  const char* const round[4] = {"g1f3 ", "g8f6 ", "f3g1 ", "f6g8 "};
  std::string shuffle;
  for (int i = 0; i <= MaxBookLine; ++i) shuffle += round[i % 4];
  const std::vector<Move> tooLong = Line(shuffle);
  EXPECT_FALSE(ReplayBookLine(tooLong.data(), MaxBookLine + 1));
  EXPECT_TRUE(ReplayBookLine(tooLong.data(), MaxBookLine));
  EXPECT_EQ(PositionState::Now(), start_);

  const std::vector<Move> moves = Line("g1f3 g8f6");
  HistoryEntry* const top = HistoryTop;
  HistoryStack[HistorySize - 2] = *top;
  HistoryTop = HistoryStack + HistorySize - 2;  // one entry left above: one move fits, two do not
  EXPECT_FALSE(ReplayBookLine(moves.data(), 2));
  EXPECT_TRUE(ReplayBookLine(moves.data(), 1));
  EXPECT_EQ(HistoryTop, HistoryStack + HistorySize - 2);
  HistoryTop = top;
  EXPECT_FALSE(ReplayBookLine(moves.data(), -1));
}

// ---- Setting up a position: caches, book, EPD move. ----

TEST_F(BookTest, SetupClearsThePreviousGame) {
  StoreEntry(White, 0x1234567890ABCDEFull, Code("e2e4"), 5, BoundExact, 17);
  HistoryTable[White][100] = 7;
  HistoryTable[Black][4095] = 9;
  FrameArray[40].Killer1 = Code("d2d4");
  RootFrame()->Killer2 = Code("d2d4");
  PawnHashTable[12345] = 0xFFFFFFFF;
  tableGeneration = 5;
  ASSERT_TRUE(SetupPosition("4k3/8/8/8/8/8/8/4K3 w - -", false));
  EXPECT_EQ(ProbeTable(White, 0x1234567890ABCDEFull), nullptr);
  EXPECT_EQ(HistoryTable[White][100], 0u);
  EXPECT_EQ(HistoryTable[Black][4095], 0u);
  EXPECT_EQ(FrameArray[40].Killer1, 0);
  EXPECT_EQ(RootFrame()->Killer2, 0);
  EXPECT_EQ(PawnHashTable[12345], 0u);
  EXPECT_EQ(tableGeneration, 1);
}

TEST_F(BookTest, SetupReportsABookThatDoesNotLoad) {
  ReopenLog("setup.log");
  // No book file in the folder: reported to the person at the interface. A position other than the start
  // has no book moves, which is no error: only the log says so. Both setups succeed.
  struct Case {
    const char* text;
    const char* told;
  };
  for (const Case c : {Case{StartPositionText, "tellusererror BOOK ERROR!\n"}, Case{"4k3/8/8/8/8/8/8/4K3 w - -", ""}}) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(SetupPosition(c.text, true));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.told) << c.text;
  }
  ReopenLog("Zelkor.log");
  EXPECT_EQ(ReadFile("setup.log"), "-\ttellusererror BOOK ERROR!\n-\tno book moves for this position\n");

  // Not asked for the book: nothing said.
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(SetupPosition(StartPositionText, false));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(BookTest, SetupLoadsTheBookOfTheWorkingFolder) {
  WriteFile(BookFileName, Book("2\n", {"e2e4 e7e5 g1f3", "d2d4 d7d5 c2c4"}));
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(SetupPosition(StartPositionText, true));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const Move first = BookMoveAfter("");
  EXPECT_TRUE(first == Code("e2e4") || first == Code("d2d4"));
  EXPECT_EQ(BookMoveAfter("e2e4"), Code("e7e5"));
  EXPECT_EQ(BookMoveAfter("d2d4 d7d5"), Code("c2c4"));
  EXPECT_EQ(tableGeneration, 1);
  EXPECT_EQ(ProbeTable(White, PositionKey)->generation(), 0u);
  EXPECT_EQ(PositionState::Now(), start_);
}

TEST_F(BookTest, SetupChecksTheEpdMove) {
  struct Case {
    const char* text;
    bool accepted;
    const char* output;
  };
  const std::string start = StartPositionText;
  const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";
  const std::string texts[] = {
      start + " bm e4;",      start + " bm zz9;",   start + " bm e4",    start + " am Nf3; id \"x\";",
      start + " 0 1 bm Nd4;", afterE4 + " bm c5 ;", afterE4 + " am Bb5;"};
  const Case cases[] = {{texts[0].c_str(), true, ""},
                        {texts[1].c_str(), false, "Warning cannot recognize move: zz9\r\n"},
                        {texts[2].c_str(), true, ""},
                        {texts[3].c_str(), true, ""},
                        {texts[4].c_str(), false, "Warning cannot recognize move: Nd4\r\n"},
                        {texts[5].c_str(), true, ""},
                        {texts[6].c_str(), false, "Warning cannot recognize move: Bb5\r\n"}};
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(SetupPosition(c.text, false), c.accepted) << c.text;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.text;
  }
  EXPECT_FALSE(SetupPosition("rnbqkbnr/pppppppp/8/8/8", false));
}

// ---- The book that ships with the engine. ----

const std::string ShippedBook = ZELKOR_TEST_DATA "/../../share/Zelkor.book";
const std::string ShippedLines = ZELKOR_TEST_DATA "/../../share/openings.txt";

std::vector<std::vector<Move>> ReadRecords(const std::string& name, long& header) {
  std::ifstream file(name, std::ios::binary);
  file >> header;
  file.ignore(1 << 20, '\n');
  std::vector<std::vector<Move>> lines;
  char count;
  while (file.get(count)) {
    std::vector<Move> moves(static_cast<unsigned char>(count));
    for (Move& m : moves) {
      unsigned char bytes[2];
      file.read(reinterpret_cast<char*>(bytes), 2);
      m = static_cast<Move>(bytes[0] | bytes[1] << 8);
    }
    if (!file) break;
    lines.push_back(moves);
  }
  return lines;
}

// The shipped book's lines, every move it has for each position on them (lines transpose into each other),
// and the table buckets that more than one of its positions fall into (only one of those keeps its book
// move after a load).
struct ShippedBookIndex {
  using Bucket = std::pair<Colour, uint32_t>;
  using Position = std::pair<Colour, HashKey>;
  std::vector<std::vector<Move>> lines;
  long header = 0;
  std::map<std::vector<Move>, Position> positionAfter;
  std::map<Position, std::set<Move>> moves;
  std::set<Bucket> sharedBuckets;

  ShippedBookIndex() {
    lines = ReadRecords(ShippedBook, header);
    std::map<Bucket, std::set<HashKey>> positions;
    for (const std::vector<Move>& line : lines) {
      for (std::size_t ply = 0; ply < line.size(); ++ply) {
        const std::vector<Move> path(line.begin(), line.begin() + static_cast<long>(ply));
        PlayFromStart(path);
        positionAfter[path] = {SideToMove, PositionKey};
        moves[{SideToMove, PositionKey}].insert(line[ply]);
        positions[BucketHere()].insert(PositionKey);
      }
    }
    SetupBoard(StartPositionText);
    for (const auto& [bucket, keys] : positions) {
      if (keys.size() > 1) sharedBuckets.insert(bucket);
    }
  }
  static Bucket BucketHere() { return {SideToMove, static_cast<uint32_t>(PositionKey & (TableBuckets - 1))}; }
  bool SharesBucket(const std::vector<Move>& path) const {
    PlayFromStart(path);
    const bool shared = sharedBuckets.count(BucketHere()) != 0;
    SetupBoard(StartPositionText);
    return shared;
  }
  // The book's moves for the position after `path`; none when the book does not reach it.
  std::set<Move> MovesAfter(const std::vector<Move>& path) const {
    PlayFromStart(path);
    const auto found = moves.find({SideToMove, PositionKey});
    SetupBoard(StartPositionText);
    return found == moves.end() ? std::set<Move>() : found->second;
  }
  static void PlayFromStart(const std::vector<Move>& path) {
    SetupBoard(StartPositionText);
    static UndoRecord undoRecords[MaxPly];
    for (std::size_t ply = 0; ply < path.size(); ++ply) {
      SavePositionSnapshot(undoRecords[ply]);
      MakeMove(path[ply], undoRecords[ply]);
    }
  }
};

TEST_F(BookTest, ShippedBookLoadsAndEveryLineReplays) {
  const ShippedBookIndex book;
  ASSERT_GE(book.lines.size(), 300u);
  EXPECT_EQ(book.header, static_cast<long>(book.lines.size()));
  EXPECT_LE(book.sharedBuckets.size(), 1u);
  for (std::size_t i = 0; i < book.lines.size(); ++i) {
    EXPECT_GE(book.lines[i].size(), 8u) << "line " << i + 1;
    EXPECT_LE(book.lines[i].size(), 20u) << "line " << i + 1;
    ASSERT_TRUE(ReplayBookLine(book.lines[i].data(), static_cast<int>(book.lines[i].size())))
        << "line " << i + 1;
  }
  ASSERT_TRUE(SetupPosition(StartPositionText, false));
  EXPECT_TRUE(LoadBook(ShippedBook.c_str()));
  EXPECT_EQ(PositionState::Now(), start_);

  // Every position on every line answers with one of the book's moves for it.
  int checked = 0;
  for (const auto& [path, position] : book.positionAfter) {
    if (book.SharesBucket(path)) continue;
    const Move move = BookMoveAfter(path);
    EXPECT_EQ(book.moves.at(position).count(move), 1u) << "after " << path.size() << " plies of a line";
    ++checked;
  }
  EXPECT_GE(checked, 1000);
}

#if ZELKOR_TESTS_START_PROGRAMS
TEST_F(BookTest, ShippedBookIsBuiltFromItsOpeningLines) {
  const std::string command = std::string(ZELKOR_TOOLS_BINARY) + " makebook '" + ShippedLines +
                              "' rebuilt.book > makebook.out 2> makebook.err";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile("makebook.err");
  EXPECT_EQ(ReadFile("makebook.err"), "");
  EXPECT_EQ(ReadFile("rebuilt.book"), ReadFile(ShippedBook))
      << "rebuild it: zelkor-tools makebook share/openings.txt share/Zelkor.book";
}

TEST_F(BookTest, MakebookReportsBadLinesAndKeepsTheRest) {
  WriteFile("lines.txt",
            "# comment\n"
            "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6\n"
            "\n"
            "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6  # coordinates\n"
            "1. e4 e5 2. Ke3\n"
            "1.e4 c5 2.Nf3 d6 3.d4 cxd4 4.Nxd4 Nf6 5.Nc3 a6 *\n"
            "1. f3 e5 2. Kf2 Qh4+ 3. Kg3\n"
            "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6\n"
            "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O\n"
            "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 4. e3 O-O 5. Bd3 d5 6. cxd5 exd5 7. Kf1\n");
  const std::string command =
      std::string(ZELKOR_TOOLS_BINARY) + " makebook lines.txt lines.book > makebook.out 2> makebook.err";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string errors = ReadFile("makebook.err");
  EXPECT_NE(errors.find("line 5: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("line 7: "), std::string::npos) << errors;
  EXPECT_NE(errors.find("line 8: same moves as line 2"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("line 10"), std::string::npos) << errors;
  // 51 moves; the first line lies inside the long Ruy Lopez, and the others share the start position and
  // the positions after 1. e4 and 1. d4 with it: 16 + 5 + 8 + 11 positions.
  EXPECT_EQ(ReadFile("makebook.out"), "5 lines (40 positions) written to lines.book, 3 skipped\n");

  long header = 0;
  const auto lines = ReadRecords("lines.book", header);
  ASSERT_EQ(header, 5);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], Line("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"));
  EXPECT_EQ(lines[1], Line("d2d4 d7d5 c2c4 e7e6 b1c3 g8f6"));
  EXPECT_EQ(lines[2], Line("e2e4 c7c5 g1f3 d7d6 d2d4 c5xd4 f3xd4 g8f6 b1c3 a7a6"));
  EXPECT_EQ(lines[3].size(), 16u);
  EXPECT_EQ(lines[3][8], CastleWhiteShort);
  EXPECT_EQ(lines[3][15], CastleBlackShort);
  EXPECT_EQ(lines[4].size(), 13u);
  for (unsigned seed = 0; seed < 5; ++seed) {
    ASSERT_TRUE(SetupPosition(StartPositionText, false));
    EXPECT_TRUE(LoadBook("lines.book", seed));
  }

  EXPECT_NE(
      std::system((std::string(ZELKOR_TOOLS_BINARY) + " makebook missing.txt x.book 2> /dev/null").c_str()),
      0);
}

// ---- The engine playing from the shipped book. ----

std::string Text(Move move) {
  char text[MoveTextSize];
  MoveToText(text, move);
  return text;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class BookEngineTest : public BookTest {
 protected:
  // Generous: the sanitizer builds are slow and the machine is shared.
  static constexpr int ReplyMs = 10000;

  void StartEngine() {
    StopEngine();
    directory_ = zelkor::testing::MakeTemporaryDirectory("book-engine");
    std::filesystem::copy_file(ShippedBook, directory_ + "/" + BookFileName);
    engine_ = std::make_unique<zelkor::testing::EngineProcess>(ZELKOR_ENGINE_BINARY,
                                                               std::vector<std::string>{}, directory_);
    engine_->Send("xboard\nprotover 2\n");
    ASSERT_TRUE(
        engine_->ReadUntil([](const std::string& line) { return line == "feature done=1"; }, ReplyMs));
    // No pondering: every reply is a decision of its own.
    engine_->Send("easy\n");
  }

  void StopEngine() {
    if (!engine_) return;
    engine_->Send("quit\n");
    EXPECT_TRUE(engine_->WaitForExit(ReplyMs).has_value());
    zelkor::testing::ReleaseProgram(engine_, directory_);
  }

  void TearDown() override {
    StopEngine();
    BookTest::TearDown();
  }

  // The engine's next move as a code for the position after `path`, 0 when none came in time.
  Move NextMove(const std::vector<Move>& path) {
    const auto line =
        engine_->ReadUntil([](const std::string& text) { return StartsWith(text, "move "); }, ReplyMs);
    if (!line) return 0;
    ShippedBookIndex::PlayFromStart(path);
    const Move move = ParseBoardMove(line->c_str() + 5);
    SetupBoard(StartPositionText);
    return move;
  }

  // A book move for the position after `path` that leads to a position whose book move survives the load.
  static Move BookReply(const ShippedBookIndex& book, std::vector<Move> path) {
    for (const Move move : book.MovesAfter(path)) {
      path.push_back(move);
      if (!book.SharesBucket(path)) return move;
      path.pop_back();
    }
    return 0;
  }

  std::string Log() const { return zelkor::testing::ReadWholeFile(directory_ + "/Zelkor.log"); }

  static int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }

  std::string directory_;
  std::unique_ptr<zelkor::testing::EngineProcess> engine_;
};

TEST_F(BookEngineTest, PlaysBothSidesFromTheBookWithoutSearching) {
  const ShippedBookIndex book;
  for (const bool engineWhite : {true, false}) {
    SCOPED_TRACE(engineWhite ? "engine white" : "engine black");
    StartEngine();
    engine_->Send("new\nlevel 40 5 0\ntime 30000\notim 30000\n");
    std::vector<Move> path;
    if (engineWhite) {
      engine_->Send("go\n");
    } else {
      path.push_back(BookReply(book, path));
      engine_->Send(Text(path.back()) + "\n");
    }
    // Four engine moves: every book line is longer, so each position on the way still has book moves.
    for (int reply = 0; reply < 4; ++reply) {
      const Move move = NextMove(path);
      ASSERT_EQ(book.MovesAfter(path).count(move), 1u) << "not a book move: " << Text(move);
      path.push_back(move);
      if (reply == 3) break;
      path.push_back(BookReply(book, path));
      ASSERT_NE(path.back(), 0);
      engine_->Send("time 30000\notim 30000\n" + Text(path.back()) + "\n");
    }
    const std::string log = Log();
    EXPECT_EQ(Count(log, "-M: move(book): "), 4) << log;
    EXPECT_EQ(Count(log, "-M: entered StartEngine"), 0) << log;
    EXPECT_EQ(Count(log, "BOOK ERROR"), 0) << log;
  }
}

TEST_F(BookEngineTest, StartsASecondApartCanDrawDifferentLines) {
  const ShippedBookIndex book;
  std::set<std::vector<Move>> openings;
  for (int start = 0; start < 8 && openings.size() < 2; ++start) {
    if (start > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    StartEngine();
    engine_->Send("new\nlevel 40 5 0\ntime 30000\notim 30000\ngo\n");
    std::vector<Move> path;
    for (int move = 0; move < 3; ++move) {
      path.push_back(NextMove(path));
      path.push_back(BookReply(book, path));
      ASSERT_NE(path.back(), 0) << "the book ended early";
      engine_->Send("time 30000\notim 30000\n" + Text(path.back()) + "\n");
    }
    openings.insert(path);
  }
  EXPECT_EQ(openings.size(), 2u);
}

TEST_F(BookEngineTest, FirstSearchOutOfTheBookGetsTheLargerBudget) {
  const ShippedBookIndex book;
  StartEngine();
  // 20 s for 40 moves: 500 ms a move, three times that for the first search after the book.
  engine_->Send("new\nlevel 40 5 0\ntime 2100\notim 2100\ngo\n");
  std::vector<Move> path = {NextMove({})};
  ASSERT_NE(path[0], 0);
  long long elapsed[2];
  for (long long& ms : elapsed) {
    // An edge pawn's step that no book line plays here.
    Move reply = 0;
    const std::set<Move> bookMoves = book.MovesAfter(path);
    ShippedBookIndex::PlayFromStart(path);
    for (const char* text : {"a7a6", "h7h6", "a6a5", "h6h5"}) {
      const Move candidate = ParseBoardMove(text);
      if (Board[FromSquare(candidate)] == BlackPawn && Board[ToSquare(candidate)] == Empty &&
          bookMoves.count(candidate) == 0) {
        reply = candidate;
        break;
      }
    }
    SetupBoard(StartPositionText);
    ASSERT_NE(reply, 0);
    path.push_back(reply);
    const long long sent = zelkor::testing::NowMs();
    engine_->Send("time 2100\notim 2100\n" + Text(reply) + "\n");
    const Move move = NextMove(path);
    ms = zelkor::testing::NowMs() - sent;
    ASSERT_NE(move, 0);
    path.push_back(move);
  }
  // The budgets as the engine logged them (less the default move overhead of 30 ms), and each one waited out:
  // no reply comes before its budget.
  const std::vector<long long> budgets = zelkor::testing::LoggedBudgets(Log());
  EXPECT_EQ(budgets, (std::vector<long long>{1470, 470}));
  for (size_t i = 0; i < budgets.size() && i < 2; ++i) {
    EXPECT_GE(elapsed[i] + zelkor::testing::ClockGrainMs, budgets[i]) << "search " << i;
  }
  EXPECT_EQ(Count(Log(), "-M: move(book): "), 1);
}
#endif  // ZELKOR_TESTS_START_PROGRAMS

}  // namespace
