// The transposition table: one half per side to move, buckets of three entries. Entry 0 keeps the result
// of highest priority, entry 1 what entry 0 held before, entry 2 is replaced always.
#include "search/TransTable.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/Memory.h"

namespace zelkor {

uint16_t tableGeneration = 1;

static_assert(BytesPerBucketIndex * TableBuckets == 9'437'184);

namespace {

// Both halves in one block: the black half's buckets, then the white half's. A fresh block reads as zero
// without being written, so a process that never searches (the conversion tools) does not pay for touching
// every page at start-up.
std::size_t TableBytes(std::size_t buckets) { return 2 * buckets * TableWays * sizeof(TableEntry); }
struct FreeTable {
  std::size_t bytes;
  void operator()(TableEntry* entries) const { FreeZeroedBlock(entries, bytes); }
};
using TableBlock = std::unique_ptr<TableEntry[], FreeTable>;
TableBlock ZeroedTable(std::size_t buckets) {
  const std::size_t bytes = TableBytes(buckets);
  return TableBlock(static_cast<TableEntry*>(AllocateZeroedBlock(bytes)), FreeTable{bytes});
}
TableBlock table = ZeroedTable(TableBuckets);
uint32_t bucketCount = TableBuckets;
uint32_t indexMask = TableBuckets - 1;
// Key bits 17-31 as they sit in word 0; bit 16 is stored but implied by the bucket index.
constexpr uint32_t CheckedKeyLow = 0xFFFE0000;
constexpr uint32_t StoredKeyLow = 0xFFFF0000;
constexpr uint32_t GenerationBits = 0x1FF << 9;
constexpr std::uintptr_t CacheLineMask = 63;

TableEntry* BucketOf(Colour side, HashKey key) { return TableBucket(side, static_cast<uint32_t>(key & indexMask)); }

bool Matches(const TableEntry& entry, HashKey key) {
  return ((entry.word0 ^ static_cast<uint32_t>(key)) & CheckedKeyLow) == 0 &&
         entry.keyHigh() == static_cast<uint32_t>(key >> 32);
}

// Each word of a shared entry is read and written whole; nothing orders the three.
uint32_t LoadWord(const uint32_t& word) {
  return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_relaxed);
}
void StoreWord(uint32_t& word, uint32_t value) {
  std::atomic_ref<uint32_t>(word).store(value, std::memory_order_relaxed);
}

TableEntry Load(const TableEntry& entry) {
  return {LoadWord(entry.word0), LoadWord(entry.keyCheck), LoadWord(entry.word2)};
}
void Store(TableEntry& entry, const TableEntry& value) {
  StoreWord(entry.word0, value.word0);
  StoreWord(entry.keyCheck, value.keyCheck);
  StoreWord(entry.word2, value.word2);
}

TableEntry MakeEntry(uint32_t word0, HashKey key, uint32_t word2) {
  return {word0, static_cast<uint32_t>(key >> 32) ^ word0 ^ word2, word2};
}

// Positive when the new result outranks the entry; depths and generations compare in 16 bits.
int16_t Priority(int depth, const TableEntry& entry) {
  return static_cast<int16_t>(depth + tableGeneration - (entry.depth() + static_cast<int>(entry.generation())));
}

bool Outranks(int depth, uint32_t bound, const TableEntry& entry) {
  const int16_t priority = Priority(depth, entry);
  return priority > 0 || (priority == 0 && bound < entry.bound());
}

}  // namespace

TableEntry* TableBucket(Colour side, uint32_t index) {
  return &table[(std::size_t{side & 1u} * bucketCount + index) * TableWays];
}

uint32_t TableBucketCount() { return bucketCount; }

uint32_t TableBucketsForBytes(uint64_t bytes) {
  const uint64_t fitting = std::bit_floor(std::max<uint64_t>(bytes / BytesPerBucketIndex, 1));
  return static_cast<uint32_t>(std::clamp<uint64_t>(fitting, LeastTableBuckets, MostTableBuckets));
}

bool ResizeTranspositionTable(uint32_t buckets) {
  buckets = std::clamp(std::bit_floor(std::max(buckets, 1u)), LeastTableBuckets, MostTableBuckets);
  if (buckets != bucketCount) {
    TableBlock fresh = ZeroedTable(buckets);
    if (fresh == nullptr) return false;
    table = std::move(fresh);
    bucketCount = buckets;
    indexMask = buckets - 1;
  }
  ClearTranspositionTable();
  return true;
}

void ClearTranspositionTable() {
  std::memset(table.get(), 0, TableBytes(bucketCount));
}

const TableEntry* ProbeTable(Colour side, HashKey key) {
  const TableEntry* bucket = BucketOf(side, key);
  for (int way = 0; way < TableWays; ++way) {
    if (Matches(bucket[way], key)) return &bucket[way];
  }
  return nullptr;
}

bool ReadTable(Colour side, HashKey key, TableEntry& entry) {
  const TableEntry* bucket = BucketOf(side, key);
  for (int way = 0; way < TableWays; ++way) {
    // Most ways hold other keys: their first word tells, and the other two need not be read.
    const uint32_t word0 = LoadWord(bucket[way].word0);
    if (((word0 ^ static_cast<uint32_t>(key)) & CheckedKeyLow) != 0) continue;
    entry = {word0, LoadWord(bucket[way].keyCheck), LoadWord(bucket[way].word2)};
    if (entry.keyHigh() == static_cast<uint32_t>(key >> 32)) return true;
  }
  return false;
}

void PrefetchBucket(Colour side, HashKey key) {
  const auto* first = reinterpret_cast<const char*>(BucketOf(side, key));
  const char* last = first + TableWays * sizeof(TableEntry) - 1;
  __builtin_prefetch(first);
  // A bucket may cross into the next cache line.
  if (((reinterpret_cast<std::uintptr_t>(first) ^ reinterpret_cast<std::uintptr_t>(last)) & ~CacheLineMask) != 0) {
    __builtin_prefetch(last);
  }
}

void StoreEntry(Colour side, HashKey key, Move move, int depth, uint32_t bound, int score) {
  // The depth field holds 0..127; a deeper or negative request is kept at the nearest depth it can hold.
  depth = std::clamp(depth, 0, 127);
  const TableEntry fresh = MakeEntry(
      (static_cast<uint32_t>(key) & StoredKeyLow) | move,
      key,
      (static_cast<uint32_t>(score + TableScoreBias) << 18) | ((tableGeneration & 0x1FFu) << 9) | (bound & 0x180) |
          static_cast<uint32_t>(depth));
  TableEntry* bucket = BucketOf(side, key);
  const TableEntry first = Load(bucket[0]);
  if (Matches(first, key)) {
    if (depth > first.depth() || (depth == first.depth() && bound < first.bound())) Store(bucket[0], fresh);
  } else if (Outranks(depth, bound, first)) {
    Store(bucket[1], first);
    Store(bucket[0], fresh);
  } else if (Outranks(depth, bound, Load(bucket[1]))) {
    Store(bucket[1], fresh);
  } else {
    Store(bucket[2], fresh);
  }
}

void StoreBookMove(Colour side, HashKey key, Move move) {
  TableEntry& entry = BucketOf(side, key)[0];
  Store(entry, MakeEntry((static_cast<uint32_t>(key) & StoredKeyLow) | move, key, entry.word2 & ~GenerationBits));
}

}  // namespace zelkor
