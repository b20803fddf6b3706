// The process's peak resident memory, for tests and benchmarks that bound what an
// operation takes.
#pragma once

#include <fstream>
#include <string>

namespace testsupport {

// The peak resident set of this process in KiB (VmHWM), -1 when it cannot be read.
inline long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Starts the peak over from the current resident set (Linux's clear_refs 5).
inline void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace testsupport
