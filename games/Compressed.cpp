#include "games/Compressed.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <fstream>
#include <vector>

#include "games/GameRecord.h"

namespace zelkor {

namespace {

constexpr size_t PipeBlockSize = 1 << 18;  // small enough that setting the blocks up costs little
constexpr int PipeBlocks = 4;
constexpr std::streamsize DirectWriteSize = 4096;  // a plain file's writes from this size on skip the block

struct Ending {
  std::string_view text;
  Compression compression;
};
constexpr Ending Endings[] = {
    {".gz", Compression::Gzip}, {".bz2", Compression::Bzip2}, {".zst", Compression::Zstd}, {".xz", Compression::Xz}};

}  // namespace

Compression CompressionOf(std::string_view fileName) {
  for (const Ending& ending : Endings) {
    if (fileName.ends_with(ending.text)) return ending.compression;
  }
  return Compression::None;
}

bool HelperThreadsAllowed() {
  const char* threads = std::getenv("ZELKOR_THREADS");
  return !(threads && std::string_view(threads) == "1");
}

size_t RawInput::Read(char* buffer, size_t size) {
  size_t got = std::fread(buffer, 1, size, file_);
  bytesRead_.fetch_add(got, std::memory_order_relaxed);
  return got;
}

BlockPipe::BlockPipe() : blocks_(PipeBlocks) {
  for (Block& block : blocks_) block.bytes.resize(PipeBlockSize);
}

BlockPipe::Block* BlockPipe::NextEmpty() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || filled_ - used_ < blocks_.size(); });
  return stopped_ ? nullptr : &blocks_[filled_ % blocks_.size()];
}

void BlockPipe::Publish() {
  std::lock_guard lock(mutex_);
  ++filled_;
  changed_.notify_all();
}

BlockPipe::Block* BlockPipe::NextFull() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopped_ || filled_ > used_; });
  return stopped_ ? nullptr : &blocks_[used_ % blocks_.size()];
}

void BlockPipe::Recycle() {
  std::lock_guard lock(mutex_);
  ++used_;
  changed_.notify_all();
}

void BlockPipe::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  changed_.notify_all();
}

InputFile::~InputFile() {
  if (reader_.joinable()) {
    pipe_->Stop();
    reader_.join();
  }
  if (file_) std::fclose(file_);
}

bool InputFile::Open(const char* name, uint64_t offset) {
  Compression compression = CompressionOf(name);
  if (compression != Compression::None) {
    decoder_ = MakeDecoder(compression);
    if (!decoder_ || offset != 0) return false;
  }
  file_ = std::fopen(name, "rb");
  if (!file_) return false;
  if (offset != 0 && fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  raw_ = std::make_unique<RawInput>(file_);
  if (HelperThreadsAllowed()) {
    pipe_ = std::make_unique<BlockPipe>();
    reader_ = std::thread([this] { ReadAhead(); });
  }
  return true;
}

size_t InputFile::ReadHere(char* buffer, size_t size) {
  return decoder_ ? decoder_->Read(*raw_, buffer, size) : raw_->Read(buffer, size);
}

// The reading thread: fills blocks until the end of the data or an error, which travels as the last block.
void InputFile::ReadAhead() {
  for (;;) {
    BlockPipe::Block* block = pipe_->NextEmpty();
    if (!block) return;
    block->error = nullptr;
    try {
      block->size = 0;
      while (block->size < block->bytes.size()) {
        size_t got = ReadHere(block->bytes.data() + block->size, block->bytes.size() - block->size);
        if (got == 0) break;
        block->size += got;
      }
    } catch (const GameFileError& error) {
      block->error = error.text;
    }
    block->last = block->size < block->bytes.size();
    pipe_->Publish();
    if (block->last) return;
  }
}

size_t InputFile::Read(char* buffer, size_t size) {
  if (size == 0) return 0;
  if (!pipe_) return ReadHere(buffer, size);
  while (!ended_) {
    if (!block_) block_ = pipe_->NextFull();
    if (blockPos_ < block_->size) {
      size_t count = std::min(size, block_->size - blockPos_);
      std::memcpy(buffer, block_->bytes.data() + blockPos_, count);
      blockPos_ += count;
      return count;
    }
    // The block is used up: what came before an error has been delivered, so the error comes now.
    if (block_->error) throw GameFileError{block_->error};
    ended_ = block_->last;
    pipe_->Recycle();
    block_ = nullptr;
    blockPos_ = 0;
  }
  return 0;
}

bool WriteAll(std::FILE* file, const char* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

std::string FailureReason(int error) { return error != 0 ? std::strerror(error) : "compression failed"; }

bool ReadableKind(const char* name) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status) ||
         std::filesystem::is_fifo(status);
}

bool SameFile(const char* first, const char* second) {
  std::error_code error;
  return std::filesystem::equivalent(first, second, error) && !error;
}

OutputTarget::OutputTarget(const char* name) : name_(name), writeName_(name) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    // A name of its own, so that two conversions making the same file cannot write into one another.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.incomplete", static_cast<unsigned>(std::random_device{}()));
    writeName_ += suffix;
    kind_ = Kind::Created;
  } else if (std::filesystem::is_regular_file(std::filesystem::status(name, error))) {
    oldSize_ = std::filesystem::file_size(name, error);
    if (!error) kind_ = Kind::Appended;
  }
}

