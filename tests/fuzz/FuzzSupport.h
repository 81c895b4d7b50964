// What the fuzz targets share.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Log.h"

namespace zelkor::fuzz {

// A property that failed ends the run as a finding, saying which.
inline void Check(bool condition, const char* what, const std::string& detail = "") {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

// What the engine prints and logs is of no interest to a fuzz run and would only slow it down.
inline void SilenceEngineOutput() {
  std::freopen("/dev/null", "w", stdout);
  ReopenLog("/dev/null");
}

}  // namespace zelkor::fuzz
