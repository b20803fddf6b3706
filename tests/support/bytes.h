// Deterministic test bodies.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// `n` bytes that differ with `seed` and do not repeat with a short period.
inline std::string Pattern(std::size_t n, unsigned seed = 1) {
  std::string out(n, '\0');
  unsigned x = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    out[i] = static_cast<char>(x >> 16);
  }
  return out;
}

}  // namespace testsupport
