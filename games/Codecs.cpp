// The compression libraries behind the decoders and encoders of compressed collection files. Every decoder
// reads concatenated streams (as appending writes them) and raises DamagedInputText for data that is damaged
// or ends in the middle of a stream. Each library is built in when the build found it (ZELKOR_CODEC_*).
#if ZELKOR_CODEC_BZIP2
#include <bzlib.h>
#endif
#if ZELKOR_CODEC_XZ
#include <lzma.h>
#endif
#if ZELKOR_CODEC_GZIP
#include <zlib.h>
#endif
#if ZELKOR_CODEC_ZSTD
#include <zstd.h>
#endif

#include <cerrno>

#include "games/Compressed.h"
#include "games/GameRecord.h"

namespace zelkor {

namespace {

// Size of the decoders' shared input buffer and of each encoder's output buffer, 64 KiB.
constexpr size_t CodecBlockSize = 1 << 16;
[[maybe_unused]] constexpr int GzipLevel = 6;
// 15 is zlib's largest window; adding 16 makes deflate write a gzip header and trailer instead of
// a zlib one.
[[maybe_unused]] constexpr int GzipWindowBits = 15 + 16;     // gzip wrapper when writing
// Adding 32 lets inflate detect a gzip or a zlib header by itself.
[[maybe_unused]] constexpr int AnyZlibWindowBits = 15 + 32;  // gzip or zlib wrapper when reading
[[maybe_unused]] constexpr int Bzip2BlockSize = 9;
[[maybe_unused]] constexpr int ZstdLevel = 3;
[[maybe_unused]] constexpr uint32_t XzPreset = 3; // about 32 MB while writing instead of 94 MB at 6

// Raised only through BlockDecoder::Read, so output produced before the damage has already been
// delivered.
[[noreturn]] void Damaged() { throw GameFileError{DamagedInputText}; }

// The loop every decoder shares: feed input until some output comes or the file ends. Step runs the library
// once on the input left and the output window; it notes damage instead of raising it, so that what came out
// before the damage is delivered first.
template <typename Codec>
class BlockDecoder : public Decoder {
 public:
  // Returns the bytes produced, and 0 only at a proper end of file. A new block is read only after
  // the last one is used up, so Step always sees what the library left unconsumed. A Step that
  // consumes input without producing output, such as one reading a gzip header, simply loops
  // again.
  size_t Read(RawInput& raw, char* out, size_t size) override {
    auto& codec = static_cast<Codec&>(*this);
    for (;;) {
      // Damage noted by the previous Step is raised here, at the start of the next pass or call,
      // after that Step's output was returned.
      if (damaged_) Damaged();
      if (inLeft_ == 0 && !ended_) {
        inLeft_ = raw.Read(in_, sizeof in_);
        next_ = in_;
        ended_ = inLeft_ == 0;
        // Stays true only when the very first read of the file returns no bytes.
        empty_ = empty_ && ended_;
      }
      size_t produced = codec.Step(out, size);
      if (produced > 0) return produced;
      if (ended_ && inLeft_ == 0) {
        // No compressor writes an empty file: one is damaged, in every format alike.
        if (open_ || empty_) Damaged();
        return 0;
      }
    }
  }

 protected:
  char in_[CodecBlockSize];
  // next_ and inLeft_ describe the unconsumed tail of in_; each Step advances them by what its
  // library consumed.
  const char* next_ = in_;
  size_t inLeft_ = 0;
  bool ended_ = false;  // the file has no more bytes
  bool open_ = false;   // inside a compressed stream
  bool damaged_ = false;
  bool empty_ = true;  // no byte read yet
};

#if ZELKOR_CODEC_GZIP
class GzipDecoder : public BlockDecoder<GzipDecoder> {
 public:
  GzipDecoder() {
    // A failed init is recorded as damage, so the first Read raises it instead of the constructor.
    damaged_ = inflateInit2(&z_, AnyZlibWindowBits) != Z_OK;
  }
  ~GzipDecoder() override { inflateEnd(&z_); }
  size_t Step(char* out, size_t size) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next_));
    z_.avail_in = static_cast<uInt>(inLeft_);
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(size);
    int result = inflate(&z_, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible with this input and output, so it is not
    // damage.
    damaged_ = result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR;
    // Consuming any byte means a stream has begun.
    open_ = open_ || z_.avail_in < inLeft_;
    next_ += inLeft_ - z_.avail_in;
    inLeft_ = z_.avail_in;
    if (result == Z_STREAM_END) {
      // Prepares for the next concatenated gzip member; open_ stays false until that member's
      // first byte is consumed.
      inflateReset(&z_);
      open_ = false;
    }
    return size - z_.avail_out;
  }

