/*
 * Splits text into lines and cuts version texts into fields ready for comparison. VersionField
 * walks the fields from the left and passes the chosen one through Trim, and HasBothVersions only
 * asks it whether the second field exists. Nothing here keeps state between calls.
 */
#include "installer/version_text.h"

#include <algorithm>
#include <cctype>

namespace installer {

std::vector<std::string> ToStringArray(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  // The rest after the last separator is added even when empty, so "" gives one empty entry and
  // "a\n" gives "a" and "".
  out.emplace_back(s.substr(start));
  return out;
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// With index 1, "1.0| 2B " gives "2b", "1.0|" gives an empty string and "1.0" gives nullopt.
std::optional<std::string> VersionField(const std::optional<std::string>& text, int index) {
  if (!text) return std::nullopt;
  std::string_view rest(*text);
  for (int i = 0;; ++i) {
    std::size_t bar = rest.find('|');
    std::string_view field = rest.substr(0, bar);
    if (i == index) {
      std::string v = Trim(field);
      std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return v;
    }
    if (bar == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(bar + 1);
  }
}

bool HasBothVersions(const std::optional<std::string>& text) { return VersionField(text, 1).has_value(); }

bool IsSafePackageVersion(std::string_view version) {
  if (version.empty()) return false;
  if (version.find('/') != std::string_view::npos || version.find('\\') != std::string_view::npos ||
      version.find("..") != std::string_view::npos)
    return false;
  // Where char is signed, the cast keeps bytes from 0x80 up, as in UTF-8 letters, from comparing
  // as negative and being refused as control characters.
  return std::none_of(version.begin(), version.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace installer
