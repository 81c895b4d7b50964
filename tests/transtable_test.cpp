// Transposition table: entry layout, probing and the replacement rule of a bucket.
#include <gtest/gtest.h>

#include <ostream>

#include "search/TransTable.h"

namespace zelkor {
namespace {

// Every test key and Slots() use this bucket index. It is below 1 << 17, so the OR in KeyInBucket
// leaves it whole, and the shifted key bits never overlap it.
constexpr uint32_t Bucket = 0x0ABCD;

// Keys that share one bucket: the low 17 bits pick the bucket, the rest tells the positions apart.
constexpr HashKey KeyInBucket(uint64_t rest, uint32_t bucket = Bucket) { return (rest << 17) | bucket; }

// The four keys differ only above bit 16, so all of them land in Bucket and can fill and overflow
// its ways. For example, KeyD is (0x7777 << 17) | Bucket.
constexpr HashKey KeyA = KeyInBucket(0x123456789ULL);
constexpr HashKey KeyB = KeyInBucket(0x2468ACE01ULL);
constexpr HashKey KeyC = KeyInBucket(0x0F0F0F0F1ULL);
constexpr HashKey KeyD = KeyInBucket(0x7777ULL);

// Four distinct quiet moves, so a test can tell from an entry's move which store wrote it.
constexpr Move MoveA = MakeMoveCode(52, 36, KindQuiet);  // e2e4
constexpr Move MoveB = MakeMoveCode(62, 45, KindQuiet);  // g1f3
constexpr Move MoveC = MakeMoveCode(12, 28, KindQuiet);  // e7e5
constexpr Move MoveD = MakeMoveCode(6, 21, KindQuiet);   // g8f6

class TranspositionTableTest : public ::testing::Test {
 protected:
  // The table persists between tests, so each test starts from a zeroed table. Generation 1 is the
  // value that entry->generation() is expected to read back.
  void SetUp() override {
    ClearTranspositionTable();
    tableGeneration = 1;
  }
  // Restores the shared generation after the test that sets it to 0x8000, so later tests and
  // suites do not inherit that value.
  void TearDown() override { tableGeneration = 1; }

