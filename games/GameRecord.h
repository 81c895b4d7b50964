// The game record file: per game a 16-bit header (ply count, result code) and the moves as 16-bit codes from
// the standard start position, little-endian, no file header, no separators. Also the two text outputs made
// from records: PGN text and the position file (one tab-separated line per position).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "position/Position.h"

namespace zelkor {

inline constexpr int MaxGamePlies = 1023;

// Result codes of the header's two top bits; 0 ("*") never goes into a file.
inline constexpr unsigned ResultNone = 0;
inline constexpr unsigned ResultBlackWon = 1;
inline constexpr unsigned ResultWhiteWon = 2;
inline constexpr unsigned ResultDrawn = 3;

struct GameRecord {
  char token[11];      // the move word being read, or one move's text
  char resultText[8];  // "1-0", "0-1", "1/2-1/2" or "*"
  char resultLetter;   // 'W', 'B', 'D', '*', or '?' while no result has been read
  uint16_t header;     // bits 0-13 ply count, bits 14-15 result code
  Move moves[MaxGamePlies];
};

constexpr int PlyCount(uint16_t header) { return header & 0x3FFF; }
constexpr unsigned ResultCodeOf(uint16_t header) { return header >> 14; }

// What the game-file readers raise when a file contradicts itself; `text` is one of the fixed messages
// ("WRONG RESULT", "MOVE NOT LEGAL 1", ...) that the conversion commands print.
struct GameFileError {
  const char* text;
};

// One undo record per ply of a replayed game.
extern UndoRecord ReplayUndo[MaxGamePlies + 1];

// Sets result letter and text from a result code (0 gives '*').
void SetResult(GameRecord& record, unsigned code);

// Plays move number `ply` (0-based) of a replayed game on the working position, in ReplayUndo[ply], after
// checking it against the generated moves. KingLeftAttacked leaves the move made, so that TakeBackReplay of
// ply + 1 moves restores the position.
enum class ReplayStep { Played, NotGenerated, KingLeftAttacked };
ReplayStep ReplayMove(Move move, int ply);
void TakeBackReplay(const Move* moves, int count);

void WriteGameRecord(const GameRecord& record, std::ostream& stream);

// False at the end of the file. A file that ends inside a record also gives false and sets *cutOff. A result
// code of 0 raises "WRONG RESULT"; a ply count above 1023 raises "WRONG LENGTH" before any move is read.
bool ReadGameRecord(GameRecord& record, std::istream& stream, bool* cutOff = nullptr);

// A well-mixed 64-bit hash of header and moves: the duplicate index's fingerprint, and the part of a spread
// collection whose duplicates one machine checks.
uint64_t HashRecord(const GameRecord& record);

// Same header (ply count and result) and the same moves.
bool SameGame(const GameRecord& a, const GameRecord& b);

// The duplicate index of a game file, built when a command opens the file and extended as games are appended.
// It keeps no moves: one 64-bit slot per record in an open-addressing table (the top bits of the record's hash
// and its number in the file) plus the file offset of every 16th record, 11 to 23 bytes per game. A slot whose
// hash matches is confirmed by reading that record back from the file, so a hash collision never drops a game.
class GameIndex {
 public:
  // `hashBits` below the default keep fewer bits of each hash, only so that tests can make collisions common.
  explicit GameIndex(int hashBits = MaxHashBits);

  // Reads every record from the start of the file to its end. Returns false when the file ends inside a
  // record; raises what ReadGameRecord raises.
  bool Load(std::istream& file);
  // Whether the file holds a record equal to this one by SameGame. Moves the file's position to its end.
  bool Contains(const GameRecord& record, std::istream& file);
  // Takes note of a record just written at the end of the file. Raises "TOO MANY GAMES" past MaxRecords.
  void Add(const GameRecord& record);
  size_t BytesUsed() const { return (slots_.capacity() + checkpoints_.capacity()) * sizeof(uint64_t); }

  static constexpr int MaxHashBits = 34;
  static constexpr uint64_t MaxRecords = (uint64_t{1} << (64 - MaxHashBits)) - 1;

 private:
  uint64_t Fingerprint(const GameRecord& record) const;
  void Insert(uint64_t slot);
  bool SameAsRecordInFile(const GameRecord& record, uint64_t number, std::istream& file);

  uint64_t fingerprintMask_;
  int sizeBits_ = 0;                   // the table holds 2^sizeBits_ slots
  std::vector<uint64_t> slots_;        // fingerprint in the top bits, record number + 1 below; 0 is empty
  std::vector<uint64_t> checkpoints_;  // file offset of records 0, 16, 32, ...
  uint64_t count_ = 0;                 // records in the file
  uint64_t end_ = 0;                   // file offset behind the last record
  GameRecord stored_;                  // a record read back from the file
};

// Replays the game from the working position, which the caller has set to the start position, and takes it
// back; a move the position does not allow raises "WRONG MOVE".
void CheckGameMoves(const GameRecord& record);

void WriteResultTag(const char* resultText, std::ostream& stream);
void WritePgnGame(const GameRecord& record, std::ostream& stream);

// Appends the position-file lines of the game's first `limit` plies (0 or less, or 1024 and more, mean all)
// replayed from the working position, which the caller has set to the start position, and takes them back.
// A move the position does not allow raises "WRONG MOVE" and writes none of the game's lines.
void WriteDbGame(GameRecord& record, std::ostream& stream, int limit);

// The line of ply i (1-based) for the working position, which must be the one before that ply.
void WriteDbLine(GameRecord& record, std::ostream& stream, int i);

}  // namespace zelkor
