#include "games/GameRecord.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

#include "movegen/Generate.h"
#include "movegen/Validate.h"
#include "notation/Notation.h"
#include "position/Attacks.h"
#include "position/MakeMove.h"
#include "position/Tables.h"

namespace zelkor {

UndoRecord ReplayUndo[MaxGamePlies + 1];

uint64_t HashRecord(const GameRecord& record) {
  uint64_t hash = 0x9E3779B97F4A7C15ull ^ record.header;
  for (int i = 0; i < PlyCount(record.header); ++i) hash = (hash ^ record.moves[i]) * 0x100000001B3ull;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}

namespace {

struct ResultName {
  char letter;
  const char* text;
};
constexpr ResultName ResultNames[4] = {{'*', "*"}, {'B', "0-1"}, {'W', "1-0"}, {'D', "1/2-1/2"}};

constexpr int CheckpointShift = 4;  // the offset of every 16th record is kept
constexpr int FirstSizeBits = 10;
constexpr int RecordNumberBits = 64 - GameIndex::MaxHashBits;

bool ReadWord(std::istream& stream, uint16_t& word) {
  unsigned char bytes[2];
  stream.read(reinterpret_cast<char*>(bytes), 2);
  word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return stream.gcount() == 2;
}

// The position file's lines follow one another a move apart, so most ranks' texts are the same as before.
FenFieldWriter DbFen;

constexpr uint32_t EightDigits = 100'000'000;
constexpr std::array<char, 200> DigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Exactly eight digits, leading zeros included, of a value below 10^8.
char* WriteEightDigits(char* out, uint32_t value) {
  for (int at = 6; at >= 0; at -= 2) {
    std::memcpy(out + at, &DigitPairs[2 * (value % 100)], 2);
    value /= 100;
  }
  return out + 8;
}

// A signed 64-bit value in decimal. Cut into pieces of eight digits, so the divisions work on 32-bit values
// side by side instead of one long chain of 64-bit ones: the key's text took half of a line's formatting.
char* WriteKeyText(char* out, int64_t value) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  if (magnitude < EightDigits) return std::to_chars(out, out + 8, static_cast<uint32_t>(magnitude)).ptr;
  const uint64_t high = magnitude / EightDigits;
  const auto low = static_cast<uint32_t>(magnitude % EightDigits);
  if (high < EightDigits) {
    out = std::to_chars(out, out + 8, static_cast<uint32_t>(high)).ptr;
  } else {
    out = std::to_chars(out, out + 4, static_cast<uint32_t>(high / EightDigits)).ptr;
    out = WriteEightDigits(out, static_cast<uint32_t>(high % EightDigits));
  }
  return WriteEightDigits(out, low);
}

constexpr int DbLineSize = 192;  // room for the longest position-file line

// One game's position-file lines, gathered before they are written.
char DbLines[MaxGamePlies * DbLineSize];

// The line of ply i into `line` (DbLineSize bytes are enough); returns its length. Written by hand rather than
// through printf, which took a fifth of the time of a position-file conversion.
int FormatDbLine(const GameRecord& record, char* line, int i) {
  char* out = std::to_chars(line, line + 8, i).ptr;
  *out++ = '\t';
  *out++ = record.resultLetter;
  *out++ = '\t';
  out = DbFen.Write(out, '\t');
  *out++ = '\t';
  out = MoveToText(out, record.moves[i - 1]);
  *out++ = '\t';
  out = WriteKeyText(out, static_cast<int64_t>(PositionKey));
  *out++ = '\n';
  return static_cast<int>(out - line);
}

}  // namespace

void SetResult(GameRecord& record, unsigned code) {
  record.resultLetter = ResultNames[code & 3].letter;
  std::strcpy(record.resultText, ResultNames[code & 3].text);
}

