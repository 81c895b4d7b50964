// A check that recomputes every redundant representation of the working position from Board and compares.
#pragma once

#include <string>

namespace zelkor {

// Empty when everything agrees, otherwise a description of the first mismatch. Keys: the piece part is
// recomputed exactly; what remains must be the current en-passant square's entry (when one is set) and
// the entries of some of the castling rights that are no longer held (setup adds no entry for a right).
std::string CheckPositionConsistency();

}  // namespace zelkor
