#include "util/wildcard.h"

#include <cstddef>
#include <cstdint>

namespace util {
namespace {

// Length in bytes of the UTF-8 character starting at `s[i]` (1 for a stray byte).
std::size_t CharLength(std::string_view s, std::size_t i) {
  auto b = static_cast<std::uint8_t>(s[i]);
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  for (std::size_t k = 1; k < n; ++k)
    if (i + k >= s.size() || (static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one backtrack point: the last '*' seen. Linear in
  // practice, quadratic at worst, never exponential.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharLength(name, n);
    } else if (p < pattern.size()) {
      std::size_t len = CharLength(pattern, p);
      if (name.substr(n, len) == pattern.substr(p, len)) {
        p += len;
        n += len;
      } else if (starP != std::string_view::npos) {
        p = starP + 1;
        starN += CharLength(name, starN);
        n = starN;
      } else {
        return false;
      }
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      starN += CharLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace util
