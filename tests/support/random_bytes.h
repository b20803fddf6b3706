// Deterministic incompressible bytes for tests and benchmarks of binary data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace testsupport {

// `size` pseudo-random bytes (xorshift), the same for the same seed.
inline std::string RandomBytes(std::size_t size, std::uint64_t seed) {
  std::string out(size, '\0');
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(out.data() + i, &x, std::min<std::size_t>(8, size - i));
  }
  return out;
}

}  // namespace testsupport
