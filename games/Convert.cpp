#include "games/Convert.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "games/GameRecord.h"
#include "games/Pgn.h"
#include "platform/Log.h"
#include "position/Setup.h"
#include "setup/NewPosition.h"

namespace zelkor {

namespace {

constexpr int ListLineSize = 255;  // at most 254 characters of a list line

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

void SetUpStartPosition() { SetupPosition(StartPositionText, false); }

// How the conversion of one PGN file ended: at its end, with a file it could not use (a list goes on with
// the next file), or with a reader's error (which ends a list).
enum class FileOutcome { Finished, Unusable, Stopped };

// One PGN file into the game file.
FileOutcome ConvertOnePgnFile(const char* pgnName, const char* gameName, int& total) {
  FileCloser pgnFile{std::fopen(pgnName, "rb")};
  if (!pgnFile.file) {
    std::printf("Cannot open PGN input file: '%s'\n", pgnName);
    return FileOutcome::Unusable;
  }
  std::fstream gameFile(gameName, std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
  if (!gameFile) {
    std::printf("Cannot create GAME output file: '%s'\n", gameName);
    return FileOutcome::Unusable;
  }
  SetUpStartPosition();

  PgnStream stream(pgnFile.file);
  GameRecord record;
  GameIndex index;
  int converted = 0;
  int skipped = 0;
  try {
    // The games already in the file, read once, so duplicates are found without rescanning it.
    if (!index.Load(gameFile)) {
      // Appending behind a broken record would make every later record unreadable.
      std::printf("Warning: GAME file ends inside a game record, nothing added: '%s'\n", gameName);
      return FileOutcome::Unusable;
    }
    gameFile.clear();
    gameFile.seekp(0, std::ios::end);
    SkipBetweenGames(stream);
    while (stream.Good()) {
      if (ReadPgnGame(record, stream) != 0 && !index.Contains(record)) {
        WriteGameRecord(record, gameFile);
        index.Add(record);
        ++converted;
        ++total;
      } else {
        ++skipped;
        std::printf("Warning: game %d (skipped) file: %s\n", converted + skipped, pgnName);
      }
      SkipBetweenGames(stream);
    }
  } catch (const GameFileError& error) {
    gameFile.close();
    std::printf("converted: %d games. (skipped: %d)\n", converted, skipped);
    std::printf("ERROR: %s file: %s\n", error.text, pgnName);
    LogLine("converted: ", converted, "\tskipped: ", skipped);
    LogLine("ERROR: ", error.text);
    return FileOutcome::Stopped;
  }
  std::printf("converted: %d games. (skipped: %d)\n", converted, skipped);
  std::printf("file: %s \t\tfinished\n", pgnName);
  LogLine("<<< OK:\t", pgnName, "\t>>>");
  return FileOutcome::Finished;
}

// The end of a game-file conversion: success, or the warning that the file was cut off inside a record.
bool ReportGamesRead(const char* gameName, bool cutOff, int converted) {
  if (cutOff) {
    std::printf("Warning: GAME input file ends inside a game record: '%s'\n", gameName);
  } else {
    std::printf("OK\n");
  }
  std::printf("converted: %d games.\n", converted);
  return !cutOff;
}

}  // namespace

bool ConvertPgnFile(const char* pgnName, const char* gameName, int& total) {
  return ConvertOnePgnFile(pgnName, gameName, total) == FileOutcome::Finished;
}

bool ConvertPgnList(const char* listName, const char* gameName) {
  FileCloser listFile{std::fopen(listName, "rb")};
  if (!listFile.file) {
    std::printf("Cannot open PGN input file: '%s'\n", listName);
    return false;
  }
  int total = 0;
  bool allFinished = true;
  char line[ListLineSize];
  for (;;) {
    int length = 0;
    bool tooLong = false;
    int c = std::fgetc(listFile.file);
    if (c == EOF) break;
    for (; c != EOF && c != '\n'; c = std::fgetc(listFile.file)) {
      if (length < ListLineSize - 1) {
        line[length++] = static_cast<char>(c);
      } else {
        tooLong = true;
      }
    }
    if (length > 0 && line[length - 1] == '\r') --length;
    line[length] = '\0';
    // A cut name could open some other file: a line too long for a name is reported and passed over.
    if (tooLong) {
      std::printf("Warning: name too long in list file (skipped): '%s...'\n", line);
      allFinished = false;
      continue;
    }
    if (length == 0) continue;
    const FileOutcome outcome = ConvertOnePgnFile(line, gameName, total);
    if (outcome == FileOutcome::Stopped) return false;
    if (outcome == FileOutcome::Unusable) allFinished = false;
  }
  std::printf("\nCONVERTED GAMES: %d\n", total);
  return allFinished;
}

bool ConvertGamesToPgn(const char* gameName, const char* pgnName) {
  std::ifstream gameFile(gameName, std::ios::binary);
  if (!gameFile) {
    std::printf("Cannot open GAME input file: '%s'\n", gameName);
    return false;
  }
  // Binary, as the position file: LF line ends and the same bytes on every system.
  std::ofstream pgnFile(pgnName, std::ios::app | std::ios::binary);
  if (!pgnFile) {
    std::printf("Cannot create PGN output file: '%s'\n", pgnName);
    return false;
  }
  GameRecord record;
  int converted = 0;
  bool cutOff = false;
  try {
    while (ReadGameRecord(record, gameFile, &cutOff)) {
      WritePgnGame(record, pgnFile);
      ++converted;
    }
  } catch (const GameFileError& error) {
    std::printf("ERROR: %s\n", error.text);
    std::printf("converted: %d games.\n", converted);
    return false;
  }
  return ReportGamesRead(gameName, cutOff, converted);
}

bool ConvertGamesToPositions(const char* gameName, const char* dbName) {
  std::ifstream gameFile(gameName, std::ios::binary);
  if (!gameFile) {
    std::printf("Cannot open GAME input file: '%s'\n", gameName);
    return false;
  }
  std::ofstream dbFile(dbName, std::ios::app | std::ios::binary);
  if (!dbFile) {
    std::printf("Cannot create DB output file: '%s'\n", dbName);
    return false;
  }
  SetUpStartPosition();
  GameRecord record;
  int converted = 0;
  bool cutOff = false;
  try {
    while (ReadGameRecord(record, gameFile, &cutOff)) {
      WriteDbGame(record, dbFile, 0);
      ++converted;
    }
  } catch (const GameFileError& error) {
    std::printf("ERROR: %s\n", error.text);
    std::printf("converted: %d games.\n", converted);
    return false;
  }
  return ReportGamesRead(gameName, cutOff, converted);
}

}  // namespace zelkor
