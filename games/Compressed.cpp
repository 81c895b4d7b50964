#include "games/Compressed.h"

#include <fstream>
#include <vector>

namespace zelkor {

namespace {

constexpr size_t OutputBlockSize = 1 << 16;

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

size_t RawInput::Read(char* buffer, size_t size) {
  size_t got = std::fread(buffer, 1, size, file_);
  bytesRead_ += got;
  return got;
}

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

bool InputFile::Open(const char* name) {
  Compression compression = CompressionOf(name);
  if (compression != Compression::None) {
    decoder_ = MakeDecoder(compression);
    if (!decoder_) return false;
  }
  file_ = std::fopen(name, "rb");
  raw_ = RawInput(file_);
  return file_ != nullptr;
}

size_t InputFile::Read(char* buffer, size_t size) {
  return decoder_ ? decoder_->Read(raw_, buffer, size) : raw_.Read(buffer, size);
}

// Collects what the writers write and hands it to the encoder a block at a time; the stream is finished when
// the file closes.
class OutputFile::CompressingBuffer : public std::streambuf {
 public:
  CompressingBuffer(std::FILE* file, std::unique_ptr<Encoder> encoder)
      : file_(file), encoder_(std::move(encoder)), block_(OutputBlockSize) {
    setp(block_.data(), block_.data() + block_.size());
  }
  ~CompressingBuffer() override {
    sync();
    encoder_->Finish(file_);
    std::fclose(file_);
  }

 protected:
  int_type overflow(int_type c) override {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    encoder_->Write(file_, pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(block_.data(), block_.data() + block_.size());
    return 0;
  }

 private:
  std::FILE* file_;
  std::unique_ptr<Encoder> encoder_;
  std::vector<char> block_;
};

OutputFile::~OutputFile() {
  stream_.rdbuf(nullptr);
  buffer_.reset();
}

bool OutputFile::Open(const char* name, bool binary) {
  Compression compression = CompressionOf(name);
  if (compression == Compression::None) {
    auto plain = std::make_unique<std::filebuf>();
    if (!plain->open(name, binary ? std::ios::app | std::ios::binary : std::ios::app)) return false;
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
