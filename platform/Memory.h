// Large zero-filled blocks for the hash tables. Their pages are not touched until used, so a process that
// never searches does not pay for them, and where the system can back a block with large pages it is asked
// to: a table read at random then costs far fewer address-translation misses.
#pragma once

#include <cstddef>

namespace zelkor {

// A zero-filled block of at least `bytes`, or nullptr when the memory cannot be had.
void* AllocateZeroedBlock(std::size_t bytes);

// Returns a block from AllocateZeroedBlock; `bytes` is the size it was asked for. A null block is ignored.
void FreeZeroedBlock(void* block, std::size_t bytes);

}  // namespace zelkor
