/*
 * Tests the game-record file format and the converters between PGN text, record files and position
 * lines. A record is a little-endian 16-bit header, whose top two bits hold the result code and
 * whose low fourteen bits hold the ply count, followed by one little-endian 16-bit move per ply. A
 * move keeps its target square in the low six bits and its from square in the next six. The
 * GameFiles fixture resets the engine to the start position before each test, and Conversion adds
 * a private working folder so the converters read and write real files. Printed captures what a
 * converter writes to standard output so its messages can be compared exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "games/Convert.h"
#include "games/GameRecord.h"
#include "games/Pgn.h"
#include "movegen/Generate.h"
#include "position/MakeMove.h"
#include "notation/Notation.h"
#include "support/GameFiles.h"

using namespace zelkor;
using zelkor::testing::ReadFile;
using zelkor::testing::WriteFile;

namespace {

// Squares count from a8 = 0, so e2 is 52 and e4 is 36, giving 52 << 6 | 36 = 0x0D24 with the top
// four bits zero; E7E5 is 12 << 6 | 28 = 0x031C.
constexpr Move E2E4 = 0x0D24;
constexpr Move E7E5 = 0x031C;

// The result letter and text are filled from the header's result code, so the record matches what
// ReadGameRecord produces; moves past the list stay zero because the record is value-initialised,
// and the list must fit in record.moves.
GameRecord Record(uint16_t header, std::vector<Move> moves) {
  GameRecord record{};
  record.header = header;
  std::copy(moves.begin(), moves.end(), record.moves);
  SetResult(record, ResultCodeOf(header));
  return record;
}

// Each int becomes one byte, so values above 127 such as 0x80 become negative chars with the same
// bit pattern, which is what the binary reader and writer see.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

// Position lines and PGN lines each end in a line feed, so the count of '\n' is the number of
// lines written.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Runs a conversion and returns what it printed.
template <typename Command>
std::string Printed(Command command) {
  ::testing::internal::CaptureStdout();
  command();
  return ::testing::internal::GetCapturedStdout();
}

// The converters and the replay work on the engine's global position, so every test starts from
// the start position.
class GameFiles : public ::testing::Test {
 protected:
  void SetUp() override { zelkor::testing::SetUpStartPosition(); }
};

// The knight shuffle Nf3 Nf6 Ng1 Ng8 ... of `plies` plies.
std::vector<Move> Shuffle(int plies) {
  // The four moves bring both knights home every four plies, so any prefix is legal from the start
  // position and positions repeat; with a8 = 0, squares 62, 45, 6 and 21 are g1, f3, g8 and f6.
  const Move cycle[4] = {MakeMoveCode(62, 45, KindQuiet), MakeMoveCode(6, 21, KindQuiet),
                         MakeMoveCode(45, 62, KindQuiet), MakeMoveCode(21, 6, KindQuiet)};
  std::vector<Move> moves;
  for (int i = 0; i < plies; ++i) moves.push_back(cycle[i % 4]);
  return moves;
}

}  // namespace

// Header 0x8002 means result code 2 ("1-0") and 2 plies; the header and each move are written low
// byte first.
TEST_F(GameFiles, RecordBytesOfTheExampleGame) {
  std::ostringstream out;
  WriteGameRecord(Record(0x8002, {E2E4, E7E5}), out);
  EXPECT_EQ(out.str(), Bytes({0x02, 0x80, 0x24, 0x0D, 0x1C, 0x03}));
}

// After the only record, a second read at a clean end of file returns false without marking the
// input as cut off.
TEST_F(GameFiles, ReadsTheExampleGameBack) {
  std::istringstream in(Bytes({0x02, 0x80, 0x24, 0x0D, 0x1C, 0x03}));
  GameRecord record{};
  bool cutOff = true;
  ASSERT_TRUE(ReadGameRecord(record, in, &cutOff));
  EXPECT_FALSE(cutOff);
  EXPECT_EQ(record.header, 0x8002);
  EXPECT_EQ(record.resultLetter, 'W');
  EXPECT_STREQ(record.resultText, "1-0");
  EXPECT_EQ(record.moves[0], E2E4);
  EXPECT_EQ(record.moves[1], E7E5);
  EXPECT_FALSE(ReadGameRecord(record, in, &cutOff));
  EXPECT_FALSE(cutOff);
}

// The result code is the header's top two bits: 1 is a Black win, 2 a White win, 3 a draw; with
// zero plies the two header bytes are the whole record.
TEST_F(GameFiles, ResultCodesGiveLetterAndText) {
  struct Case {
    uint16_t header;
    char letter;
    const char* text;
  };
  for (Case c : {Case{0x4000, 'B', "0-1"}, Case{0x8000, 'W', "1-0"}, Case{0xC000, 'D', "1/2-1/2"}}) {
    std::istringstream in(Bytes({c.header & 0xFF, c.header >> 8}));
    GameRecord record{};
    ASSERT_TRUE(ReadGameRecord(record, in));
    EXPECT_EQ(record.resultLetter, c.letter);
    EXPECT_STREQ(record.resultText, c.text);
  }
}

// Each case gives the error text GameFileError must carry, or empty when the reader just returns
// false, and where the stream stopped. Header 0x0005 has result code 0; 0xBFFF and 0x8400 have
// result code 2 with 16383 and 1024 plies. The raised cases stop at offset 2, right after the
// header; a reader that runs out of bytes leaves the stream failed, so tellg reports -1.
TEST_F(GameFiles, DamagedRecordsRaiseOrReportTheCut) {
  struct Case {
    std::string bytes;
    const char* error;
    bool cutOff;
    std::streamoff readTo;  // how far the reader got
  };
  const Case cases[] = {
      {Bytes({0x05, 0x00, 0x24, 0x0D}), "WRONG RESULT", false, 2},
      {Bytes({0xFF, 0xBF, 0x24, 0x0D}), "WRONG LENGTH", false, 2},  // 16383 plies
      {Bytes({0x00, 0x84}), "WRONG LENGTH", false, 2},              // 1024 plies
      {Bytes({0x02}), "", true, -1},
      {Bytes({0x02, 0x80, 0x24, 0x0D, 0x1C}), "", true, -1},
      {"", "", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::istringstream in(c.bytes);
    GameRecord record{};
    // cutOff starts opposite to the expected value, so the check proves the reader writes the flag
    // in every case.
    bool cutOff = !c.cutOff;
    std::string error;
    try {
      EXPECT_FALSE(ReadGameRecord(record, in, &cutOff));
      EXPECT_EQ(cutOff, c.cutOff);
    } catch (const GameFileError& e) {
      error = e.text;
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(in.tellg(), c.readTo);
  }
}

TEST_F(GameFiles, SameGameComparesHeaderAndMoves) {
  EXPECT_TRUE(SameGame(Record(0x8002, {E2E4, E7E5}), Record(0x8002, {E2E4, E7E5})));
  EXPECT_FALSE(SameGame(Record(0x8002, {E2E4, E7E5}), Record(0x4002, {E2E4, E7E5})));
  EXPECT_FALSE(SameGame(Record(0x8002, {E2E4, E7E5}), Record(0x8001, {E2E4})));
  EXPECT_FALSE(SameGame(Record(0x8002, {E2E4, E7E5}), Record(0x8002, {E7E5, E2E4})));
}

TEST_F(GameFiles, IndexFindsTheGamesOfTheFileAndThoseAdded) {
  // Runs with the full hash width and with a single hash bit, where nearly all games share a hash
  // value and a match must be decided by more than the hash.
  for (int hashBits : {GameIndex::MaxHashBits, 1}) {
    SCOPED_TRACE(hashBits);
    std::stringstream file;
    WriteGameRecord(Record(0x8002, {E2E4, E7E5}), file);
    WriteGameRecord(Record(0x4001, {E2E4}), file);
    GameIndex index(hashBits);
    ASSERT_TRUE(index.Load(file));
    // Load reads to the end of the stream and sets its end-of-file state; clearing it lets the
    // later reads and writes on the same stream work.
    file.clear();
    EXPECT_TRUE(index.Contains(Record(0x8002, {E2E4, E7E5}), file));
    EXPECT_TRUE(index.Contains(Record(0x4001, {E2E4}), file));
    // The same moves with another result, or the same result with fewer plies, count as different
    // games.
    EXPECT_FALSE(index.Contains(Record(0xC002, {E2E4, E7E5}), file));
    EXPECT_FALSE(index.Contains(Record(0x8001, {E2E4}), file));
    // The game is written to the file and then added, keeping the index in step with what the file
    // holds.
    WriteGameRecord(Record(0xC002, {E2E4, E7E5}), file);
    index.Add(Record(0xC002, {E2E4, E7E5}));
    EXPECT_TRUE(index.Contains(Record(0xC002, {E2E4, E7E5}), file));
  }
  // The second record's header 0x4001 promises one move but the bytes end there, so Load reports
  // failure.
  std::stringstream cut(Bytes({0x02, 0x80, 0x24, 0x0D, 0x1C, 0x03, 0x01, 0x40}));
  EXPECT_FALSE(GameIndex().Load(cut));
}

// The index decides exactly as a scan of the whole file does, also when most hashes collide (few hash bits
// kept), over enough games to grow the table several times; and it stays small.
TEST_F(GameFiles, IndexAgreesWithAScanOfTheFile) {
  // Knight tours of different lengths and results; every third game repeats an earlier one.
  std::vector<GameRecord> games;
  for (int i = 0; i < 6000; ++i) {
    // Plies stay in 1..1000: i = 1 gives 8 plies and i = 143 gives 1 + 1001 % 1000 = 2; the result
    // code is 1 for games 0..999, 2 for 1000..1999, 3 for 2000..2999, then starts again at 1.
    int plies = 1 + (i * 7) % 1000;
    unsigned code = 1 + (i / 1000) % 3;
    if (i % 3 == 2) {
      games.push_back(games[static_cast<size_t>(i * 5 % i)]);
    } else {
      games.push_back(Record(static_cast<uint16_t>((code << 14) | static_cast<unsigned>(plies)), Shuffle(plies)));
    }
  }
  // Three widths: the full one, 12 bits, which forces many collisions, and 2 bits, where almost
  // every game collides; the 2-bit run goes only to game 600.
  for (int hashBits : {GameIndex::MaxHashBits, 12, 2}) {
    SCOPED_TRACE(hashBits);
    std::stringstream file;
    for (size_t i = 0; i < 100; ++i) WriteGameRecord(games[i], file);
    GameIndex index(hashBits);
    ASSERT_TRUE(index.Load(file));
    file.clear();
    // kept mirrors what the file holds, so a linear SameGame scan over it is the reference answer
    // for Contains.
    std::vector<GameRecord> kept(games.begin(), games.begin() + 100);
    for (size_t i = 100; i < (hashBits == 2 ? 600 : games.size()); ++i) {
      bool scanned = std::any_of(kept.begin(), kept.end(), [&](const GameRecord& g) { return SameGame(g, games[i]); });
      ASSERT_EQ(index.Contains(games[i], file), scanned) << "game " << i;
      // Only games not yet present are appended, as a converter does, so the file never holds two
      // copies.
      if (!scanned) {
        WriteGameRecord(games[i], file);
        index.Add(games[i]);
        kept.push_back(games[i]);
      }
    }
    // At full hash width the index may use at most 24 bytes for each game held in the file.
    if (hashBits == GameIndex::MaxHashBits) {
      EXPECT_LE(index.BytesUsed(), 24 * kept.size());
    }
  }
}

// Move numbers precede only White's moves, moves appear in coordinate text, and the result text
// closes the move line, as "2. g1f3" in the three-ply case shows.
TEST_F(GameFiles, PgnTextOfTheExampleGame) {
  std::ostringstream out;
  WritePgnGame(Record(0x8002, {E2E4, E7E5}), out);
  EXPECT_EQ(out.str(), "[Result \"1-0\"]\n1. e2e4 e7e5 1-0\n");
  std::ostringstream three;
  WritePgnGame(Record(0x8003, {E2E4, E7E5, MakeMoveCode(62, 45, KindQuiet)}), three);
  EXPECT_EQ(three.str(), "[Result \"1-0\"]\n1. e2e4 e7e5 2. g1f3 1-0\n");
}

// The line for ply 1 describes the position before that ply: ply number, result letter, board,
// side, castling and en-passant fields, the move in coordinate text, and the key as a signed
// 64-bit decimal, all separated by tabs.
TEST_F(GameFiles, PositionLineOfTheExampleGame) {
  GameRecord record = Record(0x8002, {E2E4, E7E5});
  std::ostringstream out;
  WriteDbLine(record, out, 1);
  EXPECT_EQ(out.str(), "1\tW\trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw\tKQkq\t-\te2e4\t" +
                           std::to_string(static_cast<int64_t>(PositionKey)) + "\n");
}

// The key's text is written by hand: every digit count, both signs and both ends of the range must read
// as the standard conversion writes them.
TEST_F(GameFiles, PositionLineKeysReadAsSigned64BitDecimals) {
  // The test writes PositionKey directly, so the start key is saved and put back at the end for
  // the tests that follow.
  const HashKey start = PositionKey;
  // The keys cross the 8- and 16-digit boundaries in both signs, include the int64 maximum and
  // minimum, whose magnitude has no positive int64, and end with the real start key.
  const int64_t keys[] = {0,
                          7,
                          -7,
                          99'999'999,
                          100'000'000,
                          -100'000'000,
                          1'234'567'890'123'456,
                          9'999'999'999'999'999,
                          10'000'000'000'000'000,
                          -10'000'000'000'000'001,
                          std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min(),
                          static_cast<int64_t>(start)};
  GameRecord record = Record(0x8002, {E2E4, E7E5});
  for (int64_t key : keys) {
    PositionKey = static_cast<HashKey>(key);
    std::ostringstream out;
    WriteDbLine(record, out, 1);
    const std::string line = out.str();
    // Only the last tab-separated field is compared, against std::to_string of the same signed
    // value.
    EXPECT_EQ(line.substr(line.rfind('\t') + 1), std::to_string(key) + "\n");
  }
  PositionKey = start;
}

TEST_F(GameFiles, PositionLinesFollowTheGameAndLeaveTheStartPosition) {
  HashKey start = PositionKey;
  // 0x8000 | 40 means result code 2 and forty plies.
  GameRecord record = Record(0x8000 | 40, Shuffle(40));
  std::ostringstream out;
  // A limit of 0 writes a line for every ply; a limit of 7 stops after seven lines.
  WriteDbGame(record, out, 0);
  std::string lines = out.str();
  EXPECT_EQ(CountLines(lines), 40);
  EXPECT_NE(lines.find("\n40\tW\trnbqkb1r/pppppppp/5n2/8/8/8/PPPPPPPP/RNBQKBNR\tb\tKQkq\t-\tf6g8\t"), std::string::npos)
      << lines;
  // Writing the lines replays the game on the global position, and every ply must be taken back
  // afterwards.
  EXPECT_EQ(PositionKey, start);

  std::ostringstream limited;
  WriteDbGame(record, limited, 7);
  EXPECT_EQ(CountLines(limited.str()), 7);
}

TEST_F(GameFiles, DamagedMovesRaiseWrongMoveAndWriteNothing) {
  HashKey start = PositionKey;
  // Third-ply moves that must be rejected: the empty code, a result code, e4 to e5 onto Black's
  // pawn, and the king from e1 to e3; squares 36, 28, 60 and 44 are e4, e5, e1 and e3.
  for (Move bad : {Move(0), ResultMated, MakeMoveCode(36, 28, KindQuiet), MakeMoveCode(60, 44, KindQuiet)}) {
    GameRecord record = Record(0x8003, {E2E4, E7E5, bad});
    std::ostringstream out;
    std::string error;
    try {
      WriteDbGame(record, out, 0);
    } catch (const GameFileError& e) {
      error = e.text;
    }
    EXPECT_EQ(error, "WRONG MOVE");
    // Although the first two plies are legal, the output must stay empty: a damaged game leaves no
    // partial lines.
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(PositionKey, start);
  }
}

// Each test works in a fresh folder of its own, so tests run side by side never share a file.
class Conversion : public GameFiles {
 protected:
  // The folder is named after the test and emptied before use, so files left by an earlier run
  // cannot change the result; TearDown returns to the starting folder so later tests find their
  // paths.
  void SetUp() override {
    GameFiles::SetUp();
    home = std::filesystem::current_path();
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::path folder = home / ("conversion-" + test);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  void TearDown() override { std::filesystem::current_path(home); }

  std::filesystem::path home;
  // GameA has 7 plies, so its record is 2 + 7 * 2 = 16 bytes; GameB has 4 plies and takes 10
  // bytes; the file sizes checked below follow from these.
  static constexpr const char* GameA =
      "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
  static constexpr const char* GameB = "[Event \"b\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n";
};

// The second copy matches the first record in the output, so only 16 bytes are written and game 2
// is warned about.
TEST_F(Conversion, DuplicateGameIsWrittenOnceWithOneWarning) {
  WriteFile("a.pgn", std::string(GameA) + "\n" + GameA);
  int total = 0;
  EXPECT_EQ(Printed([&] { ConvertPgnFile("a.pgn", "out.game", total); }),
            "Warning: game 2 (skipped) file: a.pgn\n"
            "converted: 1 games. (skipped: 1)\n"
            "file: a.pgn \t\tfinished\n");
  EXPECT_EQ(total, 1);
  EXPECT_EQ(ReadFile("out.game").size(), 16u);
}

// total accumulates across calls: it is 2 after the first run, and the second run adds nothing to
// it.
TEST_F(Conversion, SecondRunAddsNothing) {
  WriteFile("a.pgn", std::string(GameA) + "\n" + GameB);
  int total = 0;
  Printed([&] { ConvertPgnFile("a.pgn", "out.game", total); });
  std::string first = ReadFile("out.game");
  EXPECT_EQ(Printed([&] { ConvertPgnFile("a.pgn", "out.game", total); }),
            "Warning: game 1 (skipped) file: a.pgn\n"
            "Warning: game 2 (skipped) file: a.pgn\n"
            "converted: 0 games. (skipped: 2)\n"
            "file: a.pgn \t\tfinished\n");
  EXPECT_EQ(ReadFile("out.game"), first);
  EXPECT_EQ(total, 2);
}

// The final line feed must not yield an empty file name, and the closing total sums the counts of
// both files.
TEST_F(Conversion, ListFileWithFinalLineFeedConvertsEachFileOnce) {
  WriteFile("a.pgn", GameA);
  WriteFile("b.pgn", GameB);
  WriteFile("list.txt", "a.pgn\nb.pgn\n");
  std::string printed = Printed([] { ConvertPgnList("list.txt", "out.game"); });
  EXPECT_EQ(printed,
            "converted: 1 games. (skipped: 0)\nfile: a.pgn \t\tfinished\n"
            "converted: 1 games. (skipped: 0)\nfile: b.pgn \t\tfinished\n"
            "\nCONVERTED GAMES: 2\n");
}

// The 300-character name is skipped with a warning, bad.pgn is still opened despite its carriage
// return, and its second game "1. e5" is illegal for White, which ends the whole list: b.pgn is
// never read and no grand total is printed.
TEST_F(Conversion, ListStopsAtTheFirstErrorAndPassesOverlongNames) {
  WriteFile("bad.pgn", std::string(GameA) + "[Result \"1-0\"]\n1. e5 1-0\n");
  WriteFile("b.pgn", GameB);
  WriteFile("list.txt", std::string(300, 'x') + "\r\nbad.pgn\r\nb.pgn\r\n");
  std::string printed = Printed([] { ConvertPgnList("list.txt", "out.game"); });
  EXPECT_NE(printed.find("Warning: name too long in list file (skipped): 'xxxx"), std::string::npos) << printed;
  EXPECT_NE(printed.find("converted: 1 games. (skipped: 0)\nERROR: MOVE NOT LEGAL 1 file: bad.pgn\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("b.pgn"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("CONVERTED GAMES"), std::string::npos) << printed;
  EXPECT_EQ(ReadFile("out.game").size(), 16u);  // what came before the error stays
}

// Each converter names the file it could not open or create; the last call has a readable input
// but an output path inside a folder that does not exist.
TEST_F(Conversion, MissingFilesAreReportedByName) {
  int total = 0;
  EXPECT_EQ(Printed([] { ConvertGamesToPgn("missing.game", "out.pgn"); }),
            "Cannot open GAME input file: 'missing.game'\n");
  EXPECT_EQ(Printed([] { ConvertGamesToPositions("missing.game", "out.pos"); }),
            "Cannot open GAME input file: 'missing.game'\n");
  EXPECT_EQ(Printed([&] { ConvertPgnFile("missing.pgn", "out.game", total); }),
            "Cannot open PGN input file: 'missing.pgn'\n");
  EXPECT_EQ(Printed([] { ConvertPgnList("missing.txt", "out.game"); }), "Cannot open PGN input file: 'missing.txt'\n");
  WriteFile("a.pgn", GameA);
  EXPECT_EQ(Printed([&] { ConvertPgnFile("a.pgn", "no-such-dir/out.game", total); }),
            "Cannot create GAME output file: 'no-such-dir/out.game'\n");
}

// A header with result code 0 is refused in the middle of the file: the two lines of the first
// game stay in out.pos, and the third game is never reached.
TEST_F(Conversion, ZeroResultInTheMiddleStopsGameToPositions) {
  std::ostringstream file;
  WriteGameRecord(Record(0x8002, {E2E4, E7E5}), file);
  GameRecord star = Record(0x0001, {E2E4});
  WriteGameRecord(star, file);
  WriteGameRecord(Record(0x4001, {E2E4}), file);
  WriteFile("out.game", file.str());
  EXPECT_EQ(Printed([] { ConvertGamesToPositions("out.game", "out.pos"); }),
            "ERROR: WRONG RESULT\nconverted: 1 games.\n");
  EXPECT_EQ(CountLines(ReadFile("out.pos")), 2);
  EXPECT_EQ(Printed([] { ConvertGamesToPgn("out.game", "out.pgn"); }), "ERROR: WRONG RESULT\nconverted: 1 games.\n");
}

// Outputs are appended to, never truncated: "kept" plus 40 lines makes 41, a second run makes 81,
// and the first new line is ply 1 of a draw, result code 3.
TEST_F(Conversion, FortyPliesGiveFortyLinesAndOutputsAreAppended) {
  std::ostringstream file;
  WriteGameRecord(Record(0xC000 | 40, Shuffle(40)), file);
  WriteFile("out.game", file.str());
  WriteFile("out.pos", "kept\n");
  EXPECT_EQ(Printed([] { ConvertGamesToPositions("out.game", "out.pos"); }), "OK\nconverted: 1 games.\n");
  EXPECT_EQ(CountLines(ReadFile("out.pos")), 41);
  Printed([] { ConvertGamesToPositions("out.game", "out.pos"); });
  std::string positions = ReadFile("out.pos");
  EXPECT_EQ(CountLines(positions), 81);
  EXPECT_EQ(positions.rfind("kept\n1\tD\t", 0), 0u);

  WriteFile("out.pgn", "kept\n");
  EXPECT_EQ(Printed([] { ConvertGamesToPgn("out.game", "out.pgn"); }), "OK\nconverted: 1 games.\n");
  EXPECT_EQ(ReadFile("out.pgn").rfind("kept\n[Result \"1/2-1/2\"]\n1. g1f3 g8f6 2. f3g1 f6g8 ", 0), 0u);
}

// The file holds one 6-byte record and 3 bytes of the next, 9 bytes in all.
TEST_F(Conversion, CutOffGameFileIsReported) {
  std::ostringstream file;
  WriteGameRecord(Record(0x8002, {E2E4, E7E5}), file);
  WriteFile("out.game", file.str() + Bytes({0x02, 0x80, 0x24}));
  EXPECT_EQ(Printed([] { ConvertGamesToPgn("out.game", "out.pgn"); }),
            "Warning: GAME input file ends inside a game record: 'out.game'\nconverted: 1 games.\n");
  EXPECT_EQ(Printed([] { ConvertGamesToPositions("out.game", "out.pos"); }),
            "Warning: GAME input file ends inside a game record: 'out.game'\nconverted: 1 games.\n");
  // Appending behind the broken record would make the games after it unreadable.
  WriteFile("a.pgn", GameA);
  int total = 0;
  EXPECT_EQ(Printed([&] { ConvertPgnFile("a.pgn", "out.game", total); }),
            "Warning: GAME file ends inside a game record, nothing added: 'out.game'\n");
  EXPECT_EQ(ReadFile("out.game").size(), 9u);
}

// Game 2 ends in "1-1", which raises a reader error: conversion of the file stops there, GameB
// after it is never read, and GameA's 16 bytes stay written.
TEST_F(Conversion, ReaderErrorStopsTheFileAndKeepsWhatWasWritten) {
  WriteFile("bad.pgn", std::string(GameA) + "[Result \"1-0\"]\n1. e4 e5 1-1\n" + GameB);
  int total = 0;
  EXPECT_EQ(Printed([&] { ConvertPgnFile("bad.pgn", "out.game", total); }),
            "converted: 1 games. (skipped: 0)\nERROR: wrong end result 1 file: bad.pgn\n");
  EXPECT_EQ(total, 1);
  EXPECT_EQ(ReadFile("out.game").size(), 16u);
}

// Shuffle(1100) in coordinate text is longer than a record may hold (1024 plies already fail in
// the record reader), so that game is skipped like the one with the unreadable move Ze5; the
// byte-order mark and the comment between games are passed over, and only GameA and GameB reach
// the file.
TEST_F(Conversion, RejectedAndOverlongGamesAreSkippedAndTheRestConverted) {
  std::string longGame = "[Result \"1/2-1/2\"]\n";
  char text[MoveTextSize];
  for (Move move : Shuffle(1100)) {
    MoveToText(text, move);
    longGame += text;
    longGame += ' ';
  }
  longGame += "1/2-1/2\n";
  WriteFile("a.pgn", "\xEF\xBB\xBF" + std::string(GameA) + "{ between }\n" + "[Result \"1-0\"]\n1. e4 Ze5 2. d4 1-0\n" +
                         longGame + GameB);
  int total = 0;
  EXPECT_EQ(Printed([&] { ConvertPgnFile("a.pgn", "out.game", total); }),
            "move: Ze5, plyNo:2\n"
            "Warning: game 2 (skipped) file: a.pgn\n"
            "Warning: game 3 (skipped) file: a.pgn\n"
            "converted: 2 games. (skipped: 2)\n"
            "file: a.pgn \t\tfinished\n");
  EXPECT_EQ(ReadFile("out.game").size(), 16u + 10u);
}

// Every game of a real collection comes back from the record file with the same moves and result.
TEST_F(Conversion, RealGamesSurviveTheRoundTrip) {
  // The collection holds 102 games, and every one must be converted.
  int total = 0;
  std::string printed = Printed([&] { ConvertPgnFile(ZELKOR_TEST_DATA "/games.pgn", "out.game", total); });
  EXPECT_EQ(total, 102) << printed;
  EXPECT_EQ(Printed([] { ConvertGamesToPgn("out.game", "out.pgn"); }), "OK\nconverted: 102 games.\n");

  // games.uci has one line per game: the result, a tab, then the moves in coordinate text
  // separated by spaces.
  std::ifstream expected(ZELKOR_TEST_DATA "/games.uci");
  std::ifstream pgn("out.pgn");
  std::string expectedLine, tag, moves;
  int game = 0;
  while (std::getline(expected, expectedLine)) {
    ++game;
    ASSERT_TRUE(std::getline(pgn, tag)) << "game " << game;
    ASSERT_TRUE(std::getline(pgn, moves)) << "game " << game;
    // Ours: "1. e2e4 e7e5 2. g1f3 ... 1-0"; theirs: "1-0<tab>e2e4 e7e5 g1f3 ...".
    std::istringstream words(moves);
    std::vector<std::string> plies;
    for (std::string word; words >> word;) {
      // Words ending in a dot are move numbers; after dropping them, the last word is the result.
      if (word.back() != '.') plies.push_back(word);
    }
    ASSERT_FALSE(plies.empty());
    std::string result = plies.back();
    plies.pop_back();
    std::string ours;
    for (const std::string& ply : plies) ours += (ours.empty() ? "" : " ") + ply;
    std::string theirs = expectedLine.substr(expectedLine.find('\t') + 1);
    EXPECT_EQ(result, expectedLine.substr(0, expectedLine.find('\t'))) << "game " << game;
    EXPECT_EQ(tag, "[Result \"" + result + "\"]") << "game " << game;
    EXPECT_EQ(ours, theirs) << "game " << game;
  }
  EXPECT_EQ(game, 102);
}

// An unclosed comment or variation costs its own game only, and it is reported.
TEST_F(Conversion, UnclosedCommentOrVariationSkipsOnlyItsGame) {
  // Game 2's comment has no closing brace, game 4's variation no closing parenthesis, and game 6
  // ends inside a comment; each is skipped, yet GameB right after game 2 is still converted. Game
  // 5 is a copy of GameA and is skipped as a duplicate, leaving 2 games converted.
  WriteFile("a.pgn", std::string(GameA) + "[Result \"1-0\"]\n1. e4 { [%clk 0:03:00]\n1-0\n\n" + GameB +
                         "[Result \"1-0\"]\n1. e4 (1. d4\n\n" + GameA + "[Result \"1-0\"]\n1. d4 {");
  int total = 0;
  EXPECT_EQ(Printed([&] { ConvertPgnFile("a.pgn", "out.game", total); }),
            "Warning: game 2 (skipped) file: a.pgn\n"
            "Warning: game 4 (skipped) file: a.pgn\n"
            "Warning: game 5 (skipped) file: a.pgn\n"
            "Warning: game 6 (skipped) file: a.pgn\n"
            "converted: 2 games. (skipped: 4)\n"
            "file: a.pgn \t\tfinished\n");
}

// A collection read twice: the second copy of every game is found in the file and warned about, and the file
// is the same as after one copy.
TEST_F(Conversion, SecondCopyOfACollectionIsWarnedAboutGameByGame) {
  // twice.pgn holds the collection twice, so games 103 to 204 form the second copy and each must
  // be found as already written.
  std::string games = ReadFile(ZELKOR_TEST_DATA "/games.pgn");
  WriteFile("twice.pgn", games + "\n" + games);
  int total = 0;
  Printed([&] { ConvertPgnFile(ZELKOR_TEST_DATA "/games.pgn", "once.game", total); });
  std::string expected;
  for (int game = 103; game <= 204; ++game) expected += "Warning: game " + std::to_string(game) + " (skipped) file: twice.pgn\n";
  expected += "converted: 102 games. (skipped: 102)\nfile: twice.pgn \t\tfinished\n";
  EXPECT_EQ(Printed([&] { ConvertPgnFile("twice.pgn", "twice.game", total); }), expected);
  // The record file must be byte for byte the one made from a single copy.
  EXPECT_EQ(ReadFile("twice.game"), ReadFile("once.game"));
}

// The replay's check of a move (movement rules outside check, the generator in check) accepts exactly the
// moves the generator produces, for every move code in positions of real games and of random games (kings in
// the open, under-promotions, en passant).
TEST_F(GameFiles, ReplayAcceptsExactlyTheGeneratedMoves) {
  // Runs the tools binary to write 100 random games; its messages on standard error are discarded,
  // and it must exit with 0.
  std::string command = std::string(ZELKOR_TOOLS_BINARY) + " makegames 100 replay-random.pgn 5 2> /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string games = ReadFile(ZELKOR_TEST_DATA "/games.pgn") + "\n" + ReadFile("replay-random.pgn");
  PgnStream stream{std::string_view(games)};
  GameRecord record{};
  int positions = 0;
  while (stream.Good()) {
    if (ReadPgnGame(record, stream) == 0) break;
    SkipBetweenGames(stream);
    int plies = PlyCount(record.header);
    for (int ply = 0; ply < plies; ++ply) {
      // Every ninth ply, starting at ply 4, is examined: a table over all 65536 codes marks the
      // moves the generator produces there.
      if (ply % 9 == 4) {
        ++positions;
        MoveEntry list[MaxMoves];
        CheckState check;
        MoveEntry* end = GenerateLegalCandidates(list, check);
        std::vector<bool> generated(1 << 16);
        for (MoveEntry* e = list; e != end; ++e) generated[e->Move] = true;
        for (int from = 0; from < 64; ++from) {
          if (Board[from] == Empty || ColourOf(Board[from]) != SideToMove) continue;
          // The loop visits every code with this from square: the target takes the low six bits,
          // and at 63 adding 4033 (4096 - 63) goes to target 0 of the next kind; for from square 1
          // that is 64..127, then 4160, until the code passes 65535.
          for (unsigned code = static_cast<unsigned>(from) << 6; code < (1u << 16); code += (code & 63) == 63 ? 4033 : 1) {
            Move move = static_cast<Move>(code);
            ReplayStep step = ReplayMove(move, ply);
            // A move ReplayMove accepts has been played on the board, so it is taken back at once
            // with the undo record kept for this ply.
            if (step != ReplayStep::NotGenerated) UnmakeMove(move, ReplayUndo[ply]);
            ASSERT_EQ(step != ReplayStep::NotGenerated, generated[move]) << "move " << move << " ply " << ply;
          }
        }
      }
      // The game's own move must then be played, which advances the position for the next ply.
      ASSERT_EQ(ReplayMove(record.moves[ply], ply), ReplayStep::Played);
    }
    // Takes back every ply so the board is where the game began before the next game is read.
    TakeBackReplay(record.moves, plies);
  }
  EXPECT_GT(positions, 1500);
}
