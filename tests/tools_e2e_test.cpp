// The installed programs' command lines, run as a person or a script runs them: the four conversions of
// zelkor-tools print exactly what the engine prints at its console for the same command and write the same
// files, their exit status says whether they ran to their end, and every command explains itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "games/Pgn.h"
#include "platform/Version.h"
#include "support/EngineProcess.h"

namespace {

using zelkor::testing::EngineProcess;
using zelkor::testing::MakeTemporaryDirectory;
using zelkor::testing::ReadWholeFile;
using zelkor::testing::RemoveDirectoryOfPassedTest;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command line in the folder with standard input from `input`, output and error into files.
Outcome RunIn(const std::string& folder, const std::string& commandLine, const std::string& input = "") {
  std::ofstream(folder + "/input.txt", std::ios::binary) << input;
  const std::string shell = "cd '" + folder + "' && " + commandLine + " < input.txt > out.txt 2> err.txt";
  const int raw = std::system(shell.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = ReadWholeFile(folder + "/out.txt");
  outcome.err = ReadWholeFile(folder + "/err.txt");
  return outcome;
}

std::string Tools(const std::string& arguments) { return std::string(ZELKOR_TOOLS_BINARY) + " " + arguments; }
std::string Engine(const std::string& arguments) { return std::string(ZELKOR_ENGINE_BINARY) + " " + arguments; }

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr const char* GameA = "[Event \"a\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0\n";
constexpr const char* GameB = "[Event \"b\"]\n[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n";

// Files a case finds in its folder: two small games, a game with a reader's error, the real games of
// tests/data, and list files.
void WriteInputs(const std::string& folder) {
  Write(folder + "/a.pgn", GameA);
  Write(folder + "/b.pgn", GameB);
  Write(folder + "/bad.pgn", std::string(GameA) + "[Result \"1-0\"]\n1. e4 e5 1-1\n" + GameB);
  std::filesystem::copy_file(ZELKOR_TEST_DATA "/games.pgn", folder + "/games.pgn");
  Write(folder + "/list.txt", "a.pgn\nb.pgn\n");
  Write(folder + "/gaps.txt", "a.pgn\nmissing.pgn\nb.pgn\n");
  Write(folder + "/stops.txt", "bad.pgn\nb.pgn\n");
}

struct ConversionCase {
  const char* name;
  const char* prepare;  // zelkor-tools arguments run first in both folders, or empty
  const char* command;  // the conversion: command word and two file names
  const char* output;   // the file the conversion writes, compared between the two folders
  int status;
  const char* printed;  // what the conversion prints (all of it, or its end when endsOnly)
  bool endsOnly;
};

const ConversionCase Cases[] = {
    {"PgnToGame", "", "pgn2game games.pgn out.game", "out.game", 0,
     "converted: 102 games. (skipped: 0)\nfile: games.pgn \t\tfinished\n", false},
    {"PgnToGameAgainSkipsAll", "pgn2game a.pgn out.game", "pgn2game a.pgn out.game", "out.game", 0,
     "Warning: game 1 (skipped) file: a.pgn\nconverted: 0 games. (skipped: 1)\nfile: a.pgn \t\tfinished\n", false},
    {"PgnToGameReaderError", "", "pgn2game bad.pgn out.game", "out.game", 1,
     "converted: 1 games. (skipped: 0)\nERROR: wrong end result 1 file: bad.pgn\n", false},
    {"PgnToGameMissingInput", "", "pgn2game missing.pgn out.game", "out.game", 1,
     "Cannot open PGN input file: 'missing.pgn'\n", false},
    {"PgnToGameUnwritableOutput", "", "pgn2game a.pgn no-such-folder/out.game", "no-such-folder/out.game", 1,
     "Cannot create GAME output file: 'no-such-folder/out.game'\n", false},
    {"PgnListToGame", "", "pgnlist2game list.txt out.game", "out.game", 0, "\nCONVERTED GAMES: 2\n", true},
    {"PgnListWithAMissingFile", "", "pgnlist2game gaps.txt out.game", "out.game", 1,
     "Cannot open PGN input file: 'missing.pgn'\nconverted: 1 games. (skipped: 0)\nfile: b.pgn \t\tfinished\n"
     "\nCONVERTED GAMES: 2\n",
     true},
    {"PgnListStopsAtAReaderError", "", "pgnlist2game stops.txt out.game", "out.game", 1,
     "ERROR: wrong end result 1 file: bad.pgn\n", true},
    {"PgnListMissing", "", "pgnlist2game missing.txt out.game", "out.game", 1,
     "Cannot open PGN input file: 'missing.txt'\n", false},
    {"GameToPgn", "pgn2game games.pgn in.game", "game2pgn in.game out.pgn", "out.pgn", 0,
     "OK\nconverted: 102 games.\n", false},
    {"GameToPgnMissingInput", "", "game2pgn missing.game out.pgn", "out.pgn", 1,
     "Cannot open GAME input file: 'missing.game'\n", false},
    {"GameToPositions", "pgn2game games.pgn in.game", "game2pos in.game out.pos", "out.pos", 0,
     "OK\nconverted: 102 games.\n", false},
    {"GameToPositionsUnwritableOutput", "pgn2game a.pgn in.game", "game2pos in.game no-such-folder/out.pos",
     "no-such-folder/out.pos", 1, "Cannot create DB output file: 'no-such-folder/out.pos'\n", false},
};

class ToolsConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ToolsConversion, PrintsAndWritesWhatTheEngineDoesAndExitsWithItsStatus) {
  const ConversionCase& c = GetParam();
  const std::string tools = MakeTemporaryDirectory("tools-conversion");
  const std::string engine = MakeTemporaryDirectory("engine-conversion");
  for (const std::string& folder : {tools, engine}) {
    WriteInputs(folder);
    if (*c.prepare != 0) {
      ASSERT_EQ(RunIn(folder, Tools(c.prepare)).status, 0);
    }
  }

