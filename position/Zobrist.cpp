/*
 * Fills the Zobrist table from a seeded splitmix64 stream, rejecting zero and repeated keys, then
 * precomputes the combined key of every castling-rights set.
 */
#include "position/TableInit.h"
#include "position/Tables.h"

namespace zelkor {

HashKey ZobristTable[13][64];
HashKey CastlingRightsKey[32];

namespace {

// splitmix64: a fixed seed gives the same keys on every run and every platform.
HashKey NextKey(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

void InitZobristTable() {
  uint64_t state = 0x5A656C6B6F72ull;
  HashKey* keys = &ZobristTable[0][0];
  for (int i = 0; i < 13 * 64; ++i) {
    HashKey key;
    bool usable;
    do {
      key = NextKey(state);
      usable = key != 0;
      // Compared with every earlier key, so all 832 entries differ and none is 0.
      for (int j = 0; j < i && usable; ++j) usable = keys[j] != key;
    } while (!usable);
    keys[i] = key;
  }
  // Flag 0x04 is unused, so a set containing it keys like the set without it; rights 9 gives
  // ZobristTable[0][62] ^ ZobristTable[0][6].
  for (unsigned rights = 0; rights < 32; ++rights) {
    HashKey key = 0;
    if (rights & RightWhiteShort) key ^= ZobristTable[0][62];
    if (rights & RightWhiteLong) key ^= ZobristTable[0][58];
    if (rights & RightBlackShort) key ^= ZobristTable[0][6];
    if (rights & RightBlackLong) key ^= ZobristTable[0][2];
    CastlingRightsKey[rights] = key;
  }
}

}  // namespace zelkor
