/*
 * Converts bytes in several Unicode encodings to valid UTF-8, and UTF-8 to ASCII. DecodeText picks
 * the decoder by the byte order mark and falls back to UTF-8. NextCodePoint does the validation
 * for both DecodeUtf8 and AsciiBytes, while DecodeUnits handles the 16-bit and 32-bit forms.
 * Malformed input does not stop the work: it becomes U+FFFD, or a question mark in ASCII.
 */
#include "util/text_encoding.h"

#include <cstdint>

namespace util {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a valid code point, which callers ensure. U+20AC takes the three-byte branch and gives
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `pos`. Returns the code point (U+FFFD for an
// invalid sequence) and advances `pos` past the sequence, or past its maximal
// valid prefix when it is invalid (at least one byte).
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int length;
  char32_t cp;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    cp = b0 & 0x0F;
    // The narrowed second-byte ranges reject overlong forms after E0 and F0, surrogates after ED,
    // and values above U+10FFFF after F4.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= s.size()) {
      pos = i;
      return kReplacement;
    }
    std::uint8_t b = byte(i);
    std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) {
      // The offending byte is not consumed, as it may start a valid sequence: E2 82 41 gives one
      // U+FFFD and then "A".
      pos = i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  pos = i;
  return cp;
}

// Decodes units of `Width` bytes; unpaired surrogates and values above U+10FFFF become U+FFFD.
template <int Width, bool BigEndian>
std::string DecodeUnits(std::string_view bytes) {
  auto unit = [&](std::size_t i) {
    std::uint32_t v = 0;
    for (int k = 0; k < Width; ++k) {
      std::uint32_t b = static_cast<std::uint8_t>(bytes[i + (BigEndian ? k : Width - 1 - k)]);
      v = (v << 8) | b;
    }
    return v;
  };
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  for (; i + Width <= bytes.size(); i += Width) {
    std::uint32_t u = unit(i);
    if constexpr (Width == 2) {
      if (u >= 0xD800 && u <= 0xDBFF && i + 2 * Width <= bytes.size()) {
        std::uint32_t next = unit(i + Width);
        if (next >= 0xDC00 && next <= 0xDFFF) {
          // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step
          // below skips the second unit, and the loop's own step skips the first.
          AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
          i += Width;
          continue;
        }
      }
    }
    bool valid = u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
    AppendUtf8(out, valid ? static_cast<char32_t>(u) : kReplacement);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);  // a trailing partial unit
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string DecodeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t start = pos;
    char32_t cp = NextCodePoint(bytes, pos);
    // A U+FFFD that is really present in the input arrives as the three bytes EF BF BD and is
    // copied like any valid sequence; otherwise the value signals an error.
    if (cp == kReplacement && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD"))
      AppendUtf8(out, kReplacement);
    else
      out.append(bytes.substr(start, pos - start));
  }
  return out;
}

std::string DecodeText(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) return DecodeUtf8(bytes.substr(3));
  // Has to be tested before the two-byte mark FF FE, which is a prefix of this one. The sv suffix
  // keeps the zero bytes, at which a plain C string would end.
  if (StartsWith(bytes, "\xFF\xFE\x00\x00"sv)) return DecodeUnits<4, false>(bytes.substr(4));
  if (StartsWith(bytes, "\x00\x00\xFE\xFF"sv)) return DecodeUnits<4, true>(bytes.substr(4));
  if (StartsWith(bytes, "\xFF\xFE"sv)) return DecodeUnits<2, false>(bytes.substr(2));
  if (StartsWith(bytes, "\xFE\xFF"sv)) return DecodeUnits<2, true>(bytes.substr(2));
  return DecodeUtf8(bytes);
}

std::string AsciiBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    if (cp < 0x80)
      out.push_back(static_cast<char>(cp));
    else
      out.append(cp >= 0x10000 ? 2 : 1, '?');
  }
  return out;
}

}  // namespace util
