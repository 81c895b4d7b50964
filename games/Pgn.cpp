#include "games/Pgn.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "notation/Notation.h"
#include "platform/Log.h"
#include "position/Setup.h"

namespace zelkor {

namespace {

constexpr size_t StreamBufferSize = 1 << 16;
constexpr int TagLineSize = 511;  // at most 510 characters of a tag line are kept
constexpr int WordSize = 10;
constexpr size_t MaxTagLookahead = 256;  // a longer indentation or tag name is not taken for a tag pair
// How far a tag pair inside an open comment or variation looks for its close: what the stream can peek at.
constexpr size_t MaxCloseLookahead = StreamBufferSize - 2;

constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool EndsWord(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '('; }

// What the reader writes to the log for one game; it goes out as one line (its own line ends inside) when the
// game has been read, so a long collection costs one flush per game instead of one per word. While a
// PgnLogBatch exists, the games' lines are held and written together.
struct GameLog {
  std::string text;
  int depth = 0;  // nested users: the tag reader inside the game reader
  bool batched = false;

  void Enter() { ++depth; }
  void Leave() {
    if (--depth != 0) return;
    if (!batched) {
      LogText(text);
      text.clear();
      return;
    }
    text += '\n';
    if (text.size() >= PgnLogBatchBytes) Flush();
  }
  // Writes the held lines; LogText adds the last line feed itself.
  void Flush() {
    if (text.empty()) return;
    text.pop_back();
    LogText(text);
    text.clear();
  }
  GameLog& operator<<(std::string_view piece) {
    text += piece;
    return *this;
  }
  GameLog& operator<<(char c) {
    text += c;
    return *this;
  }
};
GameLog PgnLog;

struct LogScope {
  LogScope() { PgnLog.Enter(); }
  ~LogScope() { PgnLog.Leave(); }
};

// Takes back whatever the game reader has played, on every way out.
struct ReplayScope {
  const GameRecord& record;
  int made = 0;
  ~ReplayScope() { TakeBackReplay(record.moves, made); }
};

constexpr bool IsTagNameCharacter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_';
}

// Whether the line that starts `at` places after the read position is a tag pair ([Name "value"]), looked at
// without reading it. A comment's own bracketed commands such as [%clk 0:03:00] are not tag pairs.
bool AtTagLine(PgnStream& stream, size_t at = 0) {
  const size_t start = at;
  auto blank = [&stream](size_t i) { return stream.PeekAt(i) == ' ' || stream.PeekAt(i) == '\t'; };
  while (at - start < MaxTagLookahead && (blank(at) || stream.PeekAt(at) == '\r')) ++at;
  if (stream.PeekAt(at++) != '[') return false;
  size_t nameStart = at;
  while (at - start < MaxTagLookahead && IsTagNameCharacter(stream.PeekAt(at))) ++at;
  if (at == nameStart) return false;
  size_t nameEnd = at;
  while (at - start < 2 * MaxTagLookahead && blank(at)) ++at;
  return at > nameEnd && stream.PeekAt(at) == '"';
}

void SkipLine(PgnStream& stream) {
  for (int c = stream.Get(); c >= 0 && c != '\n'; c = stream.Get()) {
  }
}

// A tag pair at the start of a line inside an open comment or variation is either text of a comment or
// variation that closes later, or the next game after one left open. Looking ahead from that line, with
// `comments` braces and `variations` parentheses open: true when all of them close before the game that the
// line would begin has ended, that is before a tag pair that follows its movetext (outside the comments and
// variations that the movetext opens itself), the end of the stream or the end of the look-ahead. Braces,
// parentheses and line comments count as the skipping below counts them.
bool ClosesBeforeNextGame(PgnStream& stream, int comments, int variations) {
  const int openComments = comments;
  const int openVariations = variations;
  bool movetext = false;  // a line other than tag pairs and blank lines has been passed
  for (size_t at = 0; at < MaxCloseLookahead; ++at) {
    const bool tagLine = AtTagLine(stream, at);
    if (tagLine && movetext && comments <= openComments && variations <= openVariations) return false;
    for (int c = stream.PeekAt(at); c != '\n'; c = stream.PeekAt(++at)) {
      if (c < 0 || at >= MaxCloseLookahead) return false;
      if (!tagLine && !PgnStream::IsWhiteSpace(c)) movetext = true;
      if (comments > 0) {
        if (c == '{') ++comments;
        if (c == '}' && --comments == 0 && variations == 0) return true;
        continue;
      }
      if (c == ';') {
        // To the end of the line: the line feed comes next.
        while (at < MaxCloseLookahead && stream.PeekAt(at + 1) >= 0 && stream.PeekAt(at + 1) != '\n') ++at;
        continue;
      }
      if (c == '{') comments = 1;
      if (c == '(') ++variations;
      if (c == ')' && --variations == 0) return true;
    }
  }
  return false;
}

// Braces are counted, so a nested pair does not end the comment early. A comment left open must not swallow
// the games after it: a tag pair at the start of a line ends it too, unless the comment closes before that
// tag pair's game has ended (then the tag pairs are its text). False when it ended at such a line or at the
// end of the stream, leaving the stream at that line.
bool SkipComment(PgnStream& stream) {
  int depth = 1;
  bool closes = false;  // its close has been seen ahead: no need to look again
  for (int c = stream.Get(); c >= 0; c = stream.Get()) {
    if (c == '{') ++depth;
    if (c == '}' && --depth == 0) return true;
    if (c == '\n' && !closes && AtTagLine(stream)) {
      if (!ClosesBeforeNextGame(stream, depth, 0)) return false;
      closes = true;
    }
  }
  return false;
}

// Parentheses inside a comment of the variation are text, not structure. Ends like SkipComment. Out of line:
// variations are rare, and inlined into the game reader this loop cost it some instructions on every move.
[[gnu::noinline]] bool SkipVariation(PgnStream& stream) {
  int depth = 1;
  bool closes = false;
  for (int c = stream.Get(); c >= 0; c = stream.Get()) {
    if (c == '{' && !SkipComment(stream)) return false;
    if (c == ';') {
      SkipLine(stream);
      c = '\n';
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return true;
    if (c == '\n' && !closes && AtTagLine(stream)) {
      if (!ClosesBeforeNextGame(stream, 0, depth)) return false;
      closes = true;
    }
  }
  return false;
}

// After a rejected game: its remaining movetext is dropped up to the next line that opens a tag section.
void SkipToNextTagSection(PgnStream& stream) {
  for (int c = stream.Get(); c >= 0; c = stream.Get()) {
    if (c == '{' && !SkipComment(stream)) return;
    if (c == ';') {
      SkipLine(stream);
      c = '\n';
    }
    if (c != '\n') continue;
    while (stream.Peek() == ' ' || stream.Peek() == '\t' || stream.Peek() == '\r') stream.Get();
    if (stream.Peek() == '[') return;
  }
}

struct ResultTagValue {
  std::string_view text;
  char letter;
};
constexpr ResultTagValue ResultTagValues[4] = {{"1-0", 'W'}, {"0-1", 'B'}, {"1/2-1/2", 'D'}, {"*", '*'}};
constexpr unsigned ResultCodes[4] = {ResultWhiteWon, ResultBlackWon, ResultDrawn, ResultNone};

void ReadResultTag(GameRecord& record, std::string_view line) {
  // Past the word, its spaces and the opening quote.
  size_t at = line.find_first_not_of(' ', 6);
  std::string_view value = at == std::string_view::npos ? std::string_view() : line.substr(at + 1);
  for (const ResultTagValue& result : ResultTagValues) {
    if (value.starts_with(result.text)) {
      std::memcpy(record.resultText, result.text.data(), result.text.size());
      record.resultText[result.text.size()] = '\0';
      record.resultLetter = result.letter;
      return;
    }
  }
  throw GameFileError{"Result Error 1"};
}

void ReportMove(const GameRecord& record, int ply) { std::printf("move: %s, plyNo:%d\n", record.token, ply); }

// A conversion's last words: the held lines and those of the game being read, so that the log still says
// which game that was.
void WriteHeldLog() {
  const std::string_view held = PgnLog.text;
  WriteLogNow(held);
  if (!held.empty() && held.back() != '\n') WriteLogNow("\n");
}

}  // namespace

PgnLogBatch::PgnLogBatch() : lastWords_((OpenLog(), WriteHeldLog)) { PgnLog.batched = true; }

PgnLogBatch::~PgnLogBatch() {
  Flush();
  PgnLog.batched = false;
}

void PgnLogBatch::Flush() { PgnLog.Flush(); }

PgnStream::PgnStream(InputFile& file) : file_(&file), buffer_(new char[StreamBufferSize]) {
  data_ = buffer_.get();
  if (Fill(3) && std::memcmp(data_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
}

PgnStream::PgnStream(std::string_view text) : data_(text.data()), end_(text.size()) {
  if (text.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

bool PgnStream::Fill(size_t count) {
  if (!file_) return false;
  // One character stays behind the read position, for Unget.
  size_t from = pos_ > 0 ? pos_ - 1 : 0;
  std::memmove(buffer_.get(), buffer_.get() + from, end_ - from);
  dropped_ += from;
  pos_ -= from;
  end_ -= from;
  while (end_ - pos_ < count) {
    size_t got = file_->Read(buffer_.get() + end_, StreamBufferSize - end_);
    if (got == 0) return false;
    end_ += got;
  }
  return true;
}

void PgnStream::SkipMoreWhiteSpace() {
  for (;;) {
    while (pos_ < end_ && IsWhiteSpace(data_[pos_])) ++pos_;
    if (pos_ < end_) return;
    if (!Fill(1)) {
      Ended();
      return;
    }
  }
}

void SkipBetweenGames(PgnStream& stream) {
  for (;;) {
    stream.SkipWhiteSpace();
    int c = stream.Peek();
    if (c == '{') {
      stream.Get();
      SkipComment(stream);
    } else if (c == ';' || c == '%') {
      SkipLine(stream);
    } else {
      return;
    }
  }
}

bool ReadPgnTags(GameRecord& record, PgnStream& stream) {
  LogScope logScope;
  record.resultText[0] = '\0';
  record.resultLetter = '?';
  SkipBetweenGames(stream);
  char line[TagLineSize];
  int c = stream.Get();
  while (c == '[') {
    stream.SkipWhiteSpace();
    int length = 0;
    // The line is cut to the buffer; the rest of a longer one is dropped with it.
    for (c = stream.Get(); c >= 0 && c != '\n'; c = stream.Get()) {
      if (length < TagLineSize - 1) line[length++] = static_cast<char>(c);
    }
    std::string_view text(line, static_cast<size_t>(length));
    PgnLog << '[' << text << '\n';
    if (text.starts_with("Result")) ReadResultTag(record, text);
    stream.SkipWhiteSpace();
    c = stream.Get();
  }
  if (c >= 0) stream.Unget();
  PgnLog << '\n';
  if (stream.Good() && record.resultLetter == '?') throw GameFileError{"Result Error 2"};
  return stream.Good();
}

Move ReadSanToken(GameRecord& record, PgnStream& stream) {
  int length = 0;
  for (int c = stream.Get(); c >= 0; c = stream.Get()) {
    if (EndsWord(c)) {
      stream.Unget();
      break;
    }
    if (length < WordSize) record.token[length++] = static_cast<char>(c);
  }
  record.token[length] = '\0';
  return ParseSan(record.token);
}

uint16_t ReadPgnGame(GameRecord& record, PgnStream& stream) {
  LogScope logScope;
  ReplayScope replay{record};
  record.header = 0;
  if (!ReadPgnTags(record, stream)) return 0;

  while (stream.Good()) {
    stream.SkipWhiteSpace();
    int c = stream.Get();
    if (c < 0) break;
    if (c == '*') {
      if (record.resultLetter != '*') throw GameFileError{"Result * error"};
      break;
    }
    // Castling written with zeros is a move, not a number.
    bool castling = c == '0' && stream.Peek() == '-' && stream.PeekSecond() == '0';
    if (IsDigit(c) && !castling) {
      PgnLog << static_cast<char>(c);
      if (c != record.resultText[0] || stream.Peek() != record.resultText[1]) continue;
      for (const char* rest = record.resultText + 1; *rest; ++rest) {
        int d = stream.Get();
        if (d >= 0) PgnLog << static_cast<char>(d);
        if (d != *rest) throw GameFileError{"wrong end result 1"};
      }
      break;
    }
    if (c == '.') {
      PgnLog << '.';
      continue;
    }
    if (c == '$') continue;
    if (c == '{' || c == '(') {
      if (c == '{' ? SkipComment(stream) : SkipVariation(stream)) continue;
      // Left open up to the next game's tags or the end of the file: the game is not complete.
      PgnLog << (c == '{' ? "{" : "(") << " UNCLOSED\n";
      return 0;
    }
    if (c == ';') {
      SkipLine(stream);
      continue;
    }
    stream.Unget();
    // A tag section in the movetext is the next game: this one ended without its result.
    if (c == '[') break;

    Move move = ReadSanToken(record, stream);
    int ply = replay.made + 1;
    if (move == 0) {
      PgnLog << record.token << "ERROR\n";
      ReportMove(record, ply);
      SkipToNextTagSection(stream);
      return 0;
    }
    PgnLog << record.token << ' ';
    if (replay.made == MaxGamePlies) {
      // Too long for a record: the game is skipped whole rather than kept cut short.
      PgnLog << "TOO LONG\n";
      SkipToNextTagSection(stream);
      return 0;
    }
    ReplayStep step = ReplayMove(move, replay.made);
    if (step == ReplayStep::NotGenerated) {
      PrintBoard(Board);
      ReportMove(record, ply);
      PgnLog << record.token << "MOVE NOT LEGAL 1";
      throw GameFileError{"MOVE NOT LEGAL 1"};
    }
    record.moves[replay.made++] = move;
    if (step == ReplayStep::KingLeftAttacked) {
      PrintBoard(Board);
      ReportMove(record, ply);
      throw GameFileError{"MOVE NOT LEGAL 2 - check revealed"};
    }
  }

  if (replay.made == 0) {
    stream.SkipWhiteSpace();
    PgnLog << " {NOMOVES}\n";
    return 0;
  }
  unsigned code = 4;
  for (int i = 0; i < 4; ++i) {
    if (ResultTagValues[i].text == record.resultText) code = ResultCodes[i];
  }
  if (code == 4) throw GameFileError{"wrong end result 2"};
  record.header = static_cast<uint16_t>((code << 14) | static_cast<unsigned>(replay.made));
  return static_cast<uint16_t>(code << 14);
}

}  // namespace zelkor
