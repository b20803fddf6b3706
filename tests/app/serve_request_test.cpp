/*
 * Checks, from plain strings and numbers, the decisions made before a file is served: which path a
 * target names, which bytes a Range header selects, which version a file is, whether If-Range
 * still matches it, and which status a bad head earns. Each test runs a table of rows through one
 * function or a pair of them and names the failing row. The pairs share data: ParseRange's result
 * feeds ContentRange, and the tag and date from VersionOf feed IfRangeHolds.
 */
#include "app/serve_request.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

namespace {

using app::ContentRange;
using app::DecodeRequestPath;
using app::HeadFault;
using app::IfRangeHolds;
using app::ParseRange;
using app::VersionOf;
using Kind = app::RangeRequest::Kind;

// Guards against names decoded into another file, a query taken for part of the
// name, an absolute-form target or a dot segment inside the folder refused, and any
// spelling of a path that would leave the folder or be cut short at a NUL.
TEST(ServeRequestTest, DecodesPathsAndRefusesUnsafeOnes) {
  // The query ends the path at a raw question mark before decoding, so %3f stays part of the name.
  // Decoding happens once: %2520 becomes %20, not a space. Dot segments count after decoding, so
  // /s/t/%2E%2E/../a drops t, then s, and leaves a, while one more step up than there are folders
  // is refused. The explicit length 4 keeps the raw NUL inside that string.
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
      {"/a.ab?md5=0123", "a.ab"},
      {"/ABWorld/a%3Fb.ab?v=1.0%20x", "ABWorld/a?b.ab"},
      {"/a.ab?", "a.ab"},
      {"/a.ab?x=/../../secret", "a.ab"},
      {"http://host/sub/x?v=1", "sub/x"},
      {"HTTPS://host:443/a%20b", "a b"},
      {"http://host", ""},
      {"http://host?x", ""},
      {"/sub/../a", "a"},
      {"/sub/..%2fa", "a"},
      {"/s/t/%2E%2E/../a", "a"},
      {"ftp://host/a", std::nullopt},
      {"http://host/../a", std::nullopt},
      {"", std::nullopt},
      {"a.ab", std::nullopt},
      {"/a.bin%00.txt", std::nullopt},
      {std::string("/a\0b", 4), std::nullopt},
      {"/a%", std::nullopt},
      {"/a%4", std::nullopt},
      {"/a%G0", std::nullopt},
      {"/..", std::nullopt},
      {"/sub/../../a", std::nullopt},
      {"/%2e%2E/a", std::nullopt},
      {"/sub/..%2f..%2fa", std::nullopt},
      {"/sub%2F%2E%2E%2F..", std::nullopt},
  };
  // An empty path and a refused one stay distinct here: "" is a value, the folder itself, and does
  // not equal nullopt.
  for (const auto& [target, expected] : cases) EXPECT_EQ(DecodeRequestPath(target), expected) << target;
}

// Guards against the unsigned underflow of a range past the end, a range end beyond
// the file, and headers that must be ignored being taken for a range.
TEST(ServeRequestTest, ReadsOneByteRange) {
  // With the largest 64-bit size, an end too big to parse must clip to kMax - 1, and the length,
  // last - first + 1, then comes to exactly kMax without wrapping.
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // first and length are compared for kPart only, so the zeros in other rows assert nothing;
  // contentRange is compared in every row.
  struct Case {
    std::string header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first;
    std::uint64_t length;
    std::string contentRange;
  };
  // An end past the file is clipped: 900-5000 of 1000 bytes ends at 999 and has length 100. A
  // suffix counts back from the end, so -10 starts at 990. A well-formed start at or past the end
  // is unsatisfiable, while a reversed, multiple or malformed range counts as no range and yields
  // the whole file.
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
    if (r.kind == Kind::kPart) {
      EXPECT_EQ(r.first, c.first);
      EXPECT_EQ(r.length, c.length);
    }
    // Built from the parsed result, not the expected one, so both functions must agree.
    EXPECT_EQ(ContentRange(r, c.size), c.contentRange);
  }
}