 private:
  z_stream z_{};
};
#endif

#if ZELKOR_CODEC_BZIP2
class Bzip2Decoder : public BlockDecoder<Bzip2Decoder> {
 public:
  Bzip2Decoder() { damaged_ = BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK; }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&s_); }
  size_t Step(char* out, size_t size) {
    s_.next_in = const_cast<char*>(next_);
    s_.avail_in = static_cast<unsigned>(inLeft_);
    s_.next_out = out;
    s_.avail_out = static_cast<unsigned>(size);
    // With no input left and no stream open there is nothing to decode, so the library is not
    // called and the result counts as BZ_OK.
    int result = inLeft_ == 0 && !open_ ? BZ_OK : BZ2_bzDecompress(&s_);
    damaged_ = result != BZ_OK && result != BZ_STREAM_END;
    open_ = open_ || s_.avail_in < inLeft_;
    next_ += inLeft_ - s_.avail_in;
    inLeft_ = s_.avail_in;
    if (result == BZ_STREAM_END) {
      // bzip2 has no reset, so the next concatenated stream needs a fresh init; a failing init is
      // recorded as damage.
      BZ2_bzDecompressEnd(&s_);
      damaged_ = BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK;
      open_ = false;
    }
    return size - s_.avail_out;
  }

 private:
  bz_stream s_{};
};
#endif

#if ZELKOR_CODEC_ZSTD
class ZstdDecoder : public BlockDecoder<ZstdDecoder> {
 public:
  ZstdDecoder() : stream_(ZSTD_createDStream()) { damaged_ = stream_ == nullptr; }
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
  size_t Step(char* out, size_t size) {
    ZSTD_inBuffer input{next_, inLeft_, 0};
    ZSTD_outBuffer output{out, size, 0};
    size_t result = ZSTD_decompressStream(stream_, &output, &input);
    if (ZSTD_isError(result)) {
      damaged_ = true;
      // Output from before the error is returned; Read raises the damage when it next checks.
      return output.pos;
    }
    next_ += input.pos;
    inLeft_ -= input.pos;
    // 0 means a frame was completed and flushed whole; a call that did nothing leaves the state alone.
    if (input.pos > 0 || output.pos > 0 || result == 0) open_ = result != 0;
    return output.pos;
  }

 private:
  ZSTD_DStream* stream_;
};
#endif

#if ZELKOR_CODEC_XZ
class XzDecoder : public BlockDecoder<XzDecoder> {
 public:
  XzDecoder() {
    // LZMA_CONCATENATED makes liblzma itself decode streams written one after another, and
    // UINT64_MAX sets no memory limit.
    damaged_ = lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK;
    open_ = true;  // the decoder itself tells when the data ended properly
  }
  ~XzDecoder() override { lzma_end(&s_); }
  size_t Step(char* out, size_t size) {
    s_.next_in = reinterpret_cast<const uint8_t*>(next_);
    s_.avail_in = inLeft_;
    s_.next_out = reinterpret_cast<uint8_t*>(out);
    s_.avail_out = size;
    // With concatenated input, liblzma reports LZMA_STREAM_END only after LZMA_FINISH, so the
    // finish is signalled once the file has ended.
    lzma_ret result = lzma_code(&s_, ended_ ? LZMA_FINISH : LZMA_RUN);
    damaged_ = result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR;
    next_ += inLeft_ - s_.avail_in;
    inLeft_ = s_.avail_in;
    if (result == LZMA_STREAM_END) open_ = false;
    return size - s_.avail_out;
  }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
};
#endif

