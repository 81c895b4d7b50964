// A check that recomputes every redundant representation of the working position from Board and compares.
#pragma once

#include <string>

namespace zelkor {

// Empty when everything agrees, otherwise a description of the first mismatch. Keys: the piece part is
// recomputed exactly; what remains must be the current en-passant square's entry (when one is set) and
// the entries of some of the castling rights that are no longer held (setup adds no entry for a right).
std::string CheckPositionConsistency();

// Set by the build (ZELKOR_CHECK_INVARIANTS, on in Debug builds): make and unmake check the position after
// every call and stop on a fault instead of searching on from a broken position.
inline constexpr bool InvariantChecks = ZELKOR_CHECK_INVARIANTS;

// Prints "<where>: <what>" to standard error and aborts.
[[noreturn]] void InvariantBroken(const char* where, const std::string& what);

// Aborts through InvariantBroken when CheckPositionConsistency finds a mismatch.
void ExpectConsistentPosition(const char* where);

}  // namespace zelkor