  // Points at way 0 of Bucket in the given side's half of the table. Tests index ways 0 to 2
  // through it and also write raw entries through it.
  static TableEntry* Slots(Colour side = White) { return TableBucket(side, Bucket); }
  // Matches an entry by its move and by key bits 16-31 and 32-63, the key bits an entry keeps.
  // Depth, bound and score are ignored.
  static bool Holds(const TableEntry& entry, HashKey key, Move move) {
    return entry.move() == move && entry.keyLow() == ((key >> 16) & 0xFFFF) && entry.keyHigh() == (key >> 32);
  }
};

// Pins the raw words. word0 holds key bits 16-31 above the move. word2 packs score + 8190 from bit
// 18 up (-37 gives 8153), depth 9 in the lowest bits, and this store's bound and generation
// between them.
TEST_F(TranspositionTableTest, EntryWordsFollowTheLayout) {
  StoreEntry(White, KeyA, MoveA, 9, BoundLower, -37);
  const TableEntry& entry = Slots()[0];
  EXPECT_EQ(entry.word0, (static_cast<uint32_t>(KeyA) & 0xFFFF0000) | MoveA);
  EXPECT_EQ(entry.keyHigh(), static_cast<uint32_t>(KeyA >> 32));
  EXPECT_EQ(entry.word2, (static_cast<uint32_t>(-37 + 8190) << 18) | (1u << 9) | 0x80u | 9u);
}

// Threads write entries word by word: an entry read half before and half after another thread's store mixes
// two results of the same position. No such mixture may match, or a move would come with another's score.
TEST_F(TranspositionTableTest, EntryMixedFromTwoStoresDoesNotMatch) {
  StoreEntry(White, KeyA, MoveA, 5, BoundExact, 10);
  const TableEntry before = Slots()[0];
  StoreEntry(White, KeyA, MoveB, 9, BoundLower, -20);
  const TableEntry after = Slots()[0];
  TableEntry read;
  // After two whole stores the entry holds the second result, so the key itself matches; only the
  // mixtures below must fail.
  ASSERT_TRUE(ReadTable(White, KeyA, read));
  EXPECT_EQ(read.move(), MoveB);
  // Each mask bit picks which store one of the three words comes from, and masks 1 to 6 cover
  // every mix except all-before and all-after. keyCheck mixes the key's high half with the other
  // two words, so a word taken from the other store breaks that relation.
  for (int mask = 1; mask < 7; ++mask) {
    SCOPED_TRACE(mask);
    Slots()[0] = {(mask & 1 ? after : before).word0, (mask & 2 ? after : before).keyCheck,
                  (mask & 4 ? after : before).word2};
    // Both lookups must reject the torn entry, not just one of them.
    EXPECT_FALSE(ReadTable(White, KeyA, read));
    EXPECT_EQ(ProbeTable(White, KeyA), nullptr);
  }
}

TEST_F(TranspositionTableTest, FieldsReadBackOverTheirWholeRange) {
  struct Case {
    int depth;
    uint32_t bound;
    int score;
    Move move;
  };
  // The cases reach the ends of the fields: depth 0 and 127, score -8190 (stored as 0 after the
  // 8190 offset) and 8193, move 0 and the result codes kept in the move field, and every bound.
  const Case cases[] = {{0, BoundExact, -8190, 0},           {127, BoundUpper, 8193, MoveB},
                        {1, BoundLower, 3 - 8100, MoveC},     {5, BoundExact, 8100 - 7, ResultMated},
                        {64, BoundUpper, 0, ResultStalemate}, {12, BoundExact, -1, MoveA}};
  for (const Case& c : cases) {
    // Cleared for each case, so the previous case's entry takes no part in the replacement and
    // KeyD goes into an empty bucket.
    ClearTranspositionTable();
    StoreEntry(Black, KeyD, c.move, c.depth, c.bound, c.score);
    const TableEntry* entry = ProbeTable(Black, KeyD);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->move(), c.move);
    EXPECT_EQ(entry->depth(), c.depth);
    EXPECT_EQ(entry->bound(), c.bound);
    EXPECT_EQ(entry->score(), c.score);
    EXPECT_EQ(entry->generation(), 1u);
    // A search store does not carry the book mark.
    EXPECT_FALSE(IsBookEntry(*entry));
  }
}

TEST_F(TranspositionTableTest, DepthBeyondTheFieldIsHeldAtItsLimit) {
  // Depth 200 exceeds what the field reads back, so it is held at 127 rather than wrapped. Bound
  // and score stay intact, which shows the excess does not spill into neighbouring bits.
  StoreEntry(White, KeyA, MoveA, 200, BoundUpper, 5);
  EXPECT_EQ(Slots()[0].depth(), 127);
  EXPECT_EQ(Slots()[0].bound(), BoundUpper);
  EXPECT_EQ(Slots()[0].score(), 5);
}

TEST_F(TranspositionTableTest, ProbeComparesKeyBits17To63AndTheSide) {
  // Bits 0-16 choose the bucket, so each flipped bit below keeps the bucket but changes a stored
  // key bit. Bits 17 and 31 fall in word0's key half, and bits 40 and 63 in the high half. The
  // side selects a separate half of the table, so the Black probe misses.
  StoreEntry(White, KeyA, MoveA, 3, BoundExact, 10);
  EXPECT_NE(ProbeTable(White, KeyA), nullptr);
  EXPECT_EQ(ProbeTable(Black, KeyA), nullptr);
  EXPECT_EQ(ProbeTable(White, KeyA ^ (1ULL << 17)), nullptr);
  EXPECT_EQ(ProbeTable(White, KeyA ^ (1ULL << 31)), nullptr);
  EXPECT_EQ(ProbeTable(White, KeyA ^ (1ULL << 40)), nullptr);
  EXPECT_EQ(ProbeTable(White, KeyA ^ (1ULL << 63)), nullptr);
}

TEST_F(TranspositionTableTest, ProbeFindsEveryWayAndTheFirstCopy) {
  // An entry's middle word is the key's high half mixed with the other two words.
  const auto raw = [](HashKey key, Move move) {
    // word2 is 0 here, so the mix reduces to keyHigh ^ word0, and the entry matches on its key
    // while all data fields read zero.
    const uint32_t word0 = (static_cast<uint32_t>(key) & 0xFFFF0000) | move;
    return TableEntry{word0, static_cast<uint32_t>(key >> 32) ^ word0, 0};
  };
  // Way 2 holds C, and ways 0 and 1 both hold B with different moves. The probe must reach way 2
  // for C and, for B, return way 0, the first match.
  Slots()[2] = raw(KeyC, MoveC);
  Slots()[1] = raw(KeyB, MoveB);
  Slots()[0] = raw(KeyB, MoveA);
  EXPECT_EQ(ProbeTable(White, KeyC), &Slots()[2]);
  EXPECT_EQ(ProbeTable(White, KeyB), &Slots()[0]);
}

// Clearing zeroes every word, so a zeroed entry matches a key whose bits 17-63 are zero, such as
// 0x1FFFF. It reads as move 0, depth 0 and score field 0, which is -8190 after the offset. 0x20000
// sets bit 17 and so misses.
TEST_F(TranspositionTableTest, ClearedTableMatchesOnlyKeysWithBits17To63Zero) {
  StoreEntry(White, KeyA, MoveA, 3, BoundExact, 10);
  ClearTranspositionTable();
  const TableEntry* entry = ProbeTable(White, 0x1FFFF);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->move(), 0);
  EXPECT_EQ(entry->depth(), 0);
  EXPECT_EQ(entry->score(), -8190);
  EXPECT_EQ(ProbeTable(White, KeyA), nullptr);
  EXPECT_EQ(ProbeTable(Black, 0x20000), nullptr);
}

