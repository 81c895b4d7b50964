#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace zelkor {

namespace {

// Transparent large pages on x86-64 Linux are 2 MB; only whole, aligned ones can back a block.
constexpr std::size_t LargePage = std::size_t{1} << 21;

std::size_t RoundUp(std::size_t bytes) { return (bytes + LargePage - 1) & ~(LargePage - 1); }

}  // namespace

void* AllocateZeroedBlock(std::size_t bytes) {
  const std::size_t size = RoundUp(bytes == 0 ? 1 : bytes);
  // One large page more than needed, so that an aligned start can be cut out; the rest goes back at once.
  void* mapped = mmap(nullptr, size + LargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + LargePage - 1) & ~std::uintptr_t{LargePage - 1};
  if (aligned > start) munmap(mapped, aligned - start);
  const std::size_t tail = LargePage - (aligned - start);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(block, size, MADV_HUGEPAGE);  // advice only: without large pages the block works the same
#endif
  return block;
}

void FreeZeroedBlock(void* block, std::size_t bytes) {
  if (block != nullptr) munmap(block, RoundUp(bytes == 0 ? 1 : bytes));
}

}  // namespace zelkor
