#include "platform/Memory.h"

#include <windows.h>

namespace zelkor {

// Committed pages read as zero until written. Large pages need a privilege that ordinary users lack, so the
// block uses the normal page size.
void* AllocateZeroedBlock(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes == 0 ? 1 : bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void FreeZeroedBlock(void* block, std::size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace zelkor
