// Helpers of the game-file tests: small files in the test's working folder, and the start position that
// the readers expect.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "position/Setup.h"
#include "position/Tables.h"
#include "setup/NewPosition.h"

namespace zelkor::testing {

inline void SetUpStartPosition() {
  InitTables();
  SetupPosition(StartPositionText, false);
}

inline std::string ReadFile(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Replaces the file (or creates it) with exactly these bytes.
inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file << bytes;
}

}  // namespace zelkor::testing