// A store whose key matches entry 0 replaces it only when deeper, or as deep with a smaller bound code;
// it never looks at entries 1 and 2.
struct SameKeyCase {
  int oldDepth;
  uint32_t oldBound;
  int newDepth;
  uint32_t newBound;
  // Whether the second store should end up in way 0.
  bool replaces;
};

// Lets gtest print a failing case as its depths and bounds rather than as raw bytes.
void PrintTo(const SameKeyCase& c, std::ostream* out) {
  *out << "depth " << c.oldDepth << " bound " << c.oldBound << " then depth " << c.newDepth << " bound " << c.newBound;
}

class SameKeyTest : public TranspositionTableTest, public ::testing::WithParamInterface<SameKeyCase> {};

// Stores KeyA twice. Way 0 must then hold exactly one of the two results, with move, score and
// depth all from the same store.
TEST_P(SameKeyTest, ReplacesEntryZeroOrNothing) {
  const SameKeyCase& c = GetParam();
  StoreEntry(White, KeyA, MoveA, c.oldDepth, c.oldBound, 11);
  StoreEntry(White, KeyA, MoveB, c.newDepth, c.newBound, 22);
  const TableEntry& entry = Slots()[0];
  EXPECT_EQ(entry.move(), c.replaces ? MoveB : MoveA);
  EXPECT_EQ(entry.score(), c.replaces ? 22 : 11);
  EXPECT_EQ(entry.depth(), c.replaces ? c.newDepth : c.oldDepth);
  // All three words ORed to zero means ways 1 and 2 were never written: a losing same-key store is
  // dropped, not placed in another way.
  EXPECT_EQ(Slots()[1].word2 | Slots()[1].word0 | Slots()[1].keyCheck, 0u);
  EXPECT_EQ(Slots()[2].word2 | Slots()[2].word0 | Slots()[2].keyCheck, 0u);
}

