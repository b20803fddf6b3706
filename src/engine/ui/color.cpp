/*
 * Converts colours between text and float channels, two hexadecimal digits to a channel; text
 * without alpha digits gives an alpha of 1.
 */
#include "engine/ui/color.h"

#include <fmt/format.h>

#include "engine/core/status.h"

namespace engine {
namespace {

// The value of a hexadecimal digit of either case, or -1.
int HexDigit(char ch) {
  return ch >= '0' && ch <= '9'   ? ch - '0'
         : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
         : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                  : -1;
}

}  // namespace

Color ParseColor(std::string_view text) {
  float channel[4] = {1, 1, 1, 1};
  bool valid = (text.size() == 7 || text.size() == 9) && text[0] == '#';
  // The length check ensures that each digit has its partner and that c stays below 4.
  for (std::size_t i = 1, c = 0; valid && i < text.size(); i += 2, ++c) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    valid = high >= 0 && low >= 0;
    channel[c] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  if (!valid) throw Error(fmt::format("'{}' is no colour (#RRGGBB or #RRGGBBAA)", text));
  return {channel[0], channel[1], channel[2], channel[3]};
}

std::string ColorText(const Color& c) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out = "#";
  for (float v : {c.r, c.g, c.b, c.a}) {
    // Adding a half rounds to the nearest: 0.5 gives 128, written "80". Values out of range are
    // cut afterwards, so 1.2 gives 306 and then 255.
    int byte = static_cast<int>(v * 255.0f + 0.5f);
    byte = byte < 0 ? 0 : byte > 255 ? 255 : byte;
    out += kDigits[byte / 16];
    out += kDigits[byte % 16];
  }
  return out;
}

}  // namespace engine
