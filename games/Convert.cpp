#include "games/Convert.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "games/Compressed.h"
#include "games/GameRecord.h"
#include "games/Pgn.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Terminal.h"
#include "position/Setup.h"

namespace zelkor {

namespace {

constexpr int ListLineSize = 255;  // at most 254 characters of a list line

constexpr int ProgressEvery = 1024;          // games between looks at the clock
constexpr uint32_t ProgressIntervalMs = 500;  // between two progress lines

// A progress line on standard error, rewritten in place, while standard error is a terminal; nothing
// otherwise, so that logs and pipes see exactly the command's own output.
class Progress {
 public:
  Progress() : shown_(ErrorIsTerminal()), start_(ProcessTicks()), last_(start_) {}
  // Cheap enough for every game; true when it is time for a new line.
  bool Due(int games) {
    if (!shown_ || games % ProgressEvery != 0 || ProcessTicks() - last_ < ProgressIntervalMs) return false;
    last_ = ProcessTicks();
    return true;
  }
  void Show(int games, uint64_t bytesRead) const { Print(games, bytesRead, ProcessTicks()); }
  void Finish(int games, uint64_t bytesRead) {
    if (!shown_ || ProcessTicks() - start_ < ProgressIntervalMs) return;
    Print(games, bytesRead, ProcessTicks());
    std::fputc('\n', stderr);
  }

 private:
  void Print(int games, uint64_t bytesRead, uint32_t now) const {
    double seconds = std::max(1u, now - start_) / 1000.0;
    std::fprintf(stderr, "\r%d games, %.0f games/s, %.1f MB read ", games, games / seconds,
                 static_cast<double>(bytesRead) / 1e6);
    std::fflush(stderr);
  }
  bool shown_;
  uint32_t start_;
  uint32_t last_;
};

struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

// The board alone: a conversion neither reads nor writes the search's tables, and clearing them (13 MB) took
// a quarter of a 10,000-game conversion. The command loop wants a new setup after a conversion, and that
// clears them.
void SetUpStartPosition() { SetupBoard(StartPositionText); }

// Said before the usual "cannot open" line when the name asks for a compression this build lacks.
void ReportMissingCompression(const char* name) {
  const Compression compression = CompressionOf(name);
  if (!CompressionBuilt(compression)) {
    std::printf("Compressed files are not supported by this build: '%s'\n", name);
    if (const char* package = CompressionPackage(compression)) {
      std::printf("Install %s and build again for them.\n", package);
    }
  }
}

// How the conversion of one PGN file ended: at its end, with a file it could not use (a list goes on with
// the next file), or with a reader's error (which ends a list).
enum class FileOutcome { Finished, Unusable, Stopped };

// One PGN file into the game file.
FileOutcome ConvertOnePgnFile(const char* pgnName, const char* gameName, int& total) {
  InputFile pgnFile;
  if (!pgnFile.Open(pgnName)) {
    ReportMissingCompression(pgnName);
    std::printf("Cannot open PGN input file: '%s'\n", pgnName);
    return FileOutcome::Unusable;
  }
  std::fstream gameFile(gameName, std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
  if (!gameFile) {
    std::printf("Cannot create GAME output file: '%s'\n", gameName);
    return FileOutcome::Unusable;
  }
  SetUpStartPosition();

  GameRecord record;
  GameIndex index;
  int converted = 0;
  int skipped = 0;
  Progress progress;
  PgnLogBatch logBatch;
  try {
    // The games already in the file, read once, so duplicates are found without rescanning it.
    if (!index.Load(gameFile)) {
      // Appending behind a broken record would make every later record unreadable.
      std::printf("Warning: GAME file ends inside a game record, nothing added: '%s'\n", gameName);
      return FileOutcome::Unusable;
    }
    gameFile.clear();
    gameFile.seekp(0, std::ios::end);
    PgnStream stream(pgnFile);
    SkipBetweenGames(stream);
    while (stream.Good()) {
      if (ReadPgnGame(record, stream) != 0 && !index.Contains(record, gameFile)) {
        WriteGameRecord(record, gameFile);
        index.Add(record);
        ++converted;
        ++total;
      } else {
        ++skipped;
        std::printf("Warning: game %d (skipped) file: %s\n", converted + skipped, pgnName);
      }
      if (progress.Due(converted + skipped)) progress.Show(converted + skipped, pgnFile.BytesRead());
      SkipBetweenGames(stream);
    }
  } catch (const GameFileError& error) {
    gameFile.close();
    progress.Finish(converted + skipped, pgnFile.BytesRead());
    std::printf("converted: %d games. (skipped: %d)\n", converted, skipped);
    std::printf("ERROR: %s file: %s\n", error.text, pgnName);
    logBatch.Flush();
    LogLine("converted: ", converted, "\tskipped: ", skipped);
    LogLine("ERROR: ", error.text);
    return FileOutcome::Stopped;
  }
  progress.Finish(converted + skipped, pgnFile.BytesRead());
  std::printf("converted: %d games. (skipped: %d)\n", converted, skipped);
  std::printf("file: %s \t\tfinished\n", pgnName);
  logBatch.Flush();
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

// Opens both files of a game-file conversion; `outputKind` names the output in the message when it cannot be
// made.
bool OpenGameConversion(std::ifstream& gameFile, const char* gameName, OutputFile& output, const char* outputName,
                        const char* outputKind) {
  gameFile.open(gameName, std::ios::binary);
  if (!gameFile) {
    std::printf("Cannot open GAME input file: '%s'\n", gameName);
    return false;
  }
  if (!output.Open(outputName)) {
    ReportMissingCompression(outputName);
    std::printf("Cannot create %s output file: '%s'\n", outputKind, outputName);
    return false;
  }
  return true;
}

// Hands every record of the game file to `convert`, showing progress; then the report, or the reading error
// with the count of games converted before it.
template <typename Convert>
bool ConvertGameRecords(std::ifstream& gameFile, const char* gameName, Convert convert) {
  GameRecord record;
  int converted = 0;
  bool cutOff = false;
  uint64_t bytesRead = 0;
  Progress progress;
  try {
    while (ReadGameRecord(record, gameFile, &cutOff)) {
      convert(record);
      ++converted;
      bytesRead += 2 * (static_cast<uint64_t>(PlyCount(record.header)) + 1);
      if (progress.Due(converted)) progress.Show(converted, bytesRead);
    }
  } catch (const GameFileError& error) {
    progress.Finish(converted, bytesRead);
    std::printf("ERROR: %s\n", error.text);
    std::printf("converted: %d games.\n", converted);
    return false;
  }
  progress.Finish(converted, bytesRead);
  return ReportGamesRead(gameName, cutOff, converted);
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
  std::ifstream gameFile;
  OutputFile pgnFile;
  if (!OpenGameConversion(gameFile, gameName, pgnFile, pgnName, "PGN")) return false;
  return ConvertGameRecords(gameFile, gameName,
                            [&](GameRecord& record) { WritePgnGame(record, pgnFile.Stream()); });
}

bool ConvertGamesToPositions(const char* gameName, const char* dbName) {
  std::ifstream gameFile;
  OutputFile dbFile;
  if (!OpenGameConversion(gameFile, gameName, dbFile, dbName, "DB")) return false;
  SetUpStartPosition();
  return ConvertGameRecords(gameFile, gameName,
                            [&](GameRecord& record) { WriteDbGame(record, dbFile.Stream(), 0); });
}

}  // namespace zelkor