// Read together, the cases order the bound codes exact < lower < upper. A deeper new store wins
// even with a larger code, and a shallower one loses even with a smaller code. At equal depth,
// only a strictly smaller code replaces.
INSTANTIATE_TEST_SUITE_P(Rule, SameKeyTest,
                         ::testing::Values(SameKeyCase{6, BoundExact, 4, BoundExact, false},  // deeper entry blocks
                                           SameKeyCase{6, BoundUpper, 5, BoundExact, false},
                                           SameKeyCase{4, BoundLower, 4, BoundExact, true},
                                           SameKeyCase{4, BoundUpper, 4, BoundExact, true},
                                           SameKeyCase{4, BoundUpper, 4, BoundLower, true},
                                           SameKeyCase{4, BoundExact, 4, BoundLower, false},
                                           SameKeyCase{4, BoundLower, 4, BoundLower, false},
                                           SameKeyCase{4, BoundExact, 4, BoundUpper, false},
                                           SameKeyCase{4, BoundExact, 5, BoundUpper, true}));

// Three equal stores fill ways 0 to 2 in order. The shallower D then ranks below all of them, yet
// it still lands in way 2 and drops C from there.
TEST_F(TranspositionTableTest, FullBucketOfDeeperEntriesTakesTheNewOneInEntryTwo) {
  StoreEntry(White, KeyA, MoveA, 10, BoundExact, 1);
  StoreEntry(White, KeyB, MoveB, 10, BoundExact, 2);  // equal priority, not a smaller bound: entry 1
  StoreEntry(White, KeyC, MoveC, 10, BoundExact, 3);  // entry 2
  ASSERT_TRUE(Holds(Slots()[0], KeyA, MoveA));
  ASSERT_TRUE(Holds(Slots()[1], KeyB, MoveB));
  ASSERT_TRUE(Holds(Slots()[2], KeyC, MoveC));
  StoreEntry(White, KeyD, MoveD, 3, BoundExact, 4);
  EXPECT_TRUE(Holds(Slots()[0], KeyA, MoveA));
  EXPECT_TRUE(Holds(Slots()[1], KeyB, MoveB));
  EXPECT_TRUE(Holds(Slots()[2], KeyD, MoveD));
  EXPECT_EQ(ProbeTable(White, KeyC), nullptr);
}

TEST_F(TranspositionTableTest, HigherPriorityPushesEntryZeroIntoEntryOne) {
  StoreEntry(White, KeyA, MoveA, 3, BoundLower, 1);
  StoreEntry(White, KeyB, MoveB, 2, BoundExact, 2);  // below entry 0, above the empty entry 1
  ASSERT_TRUE(Holds(Slots()[1], KeyB, MoveB));
  const TableEntry formerZero = Slots()[0];
  // C outranks way 0, so the entry in way 0 moves down into way 1. B, which was in way 1, is
  // dropped rather than moved to way 2.
  StoreEntry(White, KeyC, MoveC, 5, BoundUpper, 3);
  EXPECT_TRUE(Holds(Slots()[0], KeyC, MoveC));
  EXPECT_EQ(Slots()[1].word0, formerZero.word0);
  EXPECT_EQ(Slots()[1].keyHigh(), formerZero.keyHigh());
  EXPECT_EQ(Slots()[1].word2, formerZero.word2);
  EXPECT_EQ(ProbeTable(White, KeyB), nullptr);
}

