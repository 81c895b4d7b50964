// Collection files read and written through a compression chosen by the name's ending: ".gz" (zlib), ".bz2"
// (libbzip2), ".zst" (libzstd) or ".xz" (liblzma); any other name is a plain file. Both directions stream in
// blocks, so no file is ever held whole in memory. Compressed output is appended as a stream of its own,
// which every decompressor reads as the continuation of the file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string_view>
#include <thread>
#include <vector>

namespace zelkor {

enum class Compression { None, Gzip, Bzip2, Zstd, Xz };

Compression CompressionOf(std::string_view fileName);

// Whether this build reads and writes compressed files (the libraries are a build option).
bool CompressionBuilt();

// The text of the error raised when compressed input turns out damaged or cut off.
inline constexpr const char* DamagedInputText = "DAMAGED COMPRESSED INPUT";

// Whether the conversions may use a second thread for reading and decompressing their input and for
// compressing their output: yes, unless the environment variable ZELKOR_THREADS is "1". The output is the
// same either way.
bool HelperThreadsAllowed();

// The bytes of the file itself, counted for progress reports (read by another thread than the one reading).
class RawInput {
 public:
  explicit RawInput(std::FILE* file) : file_(file) {}
  size_t Read(char* buffer, size_t size);
  uint64_t BytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

 private:
  std::FILE* file_;
  std::atomic<uint64_t> bytesRead_ = 0;
};

// Blocks of bytes handed from one thread to another through a small fixed ring: the producer waits while
// every block is full, the consumer while every block is empty. A block marked last ends the flow; Stop
// releases both sides for good.
class BlockPipe {
 public:
  struct Block {
    std::vector<char> bytes;
    size_t size = 0;
    bool last = false;
    const char* error = nullptr;  // an error text to raise at this point of the flow
  };
  BlockPipe();
  Block* NextEmpty();  // producer; null once stopped
  void Publish();      // producer: the block from NextEmpty is full
  Block* NextFull();   // consumer; null once stopped
  void Recycle();      // consumer: the block from NextFull is used up
  void Stop();

 private:
  std::vector<Block> blocks_;
  size_t filled_ = 0;  // blocks published, counted from the start
  size_t used_ = 0;    // blocks recycled
  bool stopped_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

struct Decoder {
  virtual ~Decoder() = default;
  // Fills up to `size` bytes; 0 only at the end of the data. Raises DamagedInputText.
  virtual size_t Read(RawInput& raw, char* out, size_t size) = 0;
};

struct Encoder {
  virtual ~Encoder() = default;
  bool started = true;  // false when the library could not set the stream up
  virtual void Write(std::FILE* file, const char* data, size_t size) = 0;
  virtual void Finish(std::FILE* file) = 0;
};

// Null when the build has no compression.
std::unique_ptr<Decoder> MakeDecoder(Compression compression);
std::unique_ptr<Encoder> MakeEncoder(Compression compression);

// A file read through its decompressor.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // False when the file cannot be opened or its compression is not built in. With HelperThreadsAllowed a
  // thread of its own reads and decompresses ahead. A plain file may be read from `offset` on.
  bool Open(const char* name, uint64_t offset = 0);
  // Fills up to `size` bytes; 0 only at the end. Raises DamagedInputText after the bytes before the damage.
  size_t Read(char* buffer, size_t size);
  uint64_t BytesRead() const { return raw_ ? raw_->BytesRead() : 0; }

 private:
  size_t ReadHere(char* buffer, size_t size);
  void ReadAhead();

  std::FILE* file_ = nullptr;
  std::unique_ptr<RawInput> raw_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<BlockPipe> pipe_;
  BlockPipe::Block* block_ = nullptr;  // the block being read from, with the read position
  size_t blockPos_ = 0;
  bool ended_ = false;
  std::thread reader_;
};

// A file appended to through its compressor; Stream() is what the writers write to. Every file is written in
// binary: LF line ends and the same bytes on every system.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool Open(const char* name);
  std::ostream& Stream() { return stream_; }

 private:
  class CompressingBuffer;
  std::unique_ptr<std::streambuf> buffer_;
  std::ostream stream_{nullptr};
};

}  // namespace zelkor
