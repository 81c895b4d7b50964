// Compressed collection files, checked against the compression tools themselves: what they compress the
// conversions read, what the conversions write they decompress.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

#include "games/Compressed.h"
#include "games/Convert.h"
#include "support/GameFiles.h"

using namespace zelkor;
using zelkor::testing::ReadFile;
using zelkor::testing::WriteFile;

namespace {

struct Format {
  const char* ending;
  const char* compress;  // the tool, writing to standard output
  const char* decompress;
  Compression compression;
  const char* package;  // Debian's package of the library
};
const Format Formats[] = {{".gz", "gzip -c", "gzip -dc", Compression::Gzip, "zlib1g-dev"},
                          {".bz2", "bzip2 -c", "bzip2 -dc", Compression::Bzip2, "libbz2-dev"},
                          {".zst", "zstd -q -c", "zstd -q -dc", Compression::Zstd, "libzstd-dev"},
                          {".xz", "xz -c", "xz -dc", Compression::Xz, "liblzma-dev"}};

// A build reads and writes each format whose library it found; the others are refused (see below).
bool Built(const Format& format) { return CompressionBuilt(format.compression); }

const char* const GameA = "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n\n";
const char* const GameB = "[Event \"b\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n\n";

std::string Printed(const std::function<void()>& command) {
  ::testing::internal::CaptureStdout();
  command();
  return ::testing::internal::GetCapturedStdout();
}

// The tool's output for the file, as bytes.
std::string Through(const std::string& tool, const std::string& file) {
  std::string out = file + ".out";
  EXPECT_EQ(std::system((tool + " " + file + " > " + out).c_str()), 0) << tool;
  return ReadFile(out);
}

class Compressed : public ::testing::Test {
 protected:
  void SetUp() override {
    zelkor::testing::SetUpStartPosition();
    home = std::filesystem::current_path();
    // A folder per test: CTest runs the tests side by side.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::path folder = home / ("compressed-" + test);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  void TearDown() override { std::filesystem::current_path(home); }
  std::filesystem::path home;
};

}  // namespace

TEST_F(Compressed, NamesChooseTheCompression) {
  EXPECT_EQ(CompressionOf("a.pgn.gz"), Compression::Gzip);
  EXPECT_EQ(CompressionOf("a.bz2"), Compression::Bzip2);
  EXPECT_EQ(CompressionOf("dir.zst/a.pgn.zst"), Compression::Zstd);
  EXPECT_EQ(CompressionOf("a.pgn.xz"), Compression::Xz);
  EXPECT_EQ(CompressionOf("a.pgn"), Compression::None);
  EXPECT_EQ(CompressionOf("a.gz.pgn"), Compression::None);
}

// A collection compressed by each tool, in two streams one after the other, converts into the same game file
// as the plain text.
TEST_F(Compressed, EachFormatIsReadLikeThePlainFile) {
  WriteFile("games.pgn", ReadFile(ZELKOR_TEST_DATA "/games.pgn"));
  WriteFile("b.pgn", GameB);
  int total = 0;
  Printed([&] { ConvertPgnFile("games.pgn", "plain.game", total); });
  Printed([&] { ConvertPgnFile("b.pgn", "plain.game", total); });
  for (const Format& format : Formats) {
    if (!Built(format)) continue;
    SCOPED_TRACE(format.ending);
    std::string name = std::string("games.pgn") + format.ending;
    WriteFile(name, Through(format.compress, "games.pgn") + Through(format.compress, "b.pgn"));
    std::string game = std::string("out") + format.ending + ".game";
    EXPECT_EQ(Printed([&] { ConvertPgnFile(name.c_str(), game.c_str(), total); }),
              "converted: 103 games. (skipped: 0)\nfile: " + name + " \t\tfinished\n");
    EXPECT_EQ(ReadFile(game), ReadFile("plain.game"));
  }
}

// The position file and the PGN output, appended twice to a compressed name, decompress to the plain output
// twice; the game file named like a compressed one stays a plain game file.
TEST_F(Compressed, EachFormatIsWrittenAndAppended) {
  int total = 0;
  Printed([&] { ConvertPgnFile(ZELKOR_TEST_DATA "/games.pgn", "all.game", total); });
  Printed([] { ConvertGamesToPositions("all.game", "plain.pos"); });
  Printed([] { ConvertGamesToPgn("all.game", "plain.pgn"); });
  for (const Format& format : Formats) {
    if (!Built(format)) continue;
    SCOPED_TRACE(format.ending);
    std::string pos = std::string("out.pos") + format.ending;
    std::string pgn = std::string("out.pgn") + format.ending;
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(Printed([&] { ConvertGamesToPositions("all.game", pos.c_str()); }), "OK\nconverted: 102 games.\n");
      EXPECT_EQ(Printed([&] { ConvertGamesToPgn("all.game", pgn.c_str()); }), "OK\nconverted: 102 games.\n");
    }
    EXPECT_EQ(Through(format.decompress, pos), ReadFile("plain.pos") + ReadFile("plain.pos"));
    EXPECT_EQ(Through(format.decompress, pgn), ReadFile("plain.pgn") + ReadFile("plain.pgn"));
  }
  WriteFile("a.pgn", GameA);
  Printed([&] { ConvertPgnFile("a.pgn", "a.game.gz", total); });
  EXPECT_EQ(ReadFile("a.game.gz").size(), 16u);
}

