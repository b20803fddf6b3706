#include "engine/ui/color.h"

#include <fmt/format.h>
#include <stdexcept>

namespace engine {

Color ParseColor(std::string_view text) {
  auto bad = [&] { return std::invalid_argument(fmt::format("'{}' is no colour (#RRGGBB or #RRGGBBAA)", text)); };
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') throw bad();
  float channel[4] = {1, 1, 1, 1};
  for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
    int value = 0;
    for (char ch : text.substr(i, 2)) {
      int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                  : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                           : -1;
      if (digit < 0) throw bad();
      value = value * 16 + digit;
    }
    channel[c] = static_cast<float>(value) / 255.0f;
  }
  return {channel[0], channel[1], channel[2], channel[3]};
}

std::string ColorText(const Color& c) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out = "#";
  for (float v : {c.r, c.g, c.b, c.a}) {
    int byte = static_cast<int>(v * 255.0f + 0.5f);
    byte = byte < 0 ? 0 : byte > 255 ? 255 : byte;
    out += kDigits[byte / 16];
    out += kDigits[byte % 16];
  }
  return out;
}

}  // namespace engine