namespace {

// Whether the generator for the position would produce the move. Outside check the movement rules of
// ValidateMove give the same answer without generating and ordering the whole list, which was most of the
// time a conversion took; the generator also keeps the king off the squares next to the other king, and
// castling is left to the generator.
bool Generated(Move move) {
  CheckState check;
  ComputeCheckers(check);
  if (check.Checkers == 0 && KindOf(move) < KindCastleBlackShort) {
    bool besideOtherKing = (KingAttacks[KingSquare[Opponent(SideToMove)]] & SquareMask[ToSquare(move)]) != 0;
    return ValidateMove(move) && !(FromSquare(move) == KingSquare[SideToMove] && besideOtherKing);
  }
  MoveEntry list[MaxMoves];
  MoveEntry* end = check.Checkers ? GenerateEvasions[SideToMove](list, check) : GenerateAllMoves[SideToMove](list);
  return ListHolds(list, end, move);
}

}  // namespace

ReplayStep ReplayMove(Move move, int ply) {
  if (!Generated(move)) return ReplayStep::NotGenerated;
  UndoRecord& undo = ReplayUndo[ply];
  SavePositionSnapshot(undo);
  return MakeMoveKeepsKingSafe(move, undo) ? ReplayStep::Played : ReplayStep::KingLeftAttacked;
}

void TakeBackReplay(const Move* moves, int count) {
  for (int ply = count - 1; ply >= 0; --ply) UnmakeMove(moves[ply], ReplayUndo[ply]);
}

void WriteGameRecord(const GameRecord& record, std::ostream& stream) {
  unsigned char bytes[2 * (MaxGamePlies + 1)];
  int count = PlyCount(record.header);
  bytes[0] = static_cast<unsigned char>(record.header & 0xFF);
  bytes[1] = static_cast<unsigned char>(record.header >> 8);
  for (int i = 0; i < count; ++i) {
    bytes[2 * i + 2] = static_cast<unsigned char>(record.moves[i] & 0xFF);
    bytes[2 * i + 3] = static_cast<unsigned char>(record.moves[i] >> 8);
  }
  stream.write(reinterpret_cast<const char*>(bytes), 2 * (count + 1));
}

bool ReadGameRecord(GameRecord& record, std::istream& stream, bool* cutOff) {
  if (cutOff) *cutOff = false;
  if (!ReadWord(stream, record.header)) {
    if (cutOff) *cutOff = stream.gcount() != 0;
    return false;
  }
  unsigned code = ResultCodeOf(record.header);
  if (code == ResultNone) throw GameFileError{"WRONG RESULT"};
  // A longer game does not fit the record; its moves are not read at all.
  int count = PlyCount(record.header);
  if (count > MaxGamePlies) throw GameFileError{"WRONG LENGTH"};
  SetResult(record, code);
  // The moves in one read: word by word, the stream's own bookkeeping cost more than the moves.
  unsigned char bytes[2 * MaxGamePlies];
  stream.read(reinterpret_cast<char*>(bytes), 2 * count);
  if (stream.gcount() != 2 * count) {
    if (cutOff) *cutOff = true;
    return false;
  }
  for (int i = 0; i < count; ++i) record.moves[i] = static_cast<Move>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return true;
}

bool SameGame(const GameRecord& a, const GameRecord& b) {
  return a.header == b.header && std::equal(a.moves, a.moves + PlyCount(a.header), b.moves);
}

GameIndex::GameIndex(int hashBits)
    : fingerprintMask_(~uint64_t{0} << (64 - hashBits)), sizeBits_(FirstSizeBits),
      slots_(size_t{1} << FirstSizeBits, 0) {}

uint64_t GameIndex::Fingerprint(const GameRecord& record) const { return HashRecord(record) & fingerprintMask_; }

// Linear probing from the slot that the fingerprint's top bits name; the table never fills beyond 3/4.
void GameIndex::Insert(uint64_t slot) {
  size_t mask = slots_.size() - 1;
  for (size_t i = slot >> (64 - sizeBits_);; i = (i + 1) & mask) {
    if (slots_[i] == 0) {
      slots_[i] = slot;
      return;
    }
  }
}

bool GameIndex::Load(std::istream& file) {
  GameRecord record;
  bool cutOff = false;
  while (ReadGameRecord(record, file, &cutOff)) Add(record);
  return !cutOff;
}

