// Colours of UI widgets: red, green, blue and alpha from 0 to 1.
//
// Thread safety: plain values.
#pragma once

#include <string>
#include <string_view>

namespace engine {

struct Color {
  float r = 1;
  float g = 1;
  float b = 1;
  float a = 1;
  bool operator==(const Color&) const = default;
};

// Reads "#RRGGBB" or "#RRGGBBAA" (hexadecimal digits, either case). Throws
// engine::Error "'<text>' is no colour (#RRGGBB or #RRGGBBAA)" for any other text.
Color ParseColor(std::string_view text);
// The colour as "#RRGGBBAA" (upper-case digits), each channel rounded to 0..255.
std::string ColorText(const Color& color);

}  // namespace engine