// A stream that is cut off or damaged after the first one ends the conversion with an error line; the game of
// the first stream stays in the game file.
TEST_F(Compressed, DamagedStreamKeepsTheGamesBeforeIt) {
  WriteFile("a.pgn", GameA);
  WriteFile("b.pgn", std::string(GameB) + GameB + GameB);
  for (const Format& format : Formats) {
    if (!Built(format)) continue;
    std::string first = Through(format.compress, "a.pgn");
    std::string second = Through(format.compress, "b.pgn");
    std::string garbled = second;
    for (size_t i = 0; i < 6; ++i) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
    const std::string damaged[] = {first + second.substr(0, second.size() / 2), first + garbled};
    for (const std::string& bytes : damaged) {
      SCOPED_TRACE(format.ending);
      std::string name = std::string("bad.pgn") + format.ending;
      WriteFile(name, bytes);
      std::filesystem::remove("out.game");
      int total = 0;
      EXPECT_EQ(Printed([&] { ConvertPgnFile(name.c_str(), "out.game", total); }),
                "converted: 1 games. (skipped: 0)\nERROR: DAMAGED COMPRESSED INPUT file: " + name + "\n");
      EXPECT_EQ(ReadFile("out.game").size(), 16u);
    }
  }
}

// A build without one of the libraries refuses that format alone, reading and writing, and names the package
// that brings it; nothing is written. (Only a build with a library hidden has such a format:
// -DCMAKE_DISABLE_FIND_PACKAGE_zstd=ON, for example.)
TEST_F(Compressed, MissingFormatIsRefusedWithItsPackage) {
  WriteFile("a.pgn", GameA);
  int total = 0;
  Printed([&] { ConvertPgnFile("a.pgn", "a.game", total); });
  int missing = 0;
  for (const Format& format : Formats) {
    if (Built(format)) continue;
    ++missing;
    SCOPED_TRACE(format.ending);
    const std::string refused = std::string("Compressed files are not supported by this build: '") + "a.pgn" +
                                format.ending + "'\nInstall " + format.package + " and build again for them.\n";
    const std::string pgn = std::string("a.pgn") + format.ending;
    WriteFile(pgn, Through(format.compress, "a.pgn"));
    EXPECT_EQ(Printed([&] { ConvertPgnFile(pgn.c_str(), "b.game", total); }),
              refused + "Cannot open PGN input file: '" + pgn + "'\n");
    std::filesystem::remove(pgn);
    EXPECT_EQ(Printed([&] { ConvertGamesToPgn("a.game", pgn.c_str()); }),
              refused + "Cannot create PGN output file: '" + pgn + "'\n");
    EXPECT_FALSE(std::filesystem::exists(pgn));
    EXPECT_FALSE(std::filesystem::exists("b.game"));
  }
  if (missing == 0) GTEST_SKIP() << "this build reads and writes every format";
}