// Every store here has depth 4 at one generation, so only the bound codes decide where each one
// goes.
TEST_F(TranspositionTableTest, EqualPriorityGoesToTheSmallerBoundCode) {
  // A fifth key in the same bucket.
  constexpr HashKey KeyE = KeyInBucket(0x31415ULL);
  constexpr Move MoveE = MakeMoveCode(51, 35, KindQuiet);
  StoreEntry(White, KeyA, MoveA, 4, BoundUpper, 1);
  StoreEntry(White, KeyB, MoveB, 4, BoundLower, 2);  // lower < upper: pushes A down
  EXPECT_TRUE(Holds(Slots()[0], KeyB, MoveB));
  EXPECT_TRUE(Holds(Slots()[1], KeyA, MoveA));
  StoreEntry(White, KeyC, MoveC, 4, BoundUpper, 3);  // no smaller code than B's or A's: entry 2
  EXPECT_TRUE(Holds(Slots()[2], KeyC, MoveC));
  StoreEntry(White, KeyD, MoveD, 4, BoundLower, 4);  // not below B's code, below A's: replaces entry 1
  EXPECT_TRUE(Holds(Slots()[0], KeyB, MoveB));
  EXPECT_TRUE(Holds(Slots()[1], KeyD, MoveD));
  EXPECT_TRUE(Holds(Slots()[2], KeyC, MoveC));
  StoreEntry(White, KeyE, MoveE, 4, BoundExact, 5);  // exact < lower: pushes B down, D is gone
  EXPECT_TRUE(Holds(Slots()[0], KeyE, MoveE));
  EXPECT_TRUE(Holds(Slots()[1], KeyB, MoveB));
  // B moving into way 1 overwrites D there; D is not shifted on to way 2.
  EXPECT_EQ(ProbeTable(White, KeyD), nullptr);
}

TEST_F(TranspositionTableTest, PriorityIsTakenIn16BitSignedArithmetic) {
  // With a generation of 0x8000 the new entry's priority over an empty one wraps to -32768.
  tableGeneration = 0x8000;
  StoreEntry(White, KeyA, MoveA, 0, BoundExact, 1);
  // Wrapped to -32768, the new entry ranks below even the empty ways 0 and 1. It therefore takes
  // way 2, where the tests above also place a store that outranks nothing.
  EXPECT_TRUE(Holds(Slots()[2], KeyA, MoveA));
  EXPECT_EQ(Slots()[0].word0 | Slots()[0].word2, 0u);
}

TEST_F(TranspositionTableTest, BookMoveOverwritesEntryZeroKeepingItsOtherBits) {
  StoreEntry(White, KeyA, MoveA, 7, BoundUpper, -12);
  // A book store takes way 0 whatever its key and the entry's priority. It replaces only the key
  // and the move and sets the book mark.
  StoreBookMove(White, KeyB, MoveB);
  const TableEntry& entry = Slots()[0];
  EXPECT_TRUE(Holds(entry, KeyB, MoveB));
  EXPECT_TRUE(IsBookEntry(entry));
  EXPECT_EQ(entry.depth(), 7);
  EXPECT_EQ(entry.bound(), BoundUpper);
  EXPECT_EQ(entry.score(), -12);
  EXPECT_EQ(Slots()[1].word0, 0u);  // nothing was pushed down
  // A later book store again takes way 0, even over a book entry with a different key.
  StoreBookMove(White, KeyC, MoveC);
  EXPECT_TRUE(Holds(Slots()[0], KeyC, MoveC));
}

TEST_F(TranspositionTableTest, BookEntryAfterClearingIsOutrankedBySearchResults) {
  // Just after clearing, the book entry keeps the zeroed fields, so it reads depth 0.
  StoreBookMove(White, KeyA, MoveA);
  const TableEntry* book = ProbeTable(White, KeyA);
  ASSERT_NE(book, nullptr);
  EXPECT_TRUE(IsBookEntry(*book));
  EXPECT_EQ(book->move(), MoveA);
  EXPECT_EQ(book->depth(), 0);
  StoreEntry(White, KeyB, MoveB, 0, BoundUpper, 0);  // priority 0 + 1 - (0 + 0) = 1
  EXPECT_TRUE(Holds(Slots()[0], KeyB, MoveB));
  EXPECT_TRUE(Holds(Slots()[1], KeyA, MoveA));
  StoreEntry(White, KeyA, MoveC, 0, BoundUpper, 0);  // same key in entry 1 is not compared: priority decides
  EXPECT_TRUE(Holds(Slots()[1], KeyA, MoveC));
}

