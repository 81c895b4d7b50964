// The build without compression libraries: every compressed name is refused when it is opened.
#include "games/Compressed.h"

namespace zelkor {

bool CompressionBuilt(Compression compression) { return compression == Compression::None; }
const char* CompressionPackage(Compression) { return nullptr; }
std::unique_ptr<Decoder> MakeDecoder(Compression) { return nullptr; }
std::unique_ptr<Encoder> MakeEncoder(Compression) { return nullptr; }

}  // namespace zelkor