  const Outcome byTools = RunIn(tools, Tools(c.command));
  EXPECT_EQ(byTools.status, c.status) << byTools.out;
  if (c.endsOnly) {
    EXPECT_TRUE(EndsWith(byTools.out, c.printed)) << byTools.out;
  } else {
    EXPECT_EQ(byTools.out, c.printed);
  }
  // Standard error carries nothing when it is not a terminal.
  EXPECT_EQ(byTools.err, "");

  const Outcome byEngine = RunIn(engine, Engine(""), std::string("xboard\n") + c.command + "\nquit\n");
  EXPECT_EQ(byEngine.status, 0);
  EXPECT_TRUE(EndsWith(byEngine.out, byTools.out)) << "engine printed:\n" << byEngine.out;
  EXPECT_EQ(ReadWholeFile(tools + "/" + c.output), ReadWholeFile(engine + "/" + c.output));
  EXPECT_EQ(std::filesystem::exists(tools + "/" + c.output), std::filesystem::exists(engine + "/" + c.output));

  RemoveDirectoryOfPassedTest(tools);
  RemoveDirectoryOfPassedTest(engine);
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolsConversion, ::testing::ValuesIn(Cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ToolsGameFiles, GameFileRoundTripsThroughPgn) {
  const std::string folder = MakeTemporaryDirectory("tools-round-trip");
  WriteInputs(folder);
  ASSERT_EQ(RunIn(folder, Tools("pgn2game games.pgn first.game")).status, 0);
  ASSERT_EQ(RunIn(folder, Tools("game2pgn first.game back.pgn")).status, 0);
  const Outcome again = RunIn(folder, Tools("pgn2game back.pgn second.game"));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "converted: 102 games. (skipped: 0)\nfile: back.pgn \t\tfinished\n");
  EXPECT_EQ(ReadWholeFile(folder + "/second.game"), ReadWholeFile(folder + "/first.game"));
  RemoveDirectoryOfPassedTest(folder);
}

TEST(ToolsGameFiles, CutOffGameFileGivesFailure) {
  const std::string folder = MakeTemporaryDirectory("tools-cut-off");
  WriteInputs(folder);
  ASSERT_EQ(RunIn(folder, Tools("pgn2game a.pgn in.game")).status, 0);
  std::ofstream(folder + "/in.game", std::ios::binary | std::ios::app) << std::string("\x02\x80\x24", 3);
  for (const char* command : {"game2pgn in.game out.pgn", "game2pos in.game out.pos"}) {
    const Outcome outcome = RunIn(folder, Tools(command));
    EXPECT_EQ(outcome.status, 1) << command;
    EXPECT_EQ(outcome.out, "Warning: GAME input file ends inside a game record: 'in.game'\nconverted: 1 games.\n");
  }
  const Outcome append = RunIn(folder, Tools("pgn2game b.pgn in.game"));
  EXPECT_EQ(append.status, 1);
  EXPECT_EQ(append.out, "Warning: GAME file ends inside a game record, nothing added: 'in.game'\n");
  RemoveDirectoryOfPassedTest(folder);
}

// ---- The conversion log when the converter dies in the middle of a file. ----

// Where each game's lines end in a conversion log: a game's lines are its tag pairs, a blank line and one line
// of moves.
std::vector<size_t> GameEndsInLog(const std::string& log) {
  std::vector<size_t> ends;
  bool movesNext = false;
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    if (movesNext) ends.push_back(end + 1);
    movesNext = end == start;
  }
  return ends;
}

// Complete records in a game file.
size_t GamesInGameFile(const std::string& bytes) {
  size_t games = 0;
  for (size_t at = 0; at + 2 <= bytes.size(); ++games) {
    const size_t plies = (static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8) & 0x3FFF;
    at += 2 * (plies + 1);
    if (at > bytes.size()) break;
  }
  return games;
}

struct DeathCase {
  const char* name;
  int signal;
  bool caught;  // false: nothing can run before the process is gone
};

