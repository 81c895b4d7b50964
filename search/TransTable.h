// The transposition table: search results and book moves keyed by the position key and the side to move.
#pragma once

#include <cstddef>

#include "position/Types.h"

namespace zelkor {

inline constexpr uint32_t BoundExact = 0;
inline constexpr uint32_t BoundLower = 0x80;
inline constexpr uint32_t BoundUpper = 0x100;

// Scores are stored with this bias, so that every score from NoScore up is a non-negative field.
inline constexpr int TableScoreBias = -NoScore;

// Three 32-bit words: [move | key bits 16-31], [key bits 32-63 ^ word 0 ^ word 2], [depth | bound |
// generation | score+8190]. The search threads share the table and read and write it without a lock: the
// middle word ties the three together, so that an entry read while another thread was writing it (some
// words old, some new) does not match the key.

struct TableEntry {
  uint32_t word0;
  uint32_t keyCheck;
  uint32_t word2;

  Move move() const { return static_cast<Move>(word0 & 0xFFFF); }
  uint32_t keyLow() const { return word0 >> 16; }
  uint32_t keyHigh() const { return keyCheck ^ word0 ^ word2; }
  int depth() const { return static_cast<int>(word2 & 0x7F); }
  uint32_t bound() const { return word2 & 0x180; }
  uint32_t generation() const { return (word2 >> 9) & 0x1FF; }
  int score() const { return static_cast<int>(word2 >> 18) - TableScoreBias; }
};
static_assert(sizeof(TableEntry) == 12);

// Buckets per half of the table as the engine starts; "memory" may choose another power of two.
inline constexpr int TableBuckets = 1 << 17;
inline constexpr int TableWays = 3;
// One bucket index costs a bucket in each half.
inline constexpr std::size_t BytesPerBucketIndex = 2 * TableWays * sizeof(TableEntry);
inline constexpr uint32_t LeastTableBuckets = 1u << 10;
inline constexpr uint32_t MostTableBuckets = 1u << 26;
extern uint16_t tableGeneration;

// The TableWays entries of a bucket; `index` below TableBucketCount().
TableEntry* TableBucket(Colour side, uint32_t index);
uint32_t TableBucketCount();

// The largest power-of-two bucket count whose table fits in `bytes`, within the least and most sizes.
uint32_t TableBucketsForBytes(uint64_t bytes);

// Gives the table `buckets` per half (a power of two within the limits) and clears it. Only while no search
// runs: the table is allocated here and nowhere else. False, with the table unchanged, when the memory
// cannot be had.
bool ResizeTranspositionTable(uint32_t buckets);

void ClearTranspositionTable();
// The entry for the key, in the table; only while no search runs (the front ends between searches).
const TableEntry* ProbeTable(Colour side, HashKey key);
// The searches' probe: a copy of the entry for the key, read word by word while other threads may write.
bool ReadTable(Colour side, HashKey key, TableEntry& entry);
// Starts loading the bucket of `key` into the cache for a probe soon after; a table read at random mostly
// misses the cache, and the search has other work to do meanwhile.
void PrefetchBucket(Colour side, HashKey key);
void StoreEntry(Colour side, HashKey key, Move move, int depth, uint32_t bound, int score);
void StoreBookMove(Colour side, HashKey key, Move move);
inline bool IsBookEntry(const TableEntry& entry) { return entry.generation() == 0; }

}  // namespace zelkor
