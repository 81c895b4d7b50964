/*
 * Carries out the steps of a large game conversion split over many runs, plus a direct merge of
 * game files. ConvertPgnPiece turns a byte range of a PGN file into game records and spreads them
 * over hash buckets; SpreadGameFile does the same for an existing game file. FindDuplicates then
 * checks each bucket, and JoinPieces uses its drop lines to rebuild the output without the
 * duplicates. Both pick a bucket with HashRecord modulo the bucket count, so record numbers line
 * up between steps. SplitGameFile, ConvertGamePieceToPositions and AppendFiles cut a game file at
 * record boundaries, turn each range into positions and concatenate the parts. Outputs go through
 * PendingFiles, which keeps them under temporary names until Commit renames them.
 */
#include "games/Pieces.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "games/Compressed.h"
#include "games/Convert.h"
#include "games/GameRecord.h"
#include "games/Pgn.h"
#include "position/Setup.h"

namespace zelkor {

namespace {

// All bits set, so it is larger than any stream position: it marks "no piece start found" and, as
// `stopAt`, "read to the end".
constexpr uint64_t NoPlace = ~uint64_t{0};
// The buffer size AppendFiles copies with: 1 MiB.
constexpr size_t CopyBlock = 1 << 20;

// Built piece by piece: g++ 12 warns (wrongly) of overlapping copies in the one-expression form.
std::string TemporaryTag() {
  // For example, a random value of 42 gives ".42.tmp", so "p.game" is first written as
  // "p.game.42.tmp".
  std::string tag = ".";
  tag += std::to_string(std::random_device{}());
  tag += ".tmp";
  return tag;
}

// Files written under names of their own and renamed to the final names only when all of them are complete;
// whatever is left uncommitted is removed. The temporary names differ between runs, so that a step run twice
// at once (a worker thought lost, and its replacement) never writes into the other's file. Each is written
// and closed as the conversions write their outputs, every write checked.
class PendingFiles {
 public:
  PendingFiles() : tag_(TemporaryTag()) {}
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;
  // After a successful Commit the list is empty. Otherwise every file is closed and its temporary
  // name removed, including files that were written correctly.
  ~PendingFiles() {
    for (Pending& file : files_) {
      file.output->Close();
      std::remove((file.name + tag_).c_str());
    }
  }
  // `kind` names the file in the message of a failed write.
  std::ostream& Add(const std::string& name, const char* kind) {
    // `openError` starts at 0 and is set only when Open fails.
    files_.push_back({name, kind, std::make_unique<OutputFile>(), 0});
    Pending& file = files_.back();
    // The name of this run's own is new: the file is created, never appended to.
    errno = 0;
    if (!file.output->Open((name + tag_).c_str())) file.openError = LastError();
    // The stream is returned even when the open failed; Commit reports that failure instead of the
    // caller.
    return file.output->Stream();
  }
  // False, with the conversions' message, and the files removed, when any of them could not be written whole.
  bool Commit() {
    for (Pending& file : files_) {
      // Every file is closed before any is renamed. At the first failure Commit returns false, and
      // the destructor removes all the temporary files.
      if (file.openError == 0 && file.output->Close()) continue;
      const int error = file.openError != 0 ? file.openError : file.output->Error();
      std::printf("ERROR: %s\n", WriteFailureText(file.kind, file.name.c_str(), error).c_str());
      return false;
    }
    for (Pending& file : files_) {
      if (std::rename((file.name + tag_).c_str(), file.name.c_str()) != 0) {
        std::printf("ERROR: %s\n", WriteFailureText(file.kind, file.name.c_str(), LastError()).c_str());
        return false;
      }
    }
    // Nothing is left for the destructor to close again or remove.
    files_.clear();
    return true;
  }

 private:
  struct Pending {
    std::string name;
    const char* kind;
    std::unique_ptr<OutputFile> output;
    int openError;
  };
  std::string tag_;
  std::vector<Pending> files_;
};

// The bytes of a record in a game file.
uint64_t RecordBytes(const GameRecord& record) { return 2 * (static_cast<uint64_t>(PlyCount(record.header)) + 1); }

// The first '[' at or after `offset` that begins a line after a blank line: where a game's tags most likely
// begin. NoPlace when there is none.
uint64_t NextPieceStart(std::FILE* file, uint64_t offset) {
  // The start of the file is a piece start without anything being read.
  if (offset == 0) return 0;
  constexpr uint64_t Behind = 3;  // the characters before `offset` that decide about a '[' at it
  // Reading begins three characters early so that `last` holds the characters before `offset`. For
  // example, offset 100 reads from 97.
  uint64_t at = offset > Behind ? offset - Behind : 0;
  if (fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) return NoPlace;
  int last[3] = {0, 0, 0};  // the three characters before the current one, nearest first
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file), ++at) {
    // A blank line is "\n\n" or "\n\r\n" seen from the '[' backwards. Before the third character
    // of the file the zeros in `last` never match.
    bool afterBlankLine = last[0] == '\n' && (last[1] == '\n' || (last[1] == '\r' && last[2] == '\n'));
    // A '[' inside the three look-behind characters is not returned, only one at `offset` or
    // later.
    if (c == '[' && at >= offset && afterBlankLine) return at;
    last[2] = last[1];
    last[1] = last[0];
    last[0] = c;
  }
  return NoPlace;
}