#if ZELKOR_CODEC_GZIP
class GzipEncoder : public Encoder {
 public:
  // started is false when init fails, and MakeEncoder then returns null.
  GzipEncoder() { started = deflateInit2(&z_, GzipLevel, Z_DEFLATED, GzipWindowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
  ~GzipEncoder() override { deflateEnd(&z_); }
  bool Write(std::FILE* file, const char* data, size_t size) override { return Run(file, data, size, Z_NO_FLUSH); }
  bool Finish(std::FILE* file) override { return Run(file, nullptr, 0, Z_FINISH); }

 private:
  // Repeats deflate until zlib holds no input and the output window was not filled. Under Z_FINISH
  // it repeats until the stream end, or until a result other than Z_OK.
  bool Run(std::FILE* file, const char* data, size_t size, int flush) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    int result = Z_OK;
    do {
      z_.next_out = reinterpret_cast<Bytef*>(out_);
      z_.avail_out = sizeof out_;
      result = deflate(&z_, flush);
      if (!WriteAll(file, out_, sizeof out_ - z_.avail_out)) return false;
    } while (result == Z_OK && (z_.avail_in > 0 || z_.avail_out == 0 || flush == Z_FINISH));
    // A failed write returns above with errno as the write left it, so a false result from here on
    // carries errno 0.
    errno = 0;
    // In run mode Z_BUF_ERROR means no progress was possible, which is not a failure.
    return flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK || result == Z_BUF_ERROR;
  }
  z_stream z_{};
  char out_[CodecBlockSize];
};
#endif

#if ZELKOR_CODEC_BZIP2
class Bzip2Encoder : public Encoder {
 public:
  Bzip2Encoder() { started = BZ2_bzCompressInit(&s_, Bzip2BlockSize, 0, 0) == BZ_OK; }
  ~Bzip2Encoder() override { BZ2_bzCompressEnd(&s_); }
  bool Write(std::FILE* file, const char* data, size_t size) override { return Run(file, data, size, BZ_RUN); }
  bool Finish(std::FILE* file) override { return Run(file, nullptr, 0, BZ_FINISH); }

 private:
  bool Run(std::FILE* file, const char* data, size_t size, int action) {
    s_.next_in = const_cast<char*>(data);
    s_.avail_in = static_cast<unsigned>(size);
    int result = BZ_RUN_OK;
    do {
      s_.next_out = out_;
      s_.avail_out = sizeof out_;
      result = BZ2_bzCompress(&s_, action);
      if (!WriteAll(file, out_, sizeof out_ - s_.avail_out)) return false;
    } while (action == BZ_RUN ? s_.avail_in > 0 && result == BZ_RUN_OK : result == BZ_FINISH_OK);
    errno = 0;
    return result == (action == BZ_RUN ? BZ_RUN_OK : BZ_STREAM_END);
  }
  bz_stream s_{};
  char out_[CodecBlockSize];
};
#endif

#if ZELKOR_CODEC_ZSTD
class ZstdEncoder : public Encoder {
 public:
  ZstdEncoder() : context_(ZSTD_createCCtx()) {
    started = context_ && !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, ZstdLevel));
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(context_); }
  bool Write(std::FILE* file, const char* data, size_t size) override {
    ZSTD_inBuffer input{data, size, 0};
    size_t left = 0;
    // Each Run consumes part of the input; the loop ends once all of it is consumed or after the
    // first failure.
    while (input.pos < input.size && Run(file, input, ZSTD_e_continue, left)) {
    }
    return input.pos == input.size && ok_;
  }
  bool Finish(std::FILE* file) override {
    ZSTD_inBuffer input{nullptr, 0, 0};
    size_t left = 0;
    // Under ZSTD_e_end the library returns how many bytes it still has to flush, so the loop ends
    // at 0.
    while (Run(file, input, ZSTD_e_end, left) && left != 0) {
    }
    return ok_;
  }

 private:
  // False after a failure; `left` is what the library still holds back.
  bool Run(std::FILE* file, ZSTD_inBuffer& input, ZSTD_EndDirective directive, size_t& left) {
    ZSTD_outBuffer output{out_, sizeof out_, 0};
    left = ZSTD_compressStream2(context_, &output, &input, directive);
    if (!WriteAll(file, out_, output.pos)) {
      ok_ = false;
    } else if (ZSTD_isError(left)) {
      errno = 0;
      ok_ = false;
    }
    return ok_;
  }
  // Sticky: after one failure every later Write and Finish returns false.
  bool ok_ = true;
  ZSTD_CCtx* context_;
  char out_[CodecBlockSize];
};
#endif