const DeathCase DeathCases[] = {{"Kill", SIGKILL, false},
                                {"Abort", SIGABRT, true},
                                {"SegmentationFault", SIGSEGV, true},
                                {"Terminate", SIGTERM, true},
                                {"HangUp", SIGHUP, true}};

class ConversionLogAfterDeath : public ::testing::TestWithParam<DeathCase> {};

// The real games, then a game whose log lines (long tag pairs) fill a batch of the log, a game that is skipped
// (its warning says the reader is past it), and a game that is being read when the signal comes: the PGN
// arrives through a named pipe that stays open, so the conversion is still reading. A signal that can be
// caught leaves every line of the games read, up to the game being read; a kill loses less than one batch.
TEST_P(ConversionLogAfterDeath, KeepsTheLinesOfTheGamesRead) {
  const DeathCase& c = GetParam();
  const std::string folder = MakeTemporaryDirectory("conversion-death");
  std::string games = ReadWholeFile(ZELKOR_TEST_DATA "/games.pgn") + "\n[Event \"long tags\"]\n";
  for (int i = 0; i < 20; ++i) games += "[Note" + std::to_string(i) + " \"" + std::string(480, 'n') + "\"]\n";
  games += "[Result \"1-0\"]\n\n1. Nh3 Nh6 2. Ng1 1-0\n\n[Event \"skipped\"]\n[Result \"*\"]\n\n1. a3 *\n\n";
  const std::string beingRead = "[Event \"being read\"]\n[Result \"0-1\"]\n\n1. h3 e5 2. g4";
  Write(folder + "/whole.pgn", games + beingRead + " Qh4# 0-1\n");
  ASSERT_EQ(RunIn(folder, Tools("pgn2game whole.pgn whole.game")).status, 0);
  const std::string wholeLog = ReadWholeFile(folder + "/Zelkor.log");
  const std::vector<size_t> ends = GameEndsInLog(wholeLog);
  ASSERT_EQ(ends.size(), 105u);

  const std::string readFolder = folder + "/read";
  ASSERT_EQ(mkdir(readFolder.c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((readFolder + "/feed.pgn").c_str(), 0644), 0);
  EngineProcess tools(ZELKOR_TOOLS_BINARY, {"pgn2game", "feed.pgn", "read.game"}, readFolder);
  int feed = -1;
  for (const long long deadline = zelkor::testing::NowMs() + 30000; feed < 0; usleep(1000)) {
    ASSERT_LT(zelkor::testing::NowMs(), deadline) << "the conversion did not open its input";
    feed = open((readFolder + "/feed.pgn").c_str(), O_WRONLY | O_NONBLOCK);
  }
  ASSERT_EQ(fcntl(feed, F_SETFL, 0), 0);
  // Blank lines after the cut fill the reader's blocks, so that everything before them is handed on.
  const std::string text = games + beingRead + std::string(1 << 20, '\n');
  ASSERT_EQ(write(feed, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ASSERT_TRUE(tools.ReadUntil([](const std::string& line) { return line.starts_with("Warning: game 104 "); },
                              30000));
  tools.Signal(c.signal);
  const std::optional<int> status = tools.WaitForExit(30000);
  close(feed);
  ASSERT_TRUE(status.has_value());
  // Killed by the signal, or ended by a sanitizer's handler, which the handler of last words hands it to.
  EXPECT_TRUE(WIFSIGNALED(*status) ? WTERMSIG(*status) == c.signal : WEXITSTATUS(*status) != 0) << *status;

  const std::string log = ReadWholeFile(readFolder + "/Zelkor.log");
  const size_t inGameFile = GamesInGameFile(ReadWholeFile(readFolder + "/read.game"));
  ASSERT_LE(inGameFile, 103u);
  const size_t readEnd = ends[103];  // the end of the skipped game's lines
  const size_t fileEnd = inGameFile == 0 ? 0 : ends[inGameFile - 1];  // of the games on disk
  if (c.caught) {
    // Whole lines up to where the reader stood, the game being read cut there and ended by a line feed.
    ASSERT_TRUE(log.ends_with('\n'));
    EXPECT_TRUE(wholeLog.starts_with(log.substr(0, log.size() - 1))) << log.substr(log.size() - std::min<size_t>(log.size(), 300));
    EXPECT_GE(log.size(), readEnd);
    EXPECT_GE(log.size(), fileEnd);
  } else {
    EXPECT_TRUE(wholeLog.starts_with(log));
    EXPECT_LT(readEnd - std::min(readEnd, log.size()), zelkor::PgnLogBatchBytes);
    EXPECT_LT(fileEnd - std::min(fileEnd, log.size()), zelkor::PgnLogBatchBytes);
  }
  RemoveDirectoryOfPassedTest(folder);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConversionLogAfterDeath, ::testing::ValuesIn(DeathCases),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- gamemerge: game files into one, as pgnlist2game makes it from their PGN files. ----

TEST(ToolsGameMerge, MergedGameFilesAreWhatTheListGivesForTheirPgnFiles) {
  const std::string folder = MakeTemporaryDirectory("tools-merge");
  WriteInputs(folder);
  // Duplicates across files (a.pgn twice, games.pgn twice) and inside one (twice.pgn).
  Write(folder + "/twice.pgn", std::string(GameB) + "\n" + GameA + "\n" + GameB);
  const char* const pgnFiles[] = {"a.pgn", "games.pgn", "twice.pgn", "a.pgn", "b.pgn", "games.pgn"};
  std::string list;
  std::string merge = "gamemerge merged.game";
  for (int i = 0; i < 6; ++i) {
    list += std::string(pgnFiles[i]) + "\n";
    const std::string game = "f" + std::to_string(i) + ".game";
    ASSERT_EQ(RunIn(folder, Tools(std::string("pgn2game ") + pgnFiles[i] + " " + game)).status, 0);
    merge += " " + game;
  }
  Write(folder + "/six.txt", list);
  const Outcome byList = RunIn(folder, Tools("pgnlist2game six.txt listed.game"));
  ASSERT_EQ(byList.status, 0);
  const Outcome merged = RunIn(folder, Tools(merge));
  EXPECT_EQ(merged.status, 0);
  EXPECT_EQ(merged.err, "");
  EXPECT_EQ(ReadWholeFile(folder + "/merged.game"), ReadWholeFile(folder + "/listed.game"));
  EXPECT_TRUE(EndsWith(merged.out, "\nCONVERTED GAMES: 104\n")) << merged.out;
  EXPECT_TRUE(EndsWith(byList.out, "\nCONVERTED GAMES: 104\n")) << byList.out;
  // f3.game holds a.pgn's game again: skipped, as in the list.
  EXPECT_NE(merged.out.find("Warning: game 1 (skipped) file: f3.game\nconverted: 0 games. (skipped: 1)\n"
                            "file: f3.game \t\tfinished\n"),
            std::string::npos)
      << merged.out;
  // Merging again adds nothing.
  const Outcome again = RunIn(folder, Tools("gamemerge merged.game f0.game"));
  EXPECT_EQ(again.out, "Warning: game 1 (skipped) file: f0.game\nconverted: 0 games. (skipped: 1)\n"
                       "file: f0.game \t\tfinished\n\nCONVERTED GAMES: 0\n");
  EXPECT_EQ(ReadWholeFile(folder + "/merged.game"), ReadWholeFile(folder + "/listed.game"));
  RemoveDirectoryOfPassedTest(folder);
}

TEST(ToolsGameMerge, UnusableInputsFailTheMerge) {
  struct Case {
    const char* name;
    std::string bytes;    // the second input's bytes; empty: the file is missing
    std::string printed;  // what gamemerge prints after the first input's lines
    bool thirdMerged;     // whether the merge goes on to the third input
  };
  const Case cases[] = {
      {"missing", "", "Cannot open GAME input file: 'second.game'\n", true},
      {"cut off", std::string("\x02\x80\x24", 3),
       "converted: 0 games. (skipped: 0)\nWarning: GAME input file ends inside a game record: 'second.game'\n",
       false},
      {"result 0", std::string("\x02\x00\x24\x0D\x1C\x03", 6),
       "converted: 0 games. (skipped: 0)\nERROR: WRONG RESULT file: second.game\n", false},
  };
  for (const Case& c : cases) {
    const std::string folder = MakeTemporaryDirectory("tools-merge-unusable");
    WriteInputs(folder);
    ASSERT_EQ(RunIn(folder, Tools("pgn2game a.pgn first.game")).status, 0);
    ASSERT_EQ(RunIn(folder, Tools("pgn2game b.pgn third.game")).status, 0);
    if (!c.bytes.empty()) Write(folder + "/second.game", c.bytes);
    const Outcome outcome = RunIn(folder, Tools("gamemerge out.game first.game second.game third.game"));
    EXPECT_EQ(outcome.status, 1) << c.name;
    const std::string firstLines = "converted: 1 games. (skipped: 0)\nfile: first.game \t\tfinished\n";
    const std::string thirdLines =
        "converted: 1 games. (skipped: 0)\nfile: third.game \t\tfinished\n\nCONVERTED GAMES: 2\n";
    EXPECT_EQ(outcome.out, firstLines + c.printed + (c.thirdMerged ? thirdLines : "")) << c.name;
    const std::string expected = ReadWholeFile(folder + "/first.game") +
                                 (c.thirdMerged ? ReadWholeFile(folder + "/third.game") : "");
    EXPECT_EQ(ReadWholeFile(folder + "/out.game"), expected) << c.name;
    RemoveDirectoryOfPassedTest(folder);
  }
}

// ---- Failed writes and unusable files: the exit status, the message, and the bytes left on disk. ----

// A 64 KB file system at folder/disk for the case, removed again at the end; false where none can be mounted
// (it needs root).
bool MountSmallDisk(const std::string& folder) {
  std::filesystem::create_directory(folder + "/disk");
  return std::system(("mount -t tmpfs -o size=64k zelkor-test '" + folder + "/disk' 2> /dev/null").c_str()) == 0;
}
void UnmountSmallDisk(const std::string& folder) { std::system(("umount '" + folder + "/disk' 2> /dev/null").c_str()); }

struct FailureCase {
  const char* name;
  bool smallDisk;       // disk/ is a 64 KB file system
  const char* prepare;  // shell commands run in the folder first ($TOOLS is zelkor-tools), or empty
  const char* command;  // the conversion: command word and two file names
  const char* printed;  // all that the conversion prints
  const char* kept;     // files whose bytes must be the same afterwards, separated by blanks
  const char* absent;   // files that must not exist afterwards
  const char* same = "";  // two files that must hold the same bytes afterwards, or empty
  bool endsOnly = false;  // `printed` is only the end of what the conversion prints
};

// in.game holds the game of a.pgn; on the small disk (cases labelled deep: they take a second each) many.pgn and
// many.game hold 600 generated games, more than it takes even as a game file or compressed positions. A record
// that cannot be played (e2e5) ends an output behind the games before it.
const FailureCase FailureCases[] = {
    {"FullDevicePositions", false, "", "game2pos in.game /dev/full",
     "ERROR: cannot write DB output file: '/dev/full' (No space left on device)\n", "", ""},
    {"FullDevicePgn", false, "", "game2pgn in.game /dev/full",
     "ERROR: cannot write PGN output file: '/dev/full' (No space left on device)\n", "", ""},
    {"FullDevicePositionsGz", false, "ln -s /dev/full full.gz", "game2pos in.game full.gz",
     "ERROR: cannot write DB output file: 'full.gz' (No space left on device)\n", "", ""},
    {"FullDevicePgnGz", false, "ln -s /dev/full full.gz", "game2pgn in.game full.gz",
     "ERROR: cannot write PGN output file: 'full.gz' (No space left on device)\n", "", ""},
    {"FullDevicePositionsBz2", false, "ln -s /dev/full full.bz2", "game2pos in.game full.bz2",
     "ERROR: cannot write DB output file: 'full.bz2' (No space left on device)\n", "", ""},
    {"FullDevicePgnBz2", false, "ln -s /dev/full full.bz2", "game2pgn in.game full.bz2",
     "ERROR: cannot write PGN output file: 'full.bz2' (No space left on device)\n", "", ""},
    {"FullDevicePositionsZst", false, "ln -s /dev/full full.zst", "game2pos in.game full.zst",
     "ERROR: cannot write DB output file: 'full.zst' (No space left on device)\n", "", ""},
    {"FullDevicePgnZst", false, "ln -s /dev/full full.zst", "game2pgn in.game full.zst",
     "ERROR: cannot write PGN output file: 'full.zst' (No space left on device)\n", "", ""},
    {"FullDevicePositionsXz", false, "ln -s /dev/full full.xz", "game2pos in.game full.xz",
     "ERROR: cannot write DB output file: 'full.xz' (No space left on device)\n", "", ""},
    {"FullDevicePgnXz", false, "ln -s /dev/full full.xz", "game2pgn in.game full.xz",
     "ERROR: cannot write PGN output file: 'full.xz' (No space left on device)\n", "", ""},
    {"DeepFullDiskNewPositions", true, "", "game2pos many.game disk/out.pos",
     "ERROR: cannot write DB output file: 'disk/out.pos' (No space left on device)\n", "", "disk/out.pos"},
    {"DeepFullDiskNewCompressedPositions", true, "", "game2pos many.game disk/out.pos.xz",
     "ERROR: cannot write DB output file: 'disk/out.pos.xz' (No space left on device)\n", "", "disk/out.pos.xz"},
    {"DeepFullDiskAppendedPgn", true, "cp a.pgn disk/old.pgn", "game2pgn many.game disk/old.pgn",
     "ERROR: cannot write PGN output file: 'disk/old.pgn' (No space left on device)\n", "disk/old.pgn", ""},
    {"DeepFullDiskAppendedCompressedPositions", true, "$TOOLS game2pos in.game disk/old.pos.gz > /dev/null",
     "game2pos many.game disk/old.pos.gz",
     "ERROR: cannot write DB output file: 'disk/old.pos.gz' (No space left on device)\n", "disk/old.pos.gz", ""},
    {"DeepFullDiskAppendedGameFile", true, "$TOOLS pgn2game a.pgn disk/old.game > /dev/null",
     "pgn2game many.pgn disk/old.game",
     "ERROR: cannot write GAME output file: 'disk/old.game' (No space left on device)\n", "disk/old.game", ""},
    // Every game twice in a row: the duplicate test reads the file back, and the failing flush comes in its seek.
    {"DeepFullDiskGameFileWhileLookingForDuplicates", true,
     "$TOOLS pgn2game a.pgn disk/old.game > /dev/null; "
     "awk 'BEGIN { RS = \"\\\\[Event \" } NR > 1 { printf \"[Event %s[Event %s\", $0, $0 }' many.pgn > twice.pgn",
     "pgn2game twice.pgn disk/old.game",
     "ERROR: cannot write GAME output file: 'disk/old.game' (No space left on device)\n", "disk/old.game", "", "", true},
    {"DeepFullDiskNewGameFile", true, "", "pgn2game many.pgn disk/new.game",
     "ERROR: cannot write GAME output file: 'disk/new.game' (No space left on device)\n", "", "disk/new.game"},
    {"DeepFullDiskGameFileOfAList", true, "$TOOLS pgn2game a.pgn disk/old.game > /dev/null; echo many.pgn > many.txt",
     "pgnlist2game many.txt disk/old.game",
     "ERROR: cannot write GAME output file: 'disk/old.game' (No space left on device)\n", "disk/old.game", ""},
    {"FolderAsPgnInput", false, "mkdir folder", "pgn2game folder out.game",
     "Cannot open PGN input file: 'folder' (not a regular file)\n", "", "out.game"},
    {"FolderAsListInput", false, "mkdir folder", "pgnlist2game folder out.game",
     "Cannot open PGN input file: 'folder' (not a regular file)\n", "", "out.game"},
    {"FolderAsGameInput", false, "mkdir folder", "game2pgn folder out.pgn",
     "Cannot open GAME input file: 'folder' (not a regular file)\n", "", "out.pgn"},
    {"DeviceAsGameInput", false, "", "game2pos /dev/zero out.pos",
     "Cannot open GAME input file: '/dev/zero' (not a regular file)\n", "", "out.pos"},
    {"GameInputAsPgnOutput", false, "", "game2pgn in.game in.game",
     "Cannot create PGN output file: 'in.game' (same file as the GAME input file)\n", "in.game", ""},
    {"GameInputAsPositionOutputThroughALink", false, "ln in.game linked.game", "game2pos in.game linked.game",
     "Cannot create DB output file: 'linked.game' (same file as the GAME input file)\n", "in.game", ""},
    {"PgnInputAsGameOutput", false, "", "pgn2game a.pgn a.pgn",
     "Cannot create GAME output file: 'a.pgn' (same file as the PGN input file)\n", "a.pgn", ""},
    {"ListAsGameOutputThroughALink", false, "ln list.txt list.game", "pgnlist2game list.txt list.game",
     "Cannot create GAME output file: 'list.game' (same file as the PGN input file)\n", "list.txt", ""},
    {"ImpossibleMoveInGameToPgn", false, "cp in.game bad.game; printf '\\001\\200\\034\\015' >> bad.game; $TOOLS game2pgn in.game good.pgn > /dev/null",
     "game2pgn bad.game out.pgn", "ERROR: WRONG MOVE\nconverted: 1 games.\n", "", "", "out.pgn good.pgn"},
    {"ImpossibleMoveInGameToPositions", false, "cp in.game bad.game; printf '\\001\\200\\034\\015' >> bad.game; $TOOLS game2pos in.game good.pos > /dev/null",
     "game2pos bad.game out.pos", "ERROR: WRONG MOVE\nconverted: 1 games.\n", "", "", "out.pos good.pos"},
    {"EmptyGzip", false, ": > e.pgn.gz", "pgn2game e.pgn.gz out.game",
     "converted: 0 games. (skipped: 0)\nERROR: DAMAGED COMPRESSED INPUT file: e.pgn.gz\n", "", ""},
    {"EmptyBzip2", false, ": > e.pgn.bz2", "pgn2game e.pgn.bz2 out.game",
     "converted: 0 games. (skipped: 0)\nERROR: DAMAGED COMPRESSED INPUT file: e.pgn.bz2\n", "", ""},
    {"EmptyZstd", false, ": > e.pgn.zst", "pgn2game e.pgn.zst out.game",
     "converted: 0 games. (skipped: 0)\nERROR: DAMAGED COMPRESSED INPUT file: e.pgn.zst\n", "", ""},
    {"EmptyXz", false, ": > e.pgn.xz", "pgn2game e.pgn.xz out.game",
     "converted: 0 games. (skipped: 0)\nERROR: DAMAGED COMPRESSED INPUT file: e.pgn.xz\n", "", ""},
};

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The names of the files under the folder that a conversion left under a temporary name.
std::string TemporaryFilesIn(const std::string& folder) {
  std::string found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().string().find(".incomplete") != std::string::npos) found += entry.path().string() + "\n";
  }
  return found;
}

// The generated games that fill the small disk, made once for all cases.
const std::string& ManyGamesFolder() {
  static const std::string folder = [] {
    std::string made = MakeTemporaryDirectory("tools-many-games");
    RunIn(made, Tools("makegames 600 many.pgn 7") + " && " + Tools("pgn2game many.pgn many.game"));
    return made;
  }();
  return folder;
}

class ToolsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ToolsFailure, ExitsWithAMessageAndLeavesTheOldBytes) {
  const FailureCase& c = GetParam();
  const std::string tools = MakeTemporaryDirectory("tools-failure");
  const std::string engine = MakeTemporaryDirectory("engine-failure");
  std::vector<std::string> mounted;
  struct Unmount {
    std::vector<std::string>& folders;
    ~Unmount() {
      for (const std::string& folder : folders) UnmountSmallDisk(folder);
    }
  } unmount{mounted};
  std::map<std::string, std::string> before;
  for (const std::string& folder : {tools, engine}) {
    WriteInputs(folder);
    ASSERT_EQ(RunIn(folder, Tools("pgn2game a.pgn in.game")).status, 0);
    if (c.smallDisk) {
      if (!MountSmallDisk(folder)) {
        for (const std::string& made : {tools, engine}) {
          if (!mounted.empty()) UnmountSmallDisk(made);
          RemoveDirectoryOfPassedTest(made);
        }
        mounted.clear();
        GTEST_SKIP() << "no 64 KB tmpfs can be mounted here (it needs root)";
      }
      mounted.push_back(folder);
      for (const char* name : {"many.pgn", "many.game"}) {
        std::filesystem::copy_file(ManyGamesFolder() + "/" + name, folder + "/" + name);
      }
    }
    if (*c.prepare != 0) {
      ASSERT_EQ(RunIn(folder, std::string("(TOOLS=") + ZELKOR_TOOLS_BINARY + "; " + c.prepare + ")").status, 0);
    }
    for (const std::string& name : Words(c.kept)) before[name] = ReadWholeFile(folder + "/" + name);
  }

  const Outcome byTools = RunIn(tools, Tools(c.command));
  EXPECT_EQ(byTools.status, 1);
  if (c.endsOnly) {
    EXPECT_TRUE(EndsWith(byTools.out, c.printed)) << byTools.out;
    EXPECT_NE(byTools.out.find("(skipped)"), std::string::npos) << "no duplicate was looked for";
  } else {
    EXPECT_EQ(byTools.out, std::string(c.printed));
  }
  EXPECT_EQ(byTools.err, "");
  const Outcome byEngine = RunIn(engine, Engine(""), std::string("xboard\n") + c.command + "\nquit\n");
  EXPECT_EQ(byEngine.status, 0);
  EXPECT_TRUE(EndsWith(byEngine.out, std::string(c.printed))) << "engine printed:\n" << byEngine.out;

  for (const std::string& folder : {tools, engine}) {
    SCOPED_TRACE(folder);
    for (const std::string& name : Words(c.kept)) {
      EXPECT_EQ(ReadWholeFile(folder + "/" + name), before[name]) << name << " lost its old bytes";
    }
    for (const std::string& name : Words(c.absent)) {
      EXPECT_FALSE(std::filesystem::exists(folder + "/" + name)) << name;
    }
    // Nothing half written under a temporary name, and nothing made when an input was refused.
    EXPECT_EQ(TemporaryFilesIn(folder), "");
  }
  if (*c.same != 0) {
    const std::vector<std::string> same = Words(c.same);
    EXPECT_EQ(ReadWholeFile(tools + "/" + same[0]), ReadWholeFile(tools + "/" + same[1]));
    EXPECT_FALSE(ReadWholeFile(tools + "/" + same[1]).empty());
  }
  mounted.clear();
  for (const std::string& folder : {tools, engine}) {
    if (c.smallDisk) UnmountSmallDisk(folder);
    RemoveDirectoryOfPassedTest(folder);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolsFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& test) { return std::string(test.param.name); });

// gamemerge is no command of the engine: its failures are checked here, by the same rules.
TEST(ToolsGameMerge, RefusesItsOutputAsAnInputAndPassesOverFolders) {
  const std::string folder = MakeTemporaryDirectory("tools-merge-refused");
  WriteInputs(folder);
  ASSERT_EQ(RunIn(folder, Tools("pgn2game a.pgn in.game")).status, 0);
  ASSERT_EQ(RunIn(folder, Tools("pgn2game b.pgn b.game")).status, 0);
  ASSERT_EQ(RunIn(folder, "ln in.game linked.game && mkdir folder").status, 0);
  const std::string before = ReadWholeFile(folder + "/in.game");
  for (const char* command : {"gamemerge in.game b.game in.game", "gamemerge linked.game b.game in.game"}) {
    const Outcome refused = RunIn(folder, Tools(command));
    EXPECT_EQ(refused.status, 1) << command;
    const std::string output = Words(command)[1];
    EXPECT_EQ(refused.out, "Cannot create GAME output file: '" + output + "' (same file as the GAME input file)\n")
        << command;
    EXPECT_EQ(ReadWholeFile(folder + "/in.game"), before) << command;
  }
  const Outcome folderInput = RunIn(folder, Tools("gamemerge out.game folder b.game"));
  EXPECT_EQ(folderInput.status, 1);
  EXPECT_EQ(folderInput.out, "Cannot open GAME input file: 'folder' (not a regular file)\n"
                             "converted: 1 games. (skipped: 0)\nfile: b.game \t\tfinished\n\nCONVERTED GAMES: 1\n");
  EXPECT_EQ(ReadWholeFile(folder + "/out.game"), ReadWholeFile(folder + "/b.game"));
  EXPECT_EQ(TemporaryFilesIn(folder), "");
  RemoveDirectoryOfPassedTest(folder);
}

// A full disk: a new merged file is not left at all, an appended one keeps exactly its old bytes.
TEST(ToolsGameMerge, DeepFullDiskTakesTheMergeBack) {
  const std::string folder = MakeTemporaryDirectory("tools-merge-full");
  WriteInputs(folder);
  if (!MountSmallDisk(folder)) {
    RemoveDirectoryOfPassedTest(folder);
    GTEST_SKIP() << "no 64 KB tmpfs can be mounted here (it needs root)";
  }
  struct Unmount {
    const std::string& folder;
    ~Unmount() { UnmountSmallDisk(folder); }
  } unmount{folder};
  std::filesystem::copy_file(ManyGamesFolder() + "/many.game", folder + "/many.game");
  ASSERT_EQ(RunIn(folder, Tools("pgn2game a.pgn disk/old.game")).status, 0);
  const std::string before = ReadWholeFile(folder + "/disk/old.game");
  const Outcome created = RunIn(folder, Tools("gamemerge disk/new.game many.game"));
  EXPECT_EQ(created.status, 1);
  EXPECT_EQ(created.out, "ERROR: cannot write GAME output file: 'disk/new.game' (No space left on device)\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/disk/new.game"));
  const Outcome appended = RunIn(folder, Tools("gamemerge disk/old.game many.game"));
  EXPECT_EQ(appended.status, 1);
  EXPECT_EQ(appended.out, "ERROR: cannot write GAME output file: 'disk/old.game' (No space left on device)\n");
  EXPECT_EQ(ReadWholeFile(folder + "/disk/old.game"), before);
  EXPECT_EQ(TemporaryFilesIn(folder), "");
  UnmountSmallDisk(folder);
  RemoveDirectoryOfPassedTest(folder);
}

