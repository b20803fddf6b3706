/*
 * Checks the decoding of request paths and the reading of byte-range headers with tables of inputs
 * and expected results. The range test passes each parsed range on to ContentRange, so the parsed
 * numbers and the header text built from them are checked together.
 */
#include "app/serve_request.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using app::ContentRange;
using app::DecodeRequestPath;
using app::ParseRange;
using Kind = app::RangeRequest::Kind;

// Guards against names decoded into another file and against any spelling of a path
// that would leave the folder or be cut short at a NUL.
TEST(ServeRequestTest, DecodesPathsAndRefusesUnsafeOnes) {
  // An empty string is a valid result, the folder itself, and differs from nullopt, which is a
  // refusal. Decoding happens once, so "%2520" gives "%20" and not a space, and "+" stays as it
  // is. Separators and dots count after decoding, so "%2e%2E" is refused like "..". The explicit
  // length 4 keeps the NUL and the byte after it in the string.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/a.ab", "a.ab"},
      {"/ABWorld/a%20b.ab", "ABWorld/a b.ab"},
      {"/p%2520q.ab", "p%20q.ab"},
      {"/q%3fx.ab", "q?x.ab"},
      {"/a+b", "a+b"},
      {"/%E8%B5%84%20x", "\xE8\xB5\x84 x"},
      {"/sub%2Fx", "sub/x"},
      {"//./sub//x/.", "sub/x"},
      {"/", ""},
      {"/..a/b..", "..a/b.."},
      {"", std::nullopt},
      {"a.ab", std::nullopt},
      {"/a.bin%00.txt", std::nullopt},
      {std::string("/a\0b", 4), std::nullopt},
      {"/a%", std::nullopt},
      {"/a%4", std::nullopt},
      {"/a%G0", std::nullopt},
      {"/..", std::nullopt},
      {"/sub/../a", std::nullopt},
      {"/%2e%2E/a", std::nullopt},
      {"/sub/..%2fa", std::nullopt},
      {"/sub%2F%2E%2E%2F..", std::nullopt},
  };
  for (const auto& [target, expected] : cases) EXPECT_EQ(DecodeRequestPath(target), expected) << target;
}

// Guards against the unsigned underflow of a range past the end, a range end beyond
// the file, and headers that must be ignored being taken for a range.
TEST(ServeRequestTest, ReadsOneByteRange) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first;
    std::uint64_t length;
    std::string contentRange;
  };
  // An end beyond the file is cut to the last byte: 900-5000 of 1000 bytes gives 1000 - 900 = 100
  // bytes. A suffix counts from the end, so -10 starts at 990. With size kMax the last position is
  // kMax - 1, so the length is kMax and still fits in 64 bits.
  const std::vector<Case> cases = {
      {"", 1000, Kind::kWhole, 0, 0, ""},
      {"bytes=0-", 1000, Kind::kPart, 0, 1000, "bytes 0-999/1000"},
      {"bytes=900-5000", 1000, Kind::kPart, 900, 100, "bytes 900-999/1000"},
      {"bytes=999-999", 1000, Kind::kPart, 999, 1, "bytes 999-999/1000"},
      {"BYTES= 10-19 ", 1000, Kind::kPart, 10, 10, "bytes 10-19/1000"},
      {"bytes=-10", 1000, Kind::kPart, 990, 10, "bytes 990-999/1000"},
      {"bytes=-5000", 1000, Kind::kPart, 0, 1000, "bytes 0-999/1000"},
      {"bytes=5000-", 1000, Kind::kUnsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=1000-1000", 1000, Kind::kUnsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=-0", 1000, Kind::kUnsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=0-", 0, Kind::kUnsatisfiable, 0, 0, "bytes */0"},
      {"bytes=-5", 0, Kind::kWhole, 0, 0, ""},
      {"bytes=99999999999999999999999-", 1000, Kind::kUnsatisfiable, 0, 0, "bytes */1000"},
      {"bytes=0-99999999999999999999999", kMax, Kind::kPart, 0, kMax,
       "bytes 0-18446744073709551614/18446744073709551615"},
      {"bytes=9-3", 1000, Kind::kWhole, 0, 0, ""},
      {"bytes=0-1,5-6", 1000, Kind::kWhole, 0, 0, ""},
      {"bytes=-", 1000, Kind::kWhole, 0, 0, ""},
      {"bytes=a-b", 1000, Kind::kWhole, 0, 0, ""},
      {"bytes=5", 1000, Kind::kWhole, 0, 0, ""},
      {"items=0-5", 1000, Kind::kWhole, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const app::RangeRequest r = ParseRange(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind);
    // Only a part has a meaningful start and length; the zeros in the other rows are fillers and
    // are not compared.
    if (r.kind == Kind::kPart) {
      EXPECT_EQ(r.first, c.first);
      EXPECT_EQ(r.length, c.length);
    }
    EXPECT_EQ(ContentRange(r, c.size), c.contentRange);
  }
}

}  // namespace