TEST_F(TranspositionTableTest, SearchResultReplacesAMatchingBookEntry) {
  StoreBookMove(Black, KeyA, MoveA);
  // Same key as way 0, so the same-key rule applies: depth 1 beats the book entry's depth 0, and
  // the book mark goes with the old entry.
  StoreEntry(Black, KeyA, MoveB, 1, BoundExact, 30);
  const TableEntry* entry = ProbeTable(Black, KeyA);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(IsBookEntry(*entry));
  EXPECT_EQ(entry->move(), MoveB);
  // White's half of the bucket stays empty, because the side keeps the two halves apart.
  EXPECT_EQ(Slots(White)[0].word0, 0u);
}

TEST(TranspositionTableSize, LargestPowerOfTwoThatFits) {
  constexpr uint64_t MB = 1 << 20;
  struct Case {
    uint64_t bytes;
    uint32_t buckets;
  };
  // TableBucketsForBytes returns the largest power of two whose bucket count times
  // BytesPerBucketIndex fits, held between LeastTableBuckets and MostTableBuckets. For example, 9
  // MB - 1 is one byte short of 2^17 × 72, so it gets 2^16; 64 MB / 72 is about 932,000, so it
  // gets 2^19.
  const Case cases[] = {
      {0, LeastTableBuckets},
      {1 * MB, 1u << 13},                      // 72 bytes a bucket index: 589,824 bytes
      {9 * MB, 1u << 17},                      // the start size fits exactly
      {9 * MB - 1, 1u << 16},
      {18 * MB, 1u << 18},
      {64 * MB, 1u << 19},
      {uint64_t{1} << 50, MostTableBuckets},
  };
  for (const Case& c : cases) {
    const uint32_t buckets = TableBucketsForBytes(c.bytes);
    EXPECT_EQ(buckets, c.buckets) << c.bytes;
    // Below LeastTableBuckets × BytesPerBucketIndex, as with 0 bytes, the minimum table exceeds
    // the size, so the fit is checked only from there up.
    if (c.bytes >= LeastTableBuckets * BytesPerBucketIndex) {
      EXPECT_LE(buckets * BytesPerBucketIndex, c.bytes);
    }
  }
}

TEST(TranspositionTableSize, ResizedTableStoresClearsAndReturnsToTheStartSize) {
  // Keys that share a bucket in the small table and not in the large one, and one beyond the small table's
  // index bits.
  constexpr HashKey Low = 0x1234567800000005ull, High = 0x1234567800040005ull;
  // Ends at TableBuckets, so the table is back at its start size for the tests that follow.
  for (const uint32_t buckets : {LeastTableBuckets, 1u << 18, static_cast<uint32_t>(TableBuckets)}) {
    SCOPED_TRACE(buckets);
    // Stored before the resize; the probe after the resize shows that resizing discards the old
    // contents.
    StoreEntry(White, Low, MoveA, 3, BoundExact, 10);
    ASSERT_TRUE(ResizeTranspositionTable(buckets));
    EXPECT_EQ(TableBucketCount(), buckets);
    EXPECT_EQ(ProbeTable(White, Low), nullptr);  // cleared
    StoreEntry(White, Low, MoveA, 3, BoundExact, 10);
    // High differs from Low in bit 18 and is stored for Black only, so it must not show up on
    // White's side.
    StoreEntry(Black, High, MoveB, 4, BoundLower, -20);
    ASSERT_NE(ProbeTable(White, Low), nullptr);
    EXPECT_EQ(ProbeTable(White, Low)->move(), MoveA);
    ASSERT_NE(ProbeTable(Black, High), nullptr);
    EXPECT_EQ(ProbeTable(Black, High)->score(), -20);
    EXPECT_EQ(ProbeTable(White, High), nullptr);
    // The last bucket of each half is inside the table (the sanitizer build checks the bounds).
    TableBucket(Black, buckets - 1)[TableWays - 1].word2 = 1;
    TableBucket(White, buckets - 1)[TableWays - 1].word2 = 1;
  }
  // Clears the 1s written into the last buckets so that no later test finds them.
  ClearTranspositionTable();
}

}  // namespace
}  // namespace zelkor
