// What a request asks of the content server, as pure functions of its text: the
// file a request path names and the bytes a Range header selects. They hold no
// state and are safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The path below the served folder that a request path (the request target
// without its query) names: percent-decoded (each %XX becomes its byte, "+" stays
// "+"), without the leading "/", with empty and "." segments dropped, so "/" names
// "". Returns nullopt for a path that does not start with "/", a "%" without two
// hex digits after it, a NUL byte (literal or encoded), or a ".." segment (plain or
// encoded), so no path the function accepts leaves the folder.
std::optional<std::string> DecodeRequestPath(std::string_view target);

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
