// The PGN reader: one game at a time, keeping only the result and the main line, each move checked by
// playing it on the working position (which the caller has set to the start position, and gets back).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "games/Compressed.h"
#include "games/GameRecord.h"
#include "platform/LastWords.h"

namespace zelkor {

// Character input over a file or a text in memory, with the few operations the reader needs. A UTF-8
// byte-order mark at the start is skipped. Good() turns false once a read or peek has found the end. Reading
// a damaged compressed file raises DamagedInputText.
class PgnStream {
 public:
  explicit PgnStream(InputFile& file);  // the caller keeps and closes the file
  explicit PgnStream(std::string_view text);

  int Get() { return pos_ < end_ || Fill(1) ? static_cast<unsigned char>(data_[pos_++]) : Ended(); }
  int Peek() { return pos_ < end_ || Fill(1) ? static_cast<unsigned char>(data_[pos_]) : Ended(); }
  // The character after Peek()'s, or -1; never ends the stream.
  int PeekSecond() { return PeekAt(1); }
  // The character `offset` places after Peek()'s (offset below 64 KB), or -1; never ends the stream.
  int PeekAt(size_t offset) {
    return pos_ + offset < end_ || Fill(offset + 1) ? static_cast<unsigned char>(data_[pos_ + offset]) : -1;
  }
  void Unget() { --pos_; }  // only right after a Get
  // Mostly there is no white space or a single blank: that much is looked at here without a call.
  void SkipWhiteSpace() {
    if (pos_ < end_ && data_[pos_] == ' ') ++pos_;
    if (pos_ >= end_ || IsWhiteSpace(data_[pos_])) SkipMoreWhiteSpace();
  }
  static constexpr bool IsWhiteSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  bool Good() const { return !ended_; }
  // How many bytes of the input lie before the read position.
  uint64_t Position() const { return dropped_ + pos_; }

 private:
  bool Fill(size_t count);
  void SkipMoreWhiteSpace();
  int Ended() {
    ended_ = true;
    return -1;
  }

  InputFile* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  const char* data_ = nullptr;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t dropped_ = 0;  // bytes moved out of the front of the buffer
  bool ended_ = false;
};

// Reads the next game. Returns its result code << 14 when a game with moves and a decided result was read;
// 0 at the end of the stream, for a game without moves, a "*" game, an unreadable move word and a game
// longer than 1023 plies (the last two skip the rest of the game). Raises GameFileError when the game
// contradicts itself. The working position is the same afterwards, on every way out.
uint16_t ReadPgnGame(GameRecord& record, PgnStream& stream);

// Reads the tag section; true when the stream is still good afterwards. Raises "Result Error 1" for an
// unknown result and "Result Error 2" when movetext follows a section without a Result tag.
bool ReadPgnTags(GameRecord& record, PgnStream& stream);

// Reads one move word (at most 10 characters are kept, the rest of a longer word is dropped) into the
// record's token and returns ParseSan of it.
Move ReadSanToken(GameRecord& record, PgnStream& stream);

// Skips white space and comments between games, so that only a game's tag section comes next.
void SkipBetweenGames(PgnStream& stream);

// The most log text of games already read that a PgnLogBatch holds back.
inline constexpr size_t PgnLogBatchBytes = 8 * 1024;

// While one exists, the reader's log lines are held and written some PgnLogBatchBytes at a time instead of
// with a write per game, which cost a fifth of a conversion's time; the log's bytes are the same. A process
// that dies of a signal still writes what is held, up to the game being read (LastWords); only a kill that
// cannot be caught loses it. Flush before writing any other log line; the end of the scope flushes too.
class PgnLogBatch {
 public:
  PgnLogBatch();
  PgnLogBatch(const PgnLogBatch&) = delete;
  PgnLogBatch& operator=(const PgnLogBatch&) = delete;
  ~PgnLogBatch();
  void Flush();

 private:
  LastWords lastWords_;
};

}  // namespace zelkor