namespace {

// Runs a zelkor-tools command in the current folder, with the helper threads or in one thread, and returns
// what it printed on standard output followed by its exit status.
std::string RunTool(const std::string& arguments, bool oneThread) {
  std::string command = std::string(oneThread ? "ZELKOR_THREADS=1 " : "") + ZELKOR_TOOLS_BINARY + " " + arguments +
                        " > tool.out 2> /dev/null";
  int status = std::system(command.c_str());
  return ReadFile("tool.out") + "status " + std::to_string(status) + "\n";
}

// Converts the collection to a game file and on to a compressed position file (and a plain one when asked),
// with the helper threads and in one thread: every printed text and every file must be the same. Both runs
// feed the compressor the same blocks, so even the compressed bytes agree.
// Returns what the run with the helper threads printed and logged.
std::string ExpectOneThreadGivesTheSame(const std::string& pgn, bool plainPositions) {
  std::string printed[2];
  for (bool oneThread : {false, true}) {
    std::string name = oneThread ? "one" : "two";
    for (const char* ending : {".game", ".pos", ".pos.zst"}) std::filesystem::remove(name + ending);
    // Each run starts the log afresh: what the reader logged for every game is part of what must agree.
    printed[oneThread] = RunTool("pgn2game " + pgn + " " + name + ".game", oneThread);
    printed[oneThread] += ReadFile("Zelkor.log");
    printed[oneThread] += RunTool("game2pos " + name + ".game " + name + ".pos.zst", oneThread);
    if (plainPositions) printed[oneThread] += RunTool("game2pos " + name + ".game " + name + ".pos", oneThread);
  }
  EXPECT_EQ(printed[0], printed[1]);
  EXPECT_NE(printed[0].find("converted: "), std::string::npos) << printed[0];
  EXPECT_EQ(ReadFile("one.game"), ReadFile("two.game"));
  EXPECT_EQ(ReadFile("one.pos.zst"), ReadFile("two.pos.zst"));
  if (plainPositions) {
    EXPECT_EQ(ReadFile("one.pos"), ReadFile("two.pos"));
    EXPECT_EQ(Through("zstd -q -dc", "two.pos.zst"), ReadFile("one.pos"));
  }
  return printed[0];
}

}  // namespace

// Real games twice (every game of the second copy a warned duplicate), then a compressed copy cut off in the
// middle (an error after some games).
TEST_F(Compressed, OneThreadGivesTheSameOnRealGames) {
  if (!CompressionBuilt(Compression::Zstd)) GTEST_SKIP() << "built without zstd";
  std::string games = ReadFile(ZELKOR_TEST_DATA "/games.pgn");
  WriteFile("twice.pgn", games + "\n" + games);
  EXPECT_NE(ExpectOneThreadGivesTheSame("twice.pgn", true).find("[Result \"1-0\"]\n[WhiteElo \"1639\"]"), std::string::npos)
      << "the reader's log lines are missing";
  std::string packed = Through("zstd -q -c", "twice.pgn");
  WriteFile("cut.pgn.zst", packed.substr(0, packed.size() * 2 / 3));
  ExpectOneThreadGivesTheSame("cut.pgn.zst", true);
}

// 20,000 generated games, whole and cut off (a long run, labelled deep).
TEST_F(Compressed, DeepOneThreadGivesTheSameOnGeneratedGames) {
  if (!CompressionBuilt(Compression::Zstd)) GTEST_SKIP() << "built without zstd";
  ASSERT_EQ(RunTool("makegames 20000 many.pgn.zst 17", false), "status 0\n");
  ExpectOneThreadGivesTheSame("many.pgn.zst", false);
  std::string packed = ReadFile("many.pgn.zst");
  WriteFile("cut.pgn.zst", packed.substr(0, packed.size() / 2));
  ExpectOneThreadGivesTheSame("cut.pgn.zst", false);
}
