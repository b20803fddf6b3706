/*
 * Turns the raw text of an HTTP request into decisions a file server can act on: whether the head
 * is acceptable, which relative path it names, and which bytes to send. The validators made by
 * VersionOf are what IfRangeHolds compares against, and the result of ParseRange goes to
 * ContentRange with the same file size. Malformed input is answered through return values, not
 * exceptions.
 */
#include "app/serve_request.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace app {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the decimal number at the start of `text` into `value` (saturating at
// the largest uint64_t) and returns the digits it took; 0 when there are none.
std::size_t ReadNumber(std::string_view text, std::uint64_t& value) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  value = 0;
  std::size_t n = 0;
  for (; n < text.size() && text[n] >= '0' && text[n] <= '9'; ++n) {
    const auto digit = static_cast<std::uint64_t>(text[n] - '0');
    // The bound is tested before multiplying, so the sum cannot wrap. Once saturated, the value
    // stays at the maximum through further digits, which are still counted.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return n;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Only `text` is folded to lower case, so `prefix` must be passed in lower case or it never
// matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> DecodeRequestPath(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWithNoCase(target, scheme)) continue;
    const std::size_t path = target.find_first_of("/?", scheme.size());
    target = path == std::string_view::npos || target[path] == '?' ? std::string_view("/") : target.substr(path);
    break;
  }
  target = target.substr(0, target.find('?'));
  if (target.empty() || target.front() != '/') return std::nullopt;
  std::string decoded;
  decoded.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // Both digits must lie inside the target, so "%4" at the end is refused. "%2F" gives 2 * 16
      // + 15 = 47, the slash.
      const int high = i + 2 < target.size() ? HexValue(target[i + 1]) : -1;
      const int low = high >= 0 ? HexValue(target[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    decoded += c;
  }
  // Segments are cut after decoding, so an encoded "/" separates and an encoded
  // ".." is seen for what it is.
  std::string path;
  std::string_view rest = decoded;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // Nothing is left to drop, so this ".." would climb above the root. Otherwise "a/b" is cut
      // back to "a", and "a" to the empty path.
      if (path.empty()) return std::nullopt;
      const std::size_t last = path.rfind('/');
      path.resize(last == std::string::npos ? 0 : last);
      continue;
    }
    if (!path.empty()) path += '/';
    path += segment;
  }
  return path;
}

FileVersion VersionOf(std::uint64_t inode, std::uint64_t size, std::int64_t mtimeSeconds, std::int64_t mtimeNanoseconds,
                      std::int64_t now) {
  // Three 64-bit numbers in hex need at most 48 digits, so with dashes, quotes and the terminator
  // the tag fits. Inode 10, 1 s plus 5 ns and 16 bytes give "a-3b9aca05-10" inside its quotes.
  char etag[80];
  std::snprintf(etag, sizeof etag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(inode),
                static_cast<unsigned long long>(mtimeSeconds * 1000000000 + mtimeNanoseconds),
                static_cast<unsigned long long>(size));
  const auto seconds = static_cast<std::time_t>(mtimeSeconds);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  // The date counts whole seconds, so a file modified within the current second could change again
  // under the same date.
  return {etag, date, now - mtimeSeconds >= 1};
}

bool IfRangeHolds(std::string_view ifRange, const FileVersion& version) {
  ifRange = Trim(ifRange);
  if (ifRange.empty()) return true;
  if (ifRange.front() == '"') return ifRange == version.etag;
  if (StartsWithNoCase(ifRange, "w/")) return false;
  // Dates are compared as text and never parsed, so the same moment written in another format does
  // not match.
  return version.lastModifiedStrong && ifRange == version.lastModified;
}

unsigned HeadFault(std::string_view target, std::size_t targetLength, std::string_view version,
                   const std::vector<HeaderField>& fields) {
  if (targetLength > kLongestTarget) return 414;
  // A difference in length means the text was cut short at a NUL.
  if (target.size() != targetLength) return 400;
  int hosts = 0;
  std::optional<std::string_view> contentLength;
  for (const HeaderField& f : fields) {
    if (f.name.size() + f.value.size() > kLongestField) return 431;
    if (f.name.empty() || f.name.find_first_of(" \t") != std::string_view::npos) return 400;
    // The length test turns the prefix match into a match of the whole name, so "Hostname" is not
    // counted.
    if (f.name.size() == 4 && StartsWithNoCase(f.name, "host")) ++hosts;
    if (f.name.size() == 14 && StartsWithNoCase(f.name, "content-length")) {
      // Values are compared as text: "5" and "05" disagree. Comparing with the previous field is
      // enough, since the first mismatch returns.
      if (contentLength && Trim(*contentLength) != Trim(f.value)) return 400;
      contentLength = f.value;
    }
  }
  if (hosts > 1 || (hosts == 0 && version == "HTTP/1.1")) return 400;
  return 0;
}

RangeRequest ParseRange(std::string_view header, std::uint64_t size) {
  using Kind = RangeRequest::Kind;
  std::string_view range = Trim(header);
  if (!StartsWithNoCase(range, "bytes=")) return {};
  range = Trim(range.substr(6));
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  if (!range.empty() && range.front() == '-') {  // the last n bytes
    std::uint64_t n = 0;
    // The digits must fill everything after the dash. A lone "-" has zero digits out of zero and
    // would pass that test, hence the size check.
    if (ReadNumber(range.substr(1), n) != range.size() - 1 || range.size() == 1) return {};
    if (n == 0) return {Kind::kUnsatisfiable};
    if (size == 0) return {};  // nothing to select: the whole (empty) file
    // For a 1000-byte file, "-300" gives first 700 and length 300, and "-2000" gives the whole
    // file as a part.
    first = n >= size ? 0 : size - n;
    return {Kind::kPart, first, size - first};
  }
  const std::size_t firstDigits = ReadNumber(range, first);
  if (firstDigits == 0 || firstDigits >= range.size() || range[firstDigits] != '-') return {};
  const std::string_view lastText = range.substr(firstDigits + 1);
  const bool open = lastText.empty();
  // A list such as "0-1,5-6" ends here, because the comma stops the digits early.
  if (!open && ReadNumber(lastText, last) != lastText.size()) return {};
  // Reversed bounds are malformed, and this is tested before the file size: "9-5" on a 3-byte file
  // gives the whole file, not an unsatisfiable range.
  if (!open && last < first) return {};
  if (first >= size) return {Kind::kUnsatisfiable};
  // Here first < size, so size is at least 1 and the subtraction cannot wrap. On 1000 bytes,
  // "900-" and "900-5000" both end at 999, a length of 100.
  if (open || last >= size) last = size - 1;
  return {Kind::kPart, first, last - first + 1};
}

std::string ContentRange(const RangeRequest& range, std::uint64_t size) {
  switch (range.kind) {
    case RangeRequest::Kind::kPart:
      // The last position is inclusive, so a part needs a length of at least 1, which ParseRange
      // ensures. First 900 and length 100 of 1000 give "bytes 900-999/1000".
      return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.first + range.length - 1) + "/" +
             std::to_string(size);
    case RangeRequest::Kind::kUnsatisfiable: return "bytes */" + std::to_string(size);
    case RangeRequest::Kind::kWhole: break;
  }
  return {};
}

}  // namespace app
