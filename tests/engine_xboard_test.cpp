// A short match in the real interface: xboard, without a display, runs the engine against Fairy-Max with
// pondering on, checking every move and claim, and calling the flag on a time loss.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <regex>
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
  std::regex tag(R"re(\[(\w+) "([^"]*)"\])re");
  std::regex token(R"((\{[^}]*\})|(\d+\.+)|(1-0|0-1|1/2-1/2|\*)|([^\s{}]+))");
  std::istringstream in(pgn);
  std::string line, movetext;
  Game current;
  bool inGame = false;
  auto finish = [&] {
    std::string lastComment;
    for (auto it = std::sregex_iterator(movetext.begin(), movetext.end(), token); it != std::sregex_iterator();
         ++it) {
      if ((*it)[1].matched) {
        lastComment = (*it)[1].str();
      } else if ((*it)[4].matched) {
        ++current.plies;
      }
    }
    current.termination = lastComment;
    games.push_back(current);
    current = Game();
    movetext.clear();
  };
  while (std::getline(in, line)) {
    std::smatch match;
    if (std::regex_match(line, match, tag)) {
      if (inGame && !movetext.empty()) finish();
      inGame = true;
      if (match[1] == "White") current.white = match[2];
      if (match[1] == "Black") current.black = match[2];
      if (match[1] == "Result") current.result = match[2];
    } else {
      movetext += line + "\n";
    }
  }
  if (inGame) finish();
  return games;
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
  std::vector<std::string> arguments = {
      "-a", xboard, "-noGUI", "-fcp", ZELKOR_ENGINE_BINARY, "-fd", directory, "-scp", fairymax, "-sd", directory,
      "-matchGames", "2", "-mps", "40", "-tc", "0:10", "-ponderNextMove", "true", "-testLegality", "true",
      "-testClaims", "true", "-autoCallFlag", "true", "-adjudicateDrawMoves", "150", "-saveGameFile", pgn,
      "-debugMode", "true", "-nameOfDebugFile", debug, "-popupExitMessage", "false"};
  EngineProcess match(xvfb, arguments, directory);
  match.CloseInput();
  std::optional<int> status = match.WaitForExit(480000);
  ASSERT_TRUE(status.has_value()) << "the match did not end";

  std::vector<Game> games = ReadGames(ReadWholeFile(pgn));
  ASSERT_EQ(games.size(), 2u) << ReadWholeFile(pgn);
  // Illegal moves, false claims and crashes end a game irregularly whoever commits them. A loss on time
  // counts against the engine only: on a loaded machine the sanitizer builds can starve the opponent.
  std::regex irregular("illegal|false|claim|crash|exit|disconnect|forfeit|stall|error", std::regex::icase);
  std::regex onTime("(White|Black) wins on time");
  for (const Game& game : games) {
    std::cout << game.white << " - " << game.black << ": " << game.result << " " << game.termination << ", "
              << game.plies << " plies\n";
    EXPECT_NE(game.result, "*") << game.termination;
    EXPECT_FALSE(std::regex_search(game.termination, irregular)) << game.termination;
    std::smatch timeLoss;
    if (std::regex_search(game.termination, timeLoss, onTime)) {
      const std::string& loser = timeLoss[1] == "White" ? game.black : game.white;
      EXPECT_EQ(loser.find("zelkor"), std::string::npos) << game.termination;
    }
  }
  // The engine's standard error reaches xboard's: no sanitizer may have spoken.
  std::string errors = ReadWholeFile(directory + "/stderr.txt");
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}
