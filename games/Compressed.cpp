#include "games/Compressed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "games/GameRecord.h"

namespace zelkor {

namespace {

constexpr size_t PipeBlockSize = 1 << 18;  // small enough that setting the blocks up costs little
constexpr int PipeBlocks = 4;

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

// Collects what the writers write and hands it to the encoder a block at a time, on a thread of its own when
// HelperThreadsAllowed; the stream is finished when the file closes.
class OutputFile::CompressingBuffer : public std::streambuf {
 public:
  CompressingBuffer(std::FILE* file, std::unique_ptr<Encoder> encoder) : file_(file), encoder_(std::move(encoder)) {
    if (HelperThreadsAllowed()) {
      pipe_ = std::make_unique<BlockPipe>();
      writer_ = std::thread([this] { WriteBehind(); });
      block_ = pipe_->NextEmpty();
    } else {
      block_ = &own_;
      own_.bytes.resize(PipeBlockSize);
    }
    setp(block_->bytes.data(), block_->bytes.data() + block_->bytes.size());
  }
  ~CompressingBuffer() override {
    HandOver(true);
    if (writer_.joinable()) writer_.join();
    encoder_->Finish(file_);
    std::fclose(file_);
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

 private:
  void HandOver(bool last) {
    block_->size = static_cast<size_t>(pptr() - pbase());
    block_->last = last;
    if (!pipe_) {
      encoder_->Write(file_, block_->bytes.data(), block_->size);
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
      encoder_->Write(file_, block->bytes.data(), block->size);
      bool last = block->last;
      pipe_->Recycle();
      if (last) return;
    }
  }

  std::FILE* file_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<BlockPipe> pipe_;
  BlockPipe::Block own_;
  BlockPipe::Block* block_ = nullptr;
  std::thread writer_;
};

OutputFile::~OutputFile() {
  stream_.rdbuf(nullptr);
  buffer_.reset();
}

bool OutputFile::Open(const char* name) {
  Compression compression = CompressionOf(name);
  if (compression == Compression::None) {
    auto plain = std::make_unique<std::filebuf>();
    if (!plain->open(name, std::ios::app | std::ios::binary)) return false;
    buffer_ = std::move(plain);
  } else {
    std::unique_ptr<Encoder> encoder = MakeEncoder(compression);
    if (!encoder) return false;
    std::FILE* file = std::fopen(name, "ab");
    if (!file) return false;
    buffer_ = std::make_unique<CompressingBuffer>(file, std::move(encoder));
  }
  stream_.rdbuf(buffer_.get());
  return true;
}

}  // namespace zelkor