#if ZELKOR_CODEC_XZ
class XzEncoder : public Encoder {
 public:
  // Preset 3 with a CRC64 check in each stream.
  XzEncoder() { started = lzma_easy_encoder(&s_, XzPreset, LZMA_CHECK_CRC64) == LZMA_OK; }
  ~XzEncoder() override { lzma_end(&s_); }
  bool Write(std::FILE* file, const char* data, size_t size) override { return Run(file, data, size, LZMA_RUN); }
  bool Finish(std::FILE* file) override { return Run(file, nullptr, 0, LZMA_FINISH); }

 private:
  bool Run(std::FILE* file, const char* data, size_t size, lzma_action action) {
    s_.next_in = reinterpret_cast<const uint8_t*>(data);
    s_.avail_in = size;
    lzma_ret result = LZMA_OK;
    do {
      s_.next_out = reinterpret_cast<uint8_t*>(out_);
      s_.avail_out = sizeof out_;
      result = lzma_code(&s_, action);
      if (!WriteAll(file, out_, sizeof out_ - s_.avail_out)) return false;
    } while (result == LZMA_OK && (s_.avail_in > 0 || s_.avail_out == 0 || action == LZMA_FINISH));
    errno = 0;
    // In run mode LZMA_BUF_ERROR only means no progress was possible; finishing succeeds only on
    // LZMA_STREAM_END.
    return action == LZMA_RUN ? result == LZMA_OK || result == LZMA_BUF_ERROR : result == LZMA_STREAM_END;
  }
  lzma_stream s_ = LZMA_STREAM_INIT;
  char out_[CodecBlockSize];
};
#endif

}  // namespace

// The ZELKOR_CODEC_* macros are used here as values, so each must be defined as a number. No
// compression needs no library and always counts as built.
bool CompressionBuilt(Compression compression) {
  switch (compression) {
    case Compression::Gzip: return ZELKOR_CODEC_GZIP;
    case Compression::Bzip2: return ZELKOR_CODEC_BZIP2;
    case Compression::Zstd: return ZELKOR_CODEC_ZSTD;
    case Compression::Xz: return ZELKOR_CODEC_XZ;
    case Compression::None: break;
  }
  return true;
}

// The package that provides each library's headers, for naming when a codec is missing; null for
// no compression.
const char* CompressionPackage(Compression compression) {
  switch (compression) {
    case Compression::Gzip: return "zlib1g-dev";
    case Compression::Bzip2: return "libbz2-dev";
    case Compression::Zstd: return "libzstd-dev";
    case Compression::Xz: return "liblzma-dev";
    case Compression::None: break;
  }
  return nullptr;
}

// Null for no compression and for a library that is not built in. A decoder whose init fails is
// still returned, and its first Read raises the damage.
std::unique_ptr<Decoder> MakeDecoder(Compression compression) {
  switch (compression) {
#if ZELKOR_CODEC_GZIP
    case Compression::Gzip: return std::make_unique<GzipDecoder>();
#endif
#if ZELKOR_CODEC_BZIP2
    case Compression::Bzip2: return std::make_unique<Bzip2Decoder>();
#endif
#if ZELKOR_CODEC_ZSTD
    case Compression::Zstd: return std::make_unique<ZstdDecoder>();
#endif
#if ZELKOR_CODEC_XZ
    case Compression::Xz: return std::make_unique<XzDecoder>();
#endif
    default: break;
  }
  return nullptr;
}

std::unique_ptr<Encoder> MakeEncoder(Compression compression) {
  std::unique_ptr<Encoder> encoder;
  switch (compression) {
#if ZELKOR_CODEC_GZIP
    case Compression::Gzip: encoder = std::make_unique<GzipEncoder>(); break;
#endif
#if ZELKOR_CODEC_BZIP2
    case Compression::Bzip2: encoder = std::make_unique<Bzip2Encoder>(); break;
#endif
#if ZELKOR_CODEC_ZSTD
    case Compression::Zstd: encoder = std::make_unique<ZstdEncoder>(); break;
#endif
#if ZELKOR_CODEC_XZ
    case Compression::Xz: encoder = std::make_unique<XzEncoder>(); break;
#endif
    default: break;
  }
  // Unlike the decoders, an encoder whose init failed is discarded and null is returned.
  return encoder && encoder->started ? std::move(encoder) : nullptr;
}

}  // namespace zelkor
