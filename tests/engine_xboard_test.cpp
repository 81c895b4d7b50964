// A short match in the real interface: xboard, without a display, runs the engine against Fairy-Max with
// pondering on, checking every move and claim, and calling the flag on a time loss.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/EngineProcess.h"

using namespace zelkor::testing;

namespace {

// The first executable of that name in the usual places and on the path; empty when there is none.
std::string FindProgram(const std::string& name) {
  std::vector<std::string> folders = {"/usr/games", "/usr/bin", "/usr/local/bin"};
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    for (std::size_t start = 0, end; start <= all.size(); start = end + 1) {
      end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      folders.push_back(all.substr(start, end - start));
    }
  }
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/" + name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

struct Game {
  std::string white, black, result, termination;
  int plies = 0;
};

// The games of a PGN file as xboard saves them: tags, then numbered SAN moves with comments, the last of
// which (before the result) says why the game ended.
std::vector<Game> ReadGames(const std::string& pgn) {
  std::vector<Game> games;
  std::istringstream in(pgn);
  std::string line, movetext;
  Game current;
  bool inGame = false;
  auto isMoveNumber = [](const std::string& word) {
    std::size_t digits = word.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string::npos && word.find_first_not_of('.', digits) == std::string::npos;
  };
  auto finish = [&] {
    std::string lastComment;
    for (std::size_t at = 0; at < movetext.size();) {
      if (std::isspace(static_cast<unsigned char>(movetext[at]))) {
        ++at;
      } else if (movetext[at] == '{') {
        std::size_t end = movetext.find('}', at);
        if (end == std::string::npos) end = movetext.size() - 1;
        lastComment = movetext.substr(at, end + 1 - at);
        at = end + 1;
      } else {
        std::size_t end = movetext.find_first_of(" \t\n{", at);
        if (end == std::string::npos) end = movetext.size();
        std::string word = movetext.substr(at, end - at);
        bool result = word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
        if (!result && !isMoveNumber(word)) ++current.plies;
        at = end;
      }
    }
    current.termination = lastComment;
    games.push_back(current);
    current = Game();
    movetext.clear();
  };
  while (std::getline(in, line)) {
    std::size_t space = line.find(' '), quote = line.find('"');
    bool tag = line.size() > 4 && line.front() == '[' && line.compare(line.size() - 2, 2, "\"]") == 0 &&
               space != std::string::npos && quote == space + 1;
    if (tag) {
      if (inGame && !movetext.empty()) finish();
      inGame = true;
      std::string name = line.substr(1, space - 1), value = line.substr(quote + 1, line.size() - 3 - quote);
      if (name == "White") current.white = value;
      if (name == "Black") current.black = value;
      if (name == "Result") current.result = value;
    } else {
      movetext += line + "\n";
    }
  }
  if (inGame) finish();
  return games;
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TEST(EngineXboardMatch, TwoGamesAgainstFairyMaxEndRegularly) {
  std::string xboard = FindProgram("xboard"), xvfb = FindProgram("xvfb-run"), fairymax = FindProgram("fairymax");
  if (xboard.empty() || xvfb.empty() || fairymax.empty()) GTEST_SKIP() << "xboard, xvfb-run or fairymax missing";

  std::string directory = MakeTemporaryDirectory("engine-xboard");
  // The engine plays its first moves from the shipped book, as it does for a user.
  std::filesystem::path book = std::filesystem::path(ZELKOR_TEST_DATA) / "../../share/Zelkor.book";
  if (std::filesystem::exists(book)) std::filesystem::copy_file(book, directory + "/Zelkor.book");
  std::string pgn = directory + "/games.pgn", debug = directory + "/xboard.debug";
  // 40 moves in 10 seconds each, pondering on; xboard checks moves and claims and calls the flag itself.
  // xboard finds the user's settings file through the password database, not HOME: it gets one of its own
  // here and saves nothing.
  std::vector<std::string> arguments = {
      "-a", xboard, "-noGUI", "-fcp", ZELKOR_ENGINE_BINARY, "-fd", directory, "-scp", fairymax, "-sd", directory,
      "-matchGames", "2", "-mps", "40", "-tc", "0:10", "-ponderNextMove", "true", "-testLegality", "true",
      "-testClaims", "true", "-autoCallFlag", "true", "-adjudicateDrawMoves", "150", "-saveGameFile", pgn,
      "-debugMode", "true", "-nameOfDebugFile", debug, "-popupExitMessage", "false",
      "-settingsFile", directory + "/xboardrc", "-saveSettingsFile", directory + "/xboardrc",
      "-saveSettingsOnExit", "false"};
  EngineProcess match(xvfb, arguments, directory);
  match.CloseInput();
  std::optional<int> status = match.WaitForExit(480000);
  ASSERT_TRUE(status.has_value()) << "the match did not end";

  std::vector<Game> games = ReadGames(ReadWholeFile(pgn));
  ASSERT_EQ(games.size(), 2u) << ReadWholeFile(pgn);
  // Illegal moves, false claims and crashes end a game irregularly whoever commits them. A loss on time
  // counts against the engine only: on a loaded machine the sanitizer builds can starve the opponent.
  const char* irregular[] = {"illegal", "false", "claim", "crash", "exit", "disconnect", "forfeit", "stall", "error"};
  for (const Game& game : games) {
    std::cout << game.white << " - " << game.black << ": " << game.result << " " << game.termination << ", "
              << game.plies << " plies\n";
    EXPECT_NE(game.result, "*") << game.termination;
    for (const char* word : irregular) {
      EXPECT_EQ(Lowered(game.termination).find(word), std::string::npos) << game.termination;
    }
    for (const char* winner : {"White", "Black"}) {
      if (game.termination.find(std::string(winner) + " wins on time") == std::string::npos) continue;
      const std::string& loser = winner == std::string("White") ? game.black : game.white;
      // The engine names itself "Zelkor <version>" in the tags.
      EXPECT_EQ(Lowered(loser).find("zelkor"), std::string::npos) << game.termination;
    }
  }
  // The engine's standard error reaches xboard's: no sanitizer may have spoken.
  ExpectNoSanitizerReport(directory);
  RemoveDirectoryOfPassedTest(directory);
}