bool OutputTarget::Keep() {
  if (kind_ != Kind::Created) return true;
  std::error_code error;
  std::filesystem::rename(writeName_, name_, error);
  if (error) errno = error.value();
  return !error;
}

void OutputTarget::Discard() {
  std::error_code error;
  if (kind_ == Kind::Created) std::filesystem::remove(writeName_, error);
  if (kind_ == Kind::Appended) std::filesystem::resize_file(name_, oldSize_, error);
}

namespace {

// A plain file's bytes go out as they are.
struct PlainEncoder : Encoder {
  bool Write(std::FILE* file, const char* data, size_t size) override { return WriteAll(file, data, size); }
  bool Finish(std::FILE*) override { return true; }
};

}  // namespace

// Collects what the writers write and hands it to the encoder a block at a time, for a compressed file on a
// thread of its own when HelperThreadsAllowed. After the first failure nothing more is written: the blocks are
// only passed over, so the writers can go on until the conversion looks at Failed().
class OutputFile::WritingBuffer : public std::streambuf {
 public:
  WritingBuffer(std::FILE* file, std::unique_ptr<Encoder> encoder, bool plain, bool ownThread)
      : file_(file), encoder_(std::move(encoder)), plain_(plain) {
    if (ownThread) {
      pipe_ = std::make_unique<BlockPipe>();
      writer_ = std::thread([this] { WriteBehind(); });
      block_ = pipe_->NextEmpty();
    } else {
      block_ = &own_;
      own_.bytes.resize(PipeBlockSize);
    }
    setp(block_->bytes.data(), block_->bytes.data() + block_->bytes.size());
  }
  ~WritingBuffer() override { Finish(); }

  bool Failed() const { return failed_.load(std::memory_order_relaxed); }
  int Error() const { return error_; }

  // Writes what is left, ends the compressed stream and closes the file; true when every step succeeded.
  bool Finish() {
    if (!file_) return !Failed();
    HandOver(true);
    if (writer_.joinable()) writer_.join();
    if (!Failed() && !encoder_->Finish(file_)) Fail();
    if (std::fflush(file_) != 0) Fail();
    if (std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    return !Failed();
  }

 protected:
  int_type overflow(int_type c) override {
    HandOver(false);
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // A plain file takes a large write as it comes, without a copy into the block: a game's position lines are
  // some 10 KB, and copying them cost 5% of a conversion's instructions. A compressor is always fed whole
  // blocks, so that its output does not depend on how the writers cut their text.
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    if (!plain_ || size < DirectWriteSize) return std::streambuf::xsputn(data, size);
    HandOver(false);
    Write(data, static_cast<size_t>(size));
    return size;
  }

 private:
  // Keeps the first failure's errno.
  void Fail() {
    if (Failed()) return;
    error_ = errno;
    failed_.store(true, std::memory_order_relaxed);
  }
  // An empty block (the last one may be) is passed over: some libraries call a step without input an error.
  void Write(const char* data, size_t size) {
    if (size > 0 && !Failed() && !encoder_->Write(file_, data, size)) Fail();
  }
  void HandOver(bool last) {
    block_->size = static_cast<size_t>(pptr() - pbase());
    block_->last = last;
    if (!pipe_) {
      Write(block_->bytes.data(), block_->size);
    } else {
      pipe_->Publish();
      if (last) return;
      block_ = pipe_->NextEmpty();
    }
    setp(block_->bytes.data(), block_->bytes.data() + block_->bytes.size());
  }
  // The compressing thread.
  void WriteBehind() {
    for (;;) {
      BlockPipe::Block* block = pipe_->NextFull();
      Write(block->bytes.data(), block->size);
      bool last = block->last;
      pipe_->Recycle();
      if (last) return;
    }
  }

  std::FILE* file_;
  std::unique_ptr<Encoder> encoder_;
  bool plain_;
  std::unique_ptr<BlockPipe> pipe_;
  BlockPipe::Block own_;
  BlockPipe::Block* block_ = nullptr;
  std::thread writer_;
  std::atomic<bool> failed_ = false;
  int error_ = 0;  // written before failed_ is set, read once the writing thread has ended
};

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const char* name) {
  Compression compression = CompressionOf(name);
  std::unique_ptr<Encoder> encoder;
  if (compression == Compression::None) {
    encoder = std::make_unique<PlainEncoder>();
  } else {
    encoder = MakeEncoder(compression);
    if (!encoder) return false;
  }
  auto target = std::make_unique<OutputTarget>(name);
  std::FILE* file = std::fopen(target->WriteName(), "ab");
  if (!file) return false;
  target_ = std::move(target);
  // What reaches a plain file comes in blocks or large writes already: the stream's own buffer would only copy.
  if (compression == Compression::None) std::setvbuf(file, nullptr, _IONBF, 0);
  const bool ownThread = compression != Compression::None && HelperThreadsAllowed();
  buffer_ = std::make_unique<WritingBuffer>(file, std::move(encoder), compression == Compression::None, ownThread);
  stream_.rdbuf(buffer_.get());
  return true;
}

bool OutputFile::Failed() const { return buffer_ && buffer_->Failed(); }

bool OutputFile::Close() {
  if (!buffer_) return error_ == 0;
  bool complete = buffer_->Finish();
  error_ = buffer_->Error();
  stream_.rdbuf(nullptr);
  buffer_.reset();
  if (complete && !target_->Keep()) {
    error_ = errno;
    complete = false;
  }
  if (!complete) target_->Discard();
  return complete;
}

}  // namespace zelkor