void GameIndex::Add(const GameRecord& record) {
  if (count_ >= MaxRecords) throw GameFileError{"TOO MANY GAMES"};
  if ((count_ + 1) * 4 > slots_.size() * 3) {
    std::vector<uint64_t> old(size_t{2} << sizeBits_, 0);
    old.swap(slots_);
    ++sizeBits_;
    for (uint64_t slot : old) {
      if (slot) Insert(slot);
    }
  }
  if ((count_ & ((1u << CheckpointShift) - 1)) == 0) checkpoints_.push_back(end_);
  Insert(Fingerprint(record) | (count_ + 1));
  ++count_;
  end_ += 2 * (static_cast<uint64_t>(PlyCount(record.header)) + 1);
}

bool GameIndex::SameAsRecordInFile(const GameRecord& record, uint64_t number, std::istream& file) {
  file.clear();
  file.seekg(static_cast<std::streamoff>(checkpoints_[number >> CheckpointShift]));
  for (uint64_t i = number & ~uint64_t{(1u << CheckpointShift) - 1}; i <= number; ++i) {
    if (!ReadGameRecord(stored_, file)) return false;
  }
  return SameGame(record, stored_);
}

bool GameIndex::Contains(const GameRecord& record, std::istream& file) {
  uint64_t fingerprint = Fingerprint(record);
  uint64_t numberMask = (uint64_t{1} << RecordNumberBits) - 1;
  size_t mask = slots_.size() - 1;
  bool found = false;
  bool readFile = false;
  for (size_t i = fingerprint >> (64 - sizeBits_); slots_[i] != 0 && !found; i = (i + 1) & mask) {
    if ((slots_[i] & ~numberMask) != fingerprint) continue;
    readFile = true;
    found = SameAsRecordInFile(record, (slots_[i] & numberMask) - 1, file);
  }
  if (readFile) {
    file.clear();
    file.seekg(0, std::ios::end);
  }
  return found;
}

void WriteResultTag(const char* resultText, std::ostream& stream) { stream << "[Result \"" << resultText << "\"]\n"; }

void WritePgnGame(const GameRecord& record, std::ostream& stream) {
  WriteResultTag(record.resultText, stream);
  std::string line;
  char text[16];
  for (int i = 1; i <= PlyCount(record.header); ++i) {
    if (i & 1) {
      line += std::to_string((i + 1) / 2);
      line += ". ";
    }
    MoveToText(text, record.moves[i - 1]);
    line += text;
    line += ' ';
  }
  line += record.resultText;
  line += '\n';
  stream << line;
}

void WriteDbLine(GameRecord& record, std::ostream& stream, int i) {
  char line[DbLineSize];
  stream.write(line, FormatDbLine(record, line, i));
}

namespace {

// Replays the game's first `count` moves from the working position, calling before(i) ahead of ply i
// (1-based), and takes them back; raises "WRONG MOVE" when the position does not allow one of them. A damaged
// record must neither corrupt the position nor leave half a game in an output.
template <typename BeforeEach>
void ReplayAndTakeBack(const GameRecord& record, int count, BeforeEach before) {
  int made = 0;
  ReplayStep step = ReplayStep::Played;
  while (made < count && step == ReplayStep::Played) {
    before(made + 1);
    step = ReplayMove(record.moves[made], made);
    if (step != ReplayStep::NotGenerated) ++made;
  }
  TakeBackReplay(record.moves, made);
  if (step != ReplayStep::Played) throw GameFileError{"WRONG MOVE"};
}

}  // namespace

void CheckGameMoves(const GameRecord& record) { ReplayAndTakeBack(record, PlyCount(record.header), [](int) {}); }

void WriteDbGame(GameRecord& record, std::ostream& stream, int limit) {
  if (limit <= 0 || limit > MaxGamePlies) limit = MaxGamePlies;
  // The game's lines go out together, and only when every move could be played.
  char* end = DbLines;
  ReplayAndTakeBack(record, std::min(PlyCount(record.header), limit),
                    [&](int ply) { end += FormatDbLine(record, end, ply); });
  stream.write(DbLines, end - DbLines);
}

}  // namespace zelkor