// Guards against a resume splicing two versions: a tag names one inode, size and
// modification time to the nanosecond, and If-Range holds only for the tag or a
// date that names one version.
TEST(ServeRequestTest, NamesFileVersionsAndChecksIfRange) {
  // The tag joins inode, modification time in nanoseconds and size, all in hex: 1000 bytes gives
  // 3e8, and the trailing 5 of the middle part is the nanosecond.
  const app::FileVersion v = VersionOf(0x1f, 1000, 1700000000, 5, 1700000100);
  EXPECT_EQ(v.etag, "\"1f-17979cfe362a0005-3e8\"");
  EXPECT_EQ(v.lastModified, "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_TRUE(v.lastModifiedStrong);
  EXPECT_NE(VersionOf(0x1f, 1000, 1700000000, 6, 1700000100).etag, v.etag);
  EXPECT_NE(VersionOf(0x20, 1000, 1700000000, 5, 1700000100).etag, v.etag);
  // Here the last argument equals the modification second. The date has whole seconds only, so a
  // further write in that second would carry the same date, and it cannot name one version.
  const app::FileVersion fresh = VersionOf(0x1f, 1000, 1700000000, 5, 1700000000);
  EXPECT_FALSE(fresh.lastModifiedStrong);
  // No header means no condition, so it holds. A weak tag fails even around the right value, and a
  // date must match exactly: one second later fails too.
  const std::vector<std::tuple<std::string, app::FileVersion, bool>> cases = {
      {"", v, true},
      {v.etag, v, true},
      {" " + v.etag + " ", v, true},
      {"W/" + v.etag, v, false},
      {"w/" + v.etag, v, false},
      {"\"other\"", v, false},
      {v.etag.substr(0, v.etag.size() - 1), v, false},
      {v.lastModified, v, true},
      {v.lastModified, fresh, false},
      {"Tue, 14 Nov 2023 22:13:21 GMT", v, false},
      {"garbage", v, false},
  };
  for (const auto& [ifRange, version, holds] : cases) EXPECT_EQ(IfRangeHolds(ifRange, version), holds) << ifRange;
}

// Guards against heads that RFC 9112 forbids being served, and sound ones refused.
TEST(ServeRequestTest, FindsFaultsInARequestHead) {
  using Fields = std::vector<app::HeaderField>;
  const std::string longValue(9000, 'v');
  struct Case {
    std::string name;
    std::size_t extraTarget;  // bytes of the target past a NUL
    std::string version;
    Fields fields;
    unsigned status;
  };
  // Status 0 means no fault. Field names match in any case, and a repeated Host is a fault even
  // with equal values, whereas a repeated Content-Length is one only if the values differ. Length
  // wins over the NUL check: 9000 extra bytes give 414, 3 give 400.
  const std::vector<Case> cases = {
      {"sound", 0, "HTTP/1.1", {{"Host", "a"}, {"Range", "bytes=0-"}}, 0},
      {"HTTP/1.0 without Host", 0, "HTTP/1.0", {}, 0},
      {"host in any case", 0, "HTTP/1.1", {{"hOST", "a"}}, 0},
      {"a NUL in the target", 3, "HTTP/1.1", {{"Host", "a"}}, 400},
      {"no Host", 0, "HTTP/1.1", {{"Accept", "*/*"}}, 400},
      {"two Hosts", 0, "HTTP/1.1", {{"Host", "a"}, {"host", "a"}}, 400},
      {"two Hosts on 1.0", 0, "HTTP/1.0", {{"Host", "a"}, {"Host", "b"}}, 400},
      {"space before the colon", 0, "HTTP/1.1", {{"Host", "a"}, {"X-A ", "b"}}, 400},
      {"tab in a name", 0, "HTTP/1.1", {{"Host", "a"}, {"X\tA", "b"}}, 400},
      {"lengths that differ", 0, "HTTP/1.1", {{"Host", "a"}, {"Content-Length", "0"}, {"content-length", "5"}}, 400},
      {"the same length twice", 0, "HTTP/1.1", {{"Host", "a"}, {"Content-Length", "5"}, {"Content-Length", "5"}}, 0},
      {"a long field", 0, "HTTP/1.1", {{"Host", "a"}, {"X-A", longValue}}, 431},
      {"a long target", 9000, "HTTP/1.1", {{"Host", "a"}}, 414},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = "/a.bin";
    // The second argument is the target's full length as received. With 3 extra bytes it is 9
    // against the 6 visible in the string, and that difference is what reveals a NUL.
    EXPECT_EQ(HeadFault(target, target.size() + c.extraTarget, c.version, c.fields), c.status);
  }
}

}  // namespace