std::string BucketName(const std::string& prefix, int bucket) {
  return prefix + ".b" + std::to_string(bucket) + ".game";
}

// The bucket files of a piece, under temporary names until committed.
std::vector<std::ostream*> AddBucketFiles(PendingFiles& files, const std::string& prefix, int buckets) {
  std::vector<std::ostream*> streams;
  for (int b = 0; b < buckets; ++b) streams.push_back(&files.Add(BucketName(prefix, b), "GAME"));
  return streams;
}

void ReportUnreadable(const char* name, const char* kind) {
  ReportMissingCompression(name);
  std::printf("Cannot open %s input file: '%s'\n", kind, name);
}

// One line of numbers separated by blanks.
std::vector<uint64_t> ReadNumberLine(std::istream& stream) {
  std::string line;
  std::getline(stream, line);
  std::istringstream numbers(line);
  std::vector<uint64_t> values;
  // Reading stops at the first item that is not a number; an empty line gives an empty vector.
  for (uint64_t value; numbers >> value;) values.push_back(value);
  return values;
}

}  // namespace

bool MergeGameFiles(const char* outName, const std::vector<std::string>& inNames) {
  for (const std::string& name : inNames) {
    if (!OutputIsNotInput(outName, "GAME", name.c_str(), "GAME")) return false;
  }
  OutputTarget target(outName);
  // The file is opened for reading and appending: the records it already holds are indexed first,
  // and new ones go to its end.
  std::fstream out(target.WriteName(), std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
  if (!out) {
    std::printf("Cannot create GAME output file: '%s'\n", outName);
    return false;
  }
  int writeError = 0;
  GameIndex index;
  try {
    // When the file ends inside a record, it is closed with no bytes counted as added.
    if (!index.Load(out)) {
      CloseGameFile(out, target, 0, writeError);
      std::printf("Warning: GAME file ends inside a game record, nothing added: '%s'\n", outName);
      return false;
    }
  } catch (const GameFileError& error) {
    CloseGameFile(out, target, 0, writeError);
    std::printf("ERROR: %s file: %s\n", error.text, outName);
    return false;
  }
  // Load may have left end-of-file flags set, and these must be cleared before the seek.
  out.clear();
  out.seekp(0, std::ios::end);
  GameRecord record;
  int total = 0;
  uint64_t bytesWritten = 0;
  bool allMerged = true;
  bool stopped = false;  // a damaged file ends the merge as a reader's error ends a list
  for (size_t i = 0; i < inNames.size() && !stopped && writeError == 0; ++i) {
    const char* name = inNames[i].c_str();
    if (!UsableInput(name, "GAME")) {
      allMerged = false;
      continue;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::printf("Cannot open GAME input file: '%s'\n", name);
      allMerged = false;
      continue;
    }
    int converted = 0;
    int skipped = 0;
    bool cutOff = false;
    const char* error = nullptr;
    try {
      while (writeError == 0 && ReadGameRecord(record, in, &cutOff)) {
        if (index.Contains(record, out)) {
          ++skipped;
          // The game number is 1-based and counts both skipped and converted records of this
          // input.
          std::printf("Warning: game %d (skipped) file: %s\n", converted + skipped, name);
          continue;
        }
        WriteGameRecord(record, out);
        if (!out) {
          writeError = LastError();
          break;
        }
        // The added byte count is passed to CloseGameFile at the end.
        bytesWritten += RecordBytes(record);
        index.Add(record);
        ++converted;
        ++total;
      }
    } catch (const GameFileError& caught) {
      error = caught.text;
    }
    // On a failed write the per-file summary is not printed, and the loop ends.
    if (writeError != 0) break;
    std::printf("converted: %d games. (skipped: %d)\n", converted, skipped);
    if (error) {
      std::printf("ERROR: %s file: %s\n", error, name);
      stopped = true;
    } else if (cutOff) {
      std::printf("Warning: GAME input file ends inside a game record: '%s'\n", name);
      stopped = true;
    } else {
      std::printf("file: %s \t\tfinished\n", name);
    }
  }
  // What a damaged file left is kept: the games before it are complete. A failed write takes back all.
  bool written = false;
  // Without a write error, what was added is kept even when an input stopped the merge; the
  // function still returns false below.
  if (writeError == 0) {
    written = CloseGameFile(out, target, bytesWritten, writeError);
  } else {
    out.close();
    target.Discard();
  }
  if (!written) {
    std::printf("ERROR: %s\n", WriteFailureText("GAME", outName, writeError).c_str());
    return false;
  }
  if (stopped) return false;
  std::printf("\nCONVERTED GAMES: %d\n", total);
  return allMerged;
}

bool ConvertPgnPiece(const char* pgnName, uint64_t start, uint64_t end, const std::string& prefix, int buckets) {
  uint64_t first = 0;
  uint64_t stopAt = NoPlace;
  // Start and end both 0 mean the whole file from its first byte: there is no search, and a
  // compressed file is allowed.
  if (start != 0 || end != 0) {
    // Only an uncompressed file can be searched by byte offset; a compressed one with a range is
    // reported as unreadable.
    std::FILE* file = CompressionOf(pgnName) == Compression::None ? std::fopen(pgnName, "rb") : nullptr;
    if (!file) {
      ReportUnreadable(pgnName, "PGN");
      return false;
    }
    first = NextPieceStart(file, start);
    if (end != 0) stopAt = NextPieceStart(file, end);
    std::fclose(file);
  }
  InputFile pgnFile;
  // When no piece start lies at or after `start`, nothing is read. `stop` then keeps NoPlace,
  // which the summary prints as both start and stop, with 0 games.
  if (!pgnFile.Open(pgnName, first == NoPlace ? 0 : first)) {
    ReportUnreadable(pgnName, "PGN");
    return false;
  }
  PendingFiles files;
  std::ostream& all = files.Add(prefix + ".game", "GAME");
  const std::vector<std::ostream*> bucketFiles = AddBucketFiles(files, prefix, buckets);
  // ReadPgnGame needs the working position set to the start position, and it hands it back
  // unchanged.
  SetupBoard(StartPositionText);
  PgnLogBatch logBatch;
  GameRecord record;
  int games = 0;
  std::string unusable;
  const char* error = nullptr;
  uint64_t stop = first;
  if (first != NoPlace) {
    PgnStream stream(pgnFile);
    try {
      SkipBetweenGames(stream);
      // Position counts from `first`, so the sum is a file offset. A game that begins before
      // `stopAt` is read whole, even past it.
      while (stream.Good() && first + stream.Position() < stopAt) {
        const bool usable = ReadPgnGame(record, stream) != 0;  // a game the reader refuses is not counted
        ++games;
        if (usable) {
          WriteGameRecord(record, all);
          // The bucket is chosen as in SpreadGameFile and JoinPieces, so a record always lands in
          // the same bucket.
          WriteGameRecord(record, *bucketFiles[HashRecord(record) % buckets]);
        } else {
          // For example, when games 3 and 7 are refused, `unusable` reads " 3 7".
          unusable += ' ' + std::to_string(games);
        }
        SkipBetweenGames(stream);
      }
    } catch (const GameFileError& caught) {
      error = caught.text;
    }
    // Normally this equals the next piece's start; after a reader error it is where that error
    // stopped the reading.
    stop = first + stream.Position();
  }
  // The summary is added after the games so that the error text is known; all files are committed
  // together, even when an error ended the piece.
  std::ostream& summary = files.Add(prefix + ".txt", "TEXT");
  summary << "start " << (first == NoPlace ? stop : first) << "\nstop " << stop << "\ngames " << games
          << "\nunusable" << unusable << '\n';
  if (error) summary << "error " << error << '\n';
  return files.Commit();
}

bool SpreadGameFile(const char* gameName, const std::string& prefix, int buckets) {
  std::ifstream in(gameName, std::ios::binary);
  if (!in) {
    ReportUnreadable(gameName, "GAME");
    return false;
  }
  PendingFiles files;
  const std::vector<std::ostream*> bucketFiles = AddBucketFiles(files, prefix, buckets);
  GameRecord record;
  bool cutOff = false;
  try {
    while (ReadGameRecord(record, in, &cutOff)) WriteGameRecord(record, *bucketFiles[HashRecord(record) % buckets]);
  } catch (const GameFileError& error) {
    std::printf("ERROR: %s file: %s\n", error.text, gameName);
    return false;
  }
  if (cutOff) {
    std::printf("Warning: GAME file ends inside a game record, nothing added: '%s'\n", gameName);
    return false;
  }
  return files.Commit();
}

bool FindDuplicates(const char* dropsName, const char* scratchName, int known,
                    const std::vector<std::string>& inNames) {
  // A file left over from an earlier run is removed so that the append-mode open starts empty.
  std::remove(scratchName);
  OutputTarget scratch(scratchName);
  std::fstream kept(scratch.WriteName(), std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
  if (!kept) {
    std::printf("Cannot create GAME output file: '%s'\n", scratchName);
    return false;
  }
  uint64_t keptBytes = 0;
  PendingFiles files;
  std::ostream& drops = files.Add(dropsName, "TEXT");
  GameIndex index;
  GameRecord record;
  bool finished = true;
  for (int i = 0; i < static_cast<int>(inNames.size()) && finished; ++i) {
    std::ifstream in(inNames[i], std::ios::binary);
    bool cutOff = false;
    uint64_t number = 0;
    try {
      for (; in && ReadGameRecord(record, in, &cutOff); ++number) {
        // Records of the first `known` files are only indexed; records of later files are checked
        // against everything kept so far.
        if (i >= known && index.Contains(record, kept)) {
          // `number` is 0-based within this input file.
          drops << ' ' << number;
        } else {
          WriteGameRecord(record, kept);
          keptBytes += RecordBytes(record);
          index.Add(record);
        }
      }
    } catch (const GameFileError& error) {
      std::printf("ERROR: %s file: %s\n", error.text, inNames[i].c_str());
      finished = false;
    }
    // An input that did not open, or that ends inside a record, stops the check with this message.
    if (!in.is_open() || cutOff) {
      std::printf("Cannot open GAME input file: '%s'\n", inNames[i].c_str());
      finished = false;
    }
    // Every checked file gets its line, even an empty one, so that line p still belongs to piece
    // p.
    if (i >= known) drops << '\n';
  }
  // A record lost in the scratch file would let its duplicates through.
  int writeError = 0;
  const bool keptWhole = CloseGameFile(kept, scratch, keptBytes, writeError);
  // The scratch file is removed whether or not it closed whole.
  std::remove(scratchName);
  if (!keptWhole) {
    std::printf("ERROR: %s\n", WriteFailureText("GAME", scratchName, writeError).c_str());
    return false;
  }
  return finished && files.Commit();
}

bool JoinPieces(const char* outName, const char* reportName, const std::vector<std::string>& dropNames,
                const std::vector<std::string>& pieceNames) {
  std::vector<std::unique_ptr<std::ifstream>> dropFiles;
  for (const std::string& name : dropNames) {
    dropFiles.push_back(std::make_unique<std::ifstream>(name, std::ios::binary));
    if (!*dropFiles.back()) {
      std::printf("Cannot open input file: '%s'\n", name.c_str());
      return false;
    }
  }
  OutputFile out;
  if (!out.Open(outName)) {
    std::printf("Cannot create GAME output file: '%s'\n", outName);
    return false;
  }
  PendingFiles files;
  std::ostream& report = files.Add(reportName, "TEXT");
  const size_t buckets = dropNames.size();
  GameRecord record;
  for (const std::string& name : pieceNames) {
    std::vector<std::vector<uint64_t>> drops;
    // Each piece takes the next line of every drop file, so line p of a drop file describes piece
    // p.
    for (auto& file : dropFiles) drops.push_back(ReadNumberLine(*file));
    std::vector<size_t> nextDrop(buckets, 0);
    // `seen[b]` numbers this piece's records of bucket b from 0, as FindDuplicates numbered the
    // records of that bucket file.
    std::vector<uint64_t> seen(buckets, 0);
    std::ifstream piece(name, std::ios::binary);
    if (!piece) {
      std::printf("Cannot open GAME input file: '%s'\n", name.c_str());
      return false;
    }
    try {
      for (uint64_t number = 0; ReadGameRecord(record, piece); ++number) {
        const size_t b = HashRecord(record) % buckets;
        // For example, with `drops[b]` = {1, 4}, the second and fifth records of bucket b in this
        // piece are left out. The report gives their numbers among all of the piece's records.
        if (nextDrop[b] < drops[b].size() && drops[b][nextDrop[b]] == seen[b]++) {
          ++nextDrop[b];
          report << ' ' << number;
        } else {
          WriteGameRecord(record, out.Stream());
        }
      }
    } catch (const GameFileError& error) {
      std::printf("ERROR: %s file: %s\n", error.text, name.c_str());
      return false;
    }
    report << '\n';
  }
  if (!out.Close()) {
    std::printf("ERROR: %s\n", WriteFailureText("GAME", outName, out.Error()).c_str());
    return false;
  }
  return files.Commit();
}

bool SplitGameFile(const char* gameName, uint64_t pieceBytes) {
  std::ifstream in(gameName, std::ios::binary);
  if (!in) {
    ReportUnreadable(gameName, "GAME");
    return false;
  }
  GameRecord record;
  uint64_t pieceStart = 0;
  uint64_t offset = 0;
  uint64_t games = 0;
  uint64_t pieceGames = 0;
  // Prints only a piece that holds bytes, then starts the next piece at the current offset.
  auto endPiece = [&] {
    if (offset > pieceStart) std::printf("piece %llu %llu %llu\n", static_cast<unsigned long long>(pieceStart),
                                         static_cast<unsigned long long>(offset),
                                         static_cast<unsigned long long>(pieceGames));
    pieceStart = offset;
    pieceGames = 0;
  };
  bool cutOff = false;
  try {
    while (ReadGameRecord(record, in, &cutOff)) {
      offset += RecordBytes(record);
      ++games;
      ++pieceGames;
      // A piece ends once it reaches `pieceBytes`, so it overshoots by less than one record. For
      // example, with 100 bytes and two 82-byte records, the output is "piece 0 164 2".
      if (offset - pieceStart >= pieceBytes) endPiece();
    }
  } catch (const GameFileError& error) {
    // The records read before the error still form a last piece. The result is true, because the
    // outcome is told by the printed line.
    endPiece();
    std::printf("end error %llu %s\n", static_cast<unsigned long long>(games), error.text);
    return true;
  }
  endPiece();
  if (cutOff) {
    std::printf("end cut %llu\n", static_cast<unsigned long long>(games));
  } else {
    std::printf("end ok\n");
  }
  return true;
}

bool ConvertGamePieceToPositions(const char* gameName, uint64_t start, uint64_t end, const char* partName) {
  std::ifstream in(gameName, std::ios::binary);
  if (!in) {
    ReportUnreadable(gameName, "GAME");
    return false;
  }
  // `start` must be a record boundary, such as one printed by SplitGameFile.
  in.seekg(static_cast<std::streamoff>(start));
  PendingFiles files;
  std::ostream& part = files.Add(partName, "DB");
  SetupBoard(StartPositionText);
  GameRecord record;
  uint64_t converted = 0;
  try {
    for (uint64_t offset = start; offset < end; ++converted) {
      // A file that ends before `end` is reached is treated as a damaged record, and nothing is
      // committed.
      if (!ReadGameRecord(record, in)) throw GameFileError{"WRONG LENGTH"};
      WriteDbGame(record, part, 0);
      offset += RecordBytes(record);
    }
  } catch (const GameFileError& error) {
    std::printf("error %llu %s\n", static_cast<unsigned long long>(converted), error.text);
    return false;
  }
  if (!files.Commit()) return false;
  std::printf("converted %llu\n", static_cast<unsigned long long>(converted));
  return true;
}

bool AppendFiles(const char* outName, const std::vector<std::string>& partNames) {
  // Every part is there before the output is touched, so that a missing one leaves it as it was.
  for (const std::string& name : partNames) {
    // Only whether each part opens is checked here; the parts are opened again for copying.
    if (!std::ifstream(name, std::ios::binary)) {
      std::printf("Cannot open input file: '%s'\n", name.c_str());
      return false;
    }
  }
  OutputFile out;
  if (!out.Open(outName)) {
    ReportMissingCompression(outName);
    std::printf("Cannot create DB output file: '%s'\n", outName);
    return false;
  }
  std::vector<char> block(CopyBlock);
  for (const std::string& name : partNames) {
    std::ifstream part(name, std::ios::binary);
    // The last, partial block makes read() fail, but gcount() is then above zero, so that block is
    // still written. The copy stops once the output has failed.
    while (!out.Failed() && (part.read(block.data(), static_cast<std::streamsize>(block.size())) || part.gcount() > 0)) {
      out.Stream().write(block.data(), part.gcount());
    }
  }
  // A failed write, even one made early on, shows up here, and the function returns false.
  if (!out.Close()) {
    std::printf("ERROR: %s\n", WriteFailureText("DB", outName, out.Error()).c_str());
    return false;
  }
  return true;
}

}  // namespace zelkor