// ---- Help, version and unusable command lines. ----

const char* const ToolCommands[] = {"pgn2game", "pgnlist2game", "game2pgn",  "game2pos", "perft",
                                    "bench",    "wac",          "makebook", "makegames", "gamemerge"};

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = MakeTemporaryDirectory("command-line"); }
  void TearDown() override { RemoveDirectoryOfPassedTest(folder_); }
  std::string folder_;
};

TEST_F(CommandLine, VersionsComeFromTheProject) {
  const Outcome tools = RunIn(folder_, Tools("--version"));
  EXPECT_EQ(tools.status, 0);
  EXPECT_EQ(tools.out, std::string("zelkor-tools ") + zelkor::Version + "\n");
  const Outcome engine = RunIn(folder_, Engine("--version"));
  EXPECT_EQ(engine.status, 0);
  EXPECT_EQ(engine.out, std::string("Zelkor ") + zelkor::Version + "\n");
}

TEST_F(CommandLine, EveryCommandHasHelp) {
  const Outcome overview = RunIn(folder_, Tools("--help"));
  EXPECT_EQ(overview.status, 0);
  EXPECT_EQ(overview.err, "");
  for (const char* command : ToolCommands) {
    EXPECT_NE(overview.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    const Outcome help = RunIn(folder_, Tools(std::string(command) + " --help"));
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.out.rfind(std::string("usage: zelkor-tools ") + command + " ", 0), 0u) << help.out;
    EXPECT_GT(help.out.size(), 80u) << command << " explains too little";
    EXPECT_EQ(help.err, "") << command;
  }
}

