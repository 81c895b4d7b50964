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
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zelkor {

enum class Compression { None, Gzip, Bzip2, Zstd, Xz };

Compression CompressionOf(std::string_view fileName);

// Whether this build reads and writes files of that compression (each library is built in when it was found;
// plain files always).
bool CompressionBuilt(Compression compression);

// The Debian package that brings a missing compression's library to the next build; null in a build made
// without compressed files on purpose (-DZELKOR_COMPRESSION=OFF, the Windows build).
const char* CompressionPackage(Compression compression);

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

// Writes all `size` bytes; false (errno set) when the file takes fewer.
bool WriteAll(std::FILE* file, const char* data, size_t size);

// Each call returns false at the first failure: a write the file refused (errno tells why), or the library's
// own failure (errno 0).
struct Encoder {
  virtual ~Encoder() = default;
  bool started = true;  // false when the library could not set the stream up
  virtual bool Write(std::FILE* file, const char* data, size_t size) = 0;
  virtual bool Finish(std::FILE* file) = 0;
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

// The text of errno `error` for a message, or of a compression library's failure when it is 0.
std::string FailureReason(int error);

// Where an output's bytes go while a conversion writes it, so that a failure never leaves a half file: a new
// file is written under a temporary name in its folder and renamed when complete, and removed when not; an
// existing regular file is appended to and cut back to its old length when the append fails; anything else (a
// device, a pipe) is written directly.
class OutputTarget {
 public:
  explicit OutputTarget(const char* name);
  // The name to open for writing.
  const char* WriteName() const { return writeName_.c_str(); }
  // The bytes of the file before the conversion (0 for a new file).
  uintmax_t OldSize() const { return oldSize_; }
  // After the file is closed: puts a complete file under its name. False, with errno, when that fails.
  bool Keep();
  // After the file is closed: takes back what was written.
  void Discard();

 private:
  enum class Kind { Direct, Appended, Created };
  std::string name_;
  std::string writeName_;
  Kind kind_ = Kind::Direct;
  uintmax_t oldSize_ = 0;
};

// Whether an existing name is something a conversion may read: a regular file or a pipe, not a folder or a
// device. A missing name passes (opening it then fails).
bool ReadableKind(const char* name);
// Whether both names are one file (also through a link).
bool SameFile(const char* first, const char* second);

// A file appended to through its compressor; Stream() is what the writers write to. Every file is written in
// binary: LF line ends and the same bytes on every system. Written as OutputTarget says; Close tells whether
// every byte reached the file.
class OutputFile {
 public:
  OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool Open(const char* name);
  std::ostream& Stream() { return stream_; }
  // A write has failed; cheap enough to ask after every game.
  bool Failed() const;
  // Flushes, finishes the compressed stream and closes the file; then keeps it, or takes back what was
  // written when anything failed. False after a failure, with its errno in Error().
  bool Close();
  int Error() const { return error_; }

 private:
  class WritingBuffer;
  std::unique_ptr<OutputTarget> target_;
  std::unique_ptr<WritingBuffer> buffer_;
  std::ostream stream_{nullptr};
  int error_ = 0;
};

}  // namespace zelkor
