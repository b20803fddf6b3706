// What a request asks of the content server, as pure functions of its text: the
// file a request path names and the bytes a Range header selects. They hold no
// state and are safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The path below the served folder that a request target names. The target is in
// origin form ("/path?query") or absolute form ("http://host/path?query", the scheme
// http or https in any case); the query is no part of the name. The path is
// percent-decoded (each %XX becomes its byte, "+" stays "+"), loses its leading "/"
// and its empty and "." segments, and a ".." segment (plain or encoded) drops the
// segment before it, so "/" names "" and "/sub/../a" names "a". Returns nullopt for
// a path that does not start with "/", a "%" without two hex digits after it, a NUL
// byte (literal or encoded), or a ".." that would climb above the folder, so no
// path the function accepts leaves the folder.
std::optional<std::string> DecodeRequestPath(std::string_view target);

// What the server says of one version of a file, so a client can tell versions apart.
struct FileVersion {
  std::string etag;          // strong: "\"<inode>-<mtime in ns>-<size>\"", in hex
  std::string lastModified;  // the modification time as an IMF-fixdate
  bool lastModifiedStrong;   // the date names one version: it lies a second or more in the past
};

// The version of a file from its inode, size and modification time, seen at `now`
// (seconds since the epoch).
FileVersion VersionOf(std::uint64_t inode, std::uint64_t size, std::int64_t mtimeSeconds, std::int64_t mtimeNanoseconds,
                      std::int64_t now);

// Whether a Range may be answered under an If-Range header value (RFC 9110 13.1.5):
// true when the header is absent (""), equals the strong ETag (a weak "W/" tag never
// matches), or equals a strong Last-Modified date exactly; false otherwise, and the
// whole file is sent.
bool IfRangeHolds(std::string_view ifRange, const FileVersion& version);

// One header field of a request head as received.
struct HeaderField {
  std::string_view name;
  std::string_view value;
};

// The status a request head earns before any file is looked at (RFC 9112): 400 for
// a raw NUL in the target (`targetLength` is the target's length as received, past
// any NUL, and `target` what reads as text), a missing or doubled Host on HTTP/1.1,
// white space in a field name (as before its colon), or Content-Length fields that
// disagree; 414 for a target of more than kLongestTarget bytes; 431 for a field of
// more than kLongestField bytes. 0 when the head is sound.
inline constexpr std::size_t kLongestTarget = 8 * 1024;
inline constexpr std::size_t kLongestField = 8 * 1024;
unsigned HeadFault(std::string_view target, std::size_t targetLength, std::string_view version,
                   const std::vector<HeaderField>& fields);

// What a Range header asks of a file of `size` bytes.
struct RangeRequest {
  enum class Kind {
    kWhole,          // no usable range: send the whole file with 200
    kPart,           // send bytes [first, first + length) with 206
    kUnsatisfiable,  // the range misses the file: answer 416 with "bytes */size"
  };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

// Reads a Range header value ("" when the request has none). One byte range
// ("bytes=a-b", "bytes=a-", "bytes=-n", the unit in any case) selects its bytes,
// its end clamped to the file and a suffix longer than the file taking all of it;
// a range that starts at or past the end, or a suffix of zero bytes, is
// unsatisfiable. An absent or malformed header, another unit, or a list of ranges
// gives kWhole (a server may ignore Range).
RangeRequest ParseRange(std::string_view header, std::uint64_t size);

// The Content-Range value that answers `range` of a file of `size` bytes:
// "bytes first-last/size" for a part, "bytes */size" when unsatisfiable, "" for the
// whole file.
std::string ContentRange(const RangeRequest& range, std::uint64_t size);

}  // namespace app
