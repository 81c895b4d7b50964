// The installed programs' command lines, run as a person or a script runs them: the four conversions of
// zelkor-tools print exactly what the engine prints at its console for the same command and write the same
// files, their exit status says whether they ran to their end, and every command explains itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Version.h"
#include "support/EngineProcess.h"

namespace {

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
