// Collection files read and written through a compression chosen by the name's ending: ".gz" (zlib), ".bz2"
// (libbzip2), ".zst" (libzstd) or ".xz" (liblzma); any other name is a plain file. Both directions stream in
// blocks, so no file is ever held whole in memory. Compressed output is appended as a stream of its own,
// which every decompressor reads as the continuation of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace zelkor {

enum class Compression { None, Gzip, Bzip2, Zstd, Xz };

Compression CompressionOf(std::string_view fileName);

// Whether this build reads and writes compressed files (the libraries are a build option).
bool CompressionBuilt();

// The text of the error raised when compressed input turns out damaged or cut off.
inline constexpr const char* DamagedInputText = "DAMAGED COMPRESSED INPUT";

// The bytes of the file itself, counted for progress reports.
class RawInput {
 public:
  explicit RawInput(std::FILE* file) : file_(file) {}
  size_t Read(char* buffer, size_t size);
  uint64_t BytesRead() const { return bytesRead_; }

 private:
  std::FILE* file_;
  uint64_t bytesRead_ = 0;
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

  // False when the file cannot be opened or its compression is not built in.
  bool Open(const char* name);
  // Fills up to `size` bytes; 0 only at the end. Raises DamagedInputText.
  size_t Read(char* buffer, size_t size);
  uint64_t BytesRead() const { return raw_.BytesRead(); }

 private:
  std::FILE* file_ = nullptr;
  RawInput raw_{nullptr};
  std::unique_ptr<Decoder> decoder_;
};

// A file appended to through its compressor; Stream() is what the writers write to. Plain files are opened as
// before (text or binary), so their bytes do not change.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool Open(const char* name, bool binary);
  std::ostream& Stream() { return stream_; }

 private:
  class CompressingBuffer;
  std::unique_ptr<std::streambuf> buffer_;
  std::ostream stream_{nullptr};
};

}  // namespace zelkor
