#include "sdk/utf8_text.h"

#include <cstdint>

namespace sdk {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The number of bytes of the well-formed sequence at `at`, or 0 when ill-formed;
// `subpart` gets the length of the maximal ill-formed subpart then (at least 1).
std::size_t SequenceAt(std::string_view s, std::size_t at, std::size_t* subpart) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b0 = byte(at);
  *subpart = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (at + k >= s.size()) return 0;
    std::uint8_t b = byte(at + k);
    bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    *subpart = k + 1;
  }
  return need;
}

}  // namespace

std::string WellFormedUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t subpart = 1;
    std::size_t n = SequenceAt(bytes, i, &subpart);
    if (n) {
      out.append(bytes.data() + i, n);
      i += n;
    } else {
      out += kReplacement;
      i += subpart;
    }
  }
  return out;
}

}  // namespace sdk