TEST_F(CommandLine, EngineHelpSaysHowAnInterfaceStartsIt) {
  const Outcome help = RunIn(folder_, Engine("--help"));
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("xboard protocol, version 2"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("xboard -fcp zelkor"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("It also speaks UCI"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\"Zelkor.book\""), std::string::npos) << help.out;
}

TEST_F(CommandLine, UnusableCommandLinesExitWithUsage) {
  struct Case {
    std::string commandLine;
    std::string error;  // the beginning of what standard error says
  };
  const Case cases[] = {
      {Tools(""), "zelkor-tools "},
      {Tools("frobnicate"), "zelkor-tools: unknown command 'frobnicate'"},
      {Tools("pgn2game a.pgn"), "usage: zelkor-tools pgn2game <pgn file> <game file>\n"},
      {Tools("game2pos a b c"), "usage: zelkor-tools game2pos <game file> <position file>\n"},
      {Engine("--frobnicate"), "zelkor: unknown argument '--frobnicate'"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunIn(folder_, c.commandLine);
    EXPECT_EQ(outcome.status, 2) << c.commandLine;
    EXPECT_EQ(outcome.out, "") << c.commandLine;
    EXPECT_EQ(outcome.err.rfind(c.error, 0), 0u) << c.commandLine << "\n" << outcome.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/a.pgn"));
}

}  // namespace
