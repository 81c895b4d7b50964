#include "games/Convert.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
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

// A write to the game file that did not succeed, with its errno.
struct GameFileWriteFailure {
  int error;
};

// How the conversion of one PGN file ended: at its end, with a file it could not use (a list goes on with
// the next file), or with a reader's error or a failed write (which ends a list).
enum class FileOutcome { Finished, Unusable, Stopped };

// One PGN file into the game file.
FileOutcome ConvertOnePgnFile(const char* pgnName, const char* gameName, int& total) {
  if (!UsableInput(pgnName, "PGN")) return FileOutcome::Unusable;
  InputFile pgnFile;
  if (!pgnFile.Open(pgnName)) {
    ReportMissingCompression(pgnName);
    std::printf("Cannot open PGN input file: '%s'\n", pgnName);
    return FileOutcome::Unusable;
  }
  if (!OutputIsNotInput(gameName, "GAME", pgnName, "PGN")) return FileOutcome::Unusable;
  OutputTarget target(gameName);
  std::fstream gameFile(target.WriteName(), std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
  if (!gameFile) {
    std::printf("Cannot create GAME output file: '%s'\n", gameName);
    return FileOutcome::Unusable;
  }
  SetUpStartPosition();

  GameRecord record;
  GameIndex index;
  int converted = 0;
  int skipped = 0;
  uint64_t bytesWritten = 0;
  int writeError = 0;
  Progress progress;
  PgnLogBatch logBatch;
  const char* readError = nullptr;
  try {
    // The games already in the file, read once, so duplicates are found without rescanning it.
    if (!index.Load(gameFile)) {
      // Appending behind a broken record would make every later record unreadable.
      CloseGameFile(gameFile, target, 0, writeError);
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
        if (!gameFile) throw GameFileWriteFailure{LastError()};
        bytesWritten += 2 * (static_cast<uint64_t>(PlyCount(record.header)) + 1);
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
    readError = error.text;
  } catch (const GameFileWriteFailure& failure) {
    writeError = failure.error;
    gameFile.close();
    target.Discard();
  }
  // What the reader's error left is kept: the games before it are complete.
  const bool written = writeError == 0 && CloseGameFile(gameFile, target, bytesWritten, writeError);
  progress.Finish(converted + skipped, pgnFile.BytesRead());
  if (readError) {
    std::printf("converted: %d games. (skipped: %d)\n", converted, skipped);
    std::printf("ERROR: %s file: %s\n", readError, pgnName);
  }
  if (!written) std::printf("ERROR: %s\n", WriteFailureText("GAME", gameName, writeError).c_str());
  logBatch.Flush();
  if (readError) {
    LogLine("converted: ", converted, "\tskipped: ", skipped);
    LogLine("ERROR: ", readError);
  }
  if (!written) LogLine("ERROR: ", WriteFailureText("GAME", gameName, writeError));
  if (readError || !written) return FileOutcome::Stopped;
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

// Opens both files of a game-file conversion; `outputKind` names the output in the messages.
bool OpenGameConversion(std::ifstream& gameFile, const char* gameName, OutputFile& output, const char* outputName,
                        const char* outputKind) {
  if (!UsableInput(gameName, "GAME")) return false;
  gameFile.open(gameName, std::ios::binary);
  if (!gameFile) {
    std::printf("Cannot open GAME input file: '%s'\n", gameName);
    return false;
  }
  if (!OutputIsNotInput(outputName, outputKind, gameName, "GAME")) return false;
  if (!output.Open(outputName)) {
    ReportMissingCompression(outputName);
    std::printf("Cannot create %s output file: '%s'\n", outputKind, outputName);
    return false;
  }
  return true;
}

// Hands every record of the game file to `convert`, which writes to `output`, showing progress; then closes
// the output and reports: success, the reading error with the count of games converted before it (what was
// written stays), or a failed write (what was written is taken back).
template <typename Convert>
bool ConvertGameRecords(std::ifstream& gameFile, const char* gameName, OutputFile& output, const char* outputName,
                        const char* outputKind, Convert convert) {
  GameRecord record;
  int converted = 0;
  bool cutOff = false;
  uint64_t bytesRead = 0;
  Progress progress;
  const char* readError = nullptr;
  try {
    while (ReadGameRecord(record, gameFile, &cutOff)) {
      convert(record);
      if (output.Failed()) break;
      ++converted;
      bytesRead += 2 * (static_cast<uint64_t>(PlyCount(record.header)) + 1);
      if (progress.Due(converted)) progress.Show(converted, bytesRead);
    }
  } catch (const GameFileError& error) {
    readError = error.text;
  }
  const bool written = output.Close();
  progress.Finish(converted, bytesRead);
  if (readError) {
    std::printf("ERROR: %s\n", readError);
    std::printf("converted: %d games.\n", converted);
  }
  if (!written) {
    std::printf("ERROR: %s\n", WriteFailureText(outputKind, outputName, output.Error()).c_str());
    return false;
  }
  return !readError && ReportGamesRead(gameName, cutOff, converted);
}

}  // namespace

void ReportMissingCompression(const char* name) {
  const Compression compression = CompressionOf(name);
  if (!CompressionBuilt(compression)) {
    std::printf("Compressed files are not supported by this build: '%s'\n", name);
    if (const char* package = CompressionPackage(compression)) {
      std::printf("Install %s and build again for them.\n", package);
    }
  }
}

bool UsableInput(const char* name, const char* kind) {
  if (ReadableKind(name)) return true;
  std::printf("Cannot open %s input file: '%s' (not a regular file)\n", kind, name);
  return false;
}

bool OutputIsNotInput(const char* outputName, const char* outputKind, const char* inputName, const char* inputKind) {
  if (!SameFile(inputName, outputName)) return true;
  std::printf("Cannot create %s output file: '%s' (same file as the %s input file)\n", outputKind, outputName,
              inputKind);
  return false;
}

std::string WriteFailureText(const char* kind, const char* name, int error) {
  return std::string("cannot write ") + kind + " output file: '" + name + "' (" + FailureReason(error) + ")";
}

int LastError() { return errno != 0 ? errno : EIO; }

bool CloseGameFile(std::fstream& gameFile, OutputTarget& target, uint64_t bytesWritten, int& error) {
  gameFile.clear();
  gameFile.flush();
  bool complete = !gameFile.bad();
  if (!complete) error = LastError();
  gameFile.close();
  if (complete && gameFile.fail()) {
    error = LastError();
    complete = false;
  }
  // A flush that failed inside a seek of the duplicate test leaves no other trace.
  std::error_code sizeError;
  const uintmax_t size = std::filesystem::file_size(target.WriteName(), sizeError);
  if (complete && !sizeError && size != target.OldSize() + bytesWritten) {
    error = EIO;
    complete = false;
  }
  if (complete && !target.Keep()) {
    error = LastError();
    complete = false;
  }
  if (!complete) target.Discard();
  return complete;
}

bool ConvertPgnFile(const char* pgnName, const char* gameName, int& total) {
  return ConvertOnePgnFile(pgnName, gameName, total) == FileOutcome::Finished;
}

bool ConvertPgnList(const char* listName, const char* gameName) {
  if (!UsableInput(listName, "PGN")) return false;
  if (!OutputIsNotInput(gameName, "GAME", listName, "PGN")) return false;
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
  // The moves are replayed only to check them.
  SetUpStartPosition();
  return ConvertGameRecords(gameFile, gameName, pgnFile, pgnName, "PGN", [&](GameRecord& record) {
    CheckGameMoves(record);
    WritePgnGame(record, pgnFile.Stream());
  });
}

bool ConvertGamesToPositions(const char* gameName, const char* dbName) {
  std::ifstream gameFile;
  OutputFile dbFile;
  if (!OpenGameConversion(gameFile, gameName, dbFile, dbName, "DB")) return false;
  SetUpStartPosition();
  return ConvertGameRecords(gameFile, gameName, dbFile, dbName, "DB",
                            [&](GameRecord& record) { WriteDbGame(record, dbFile.Stream(), 0); });
}

}  // namespace zelkor
