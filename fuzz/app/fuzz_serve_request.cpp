// Request paths and Range headers from any client: a decoded path never climbs out
// of the folder nor holds a NUL, and a range never reaches past the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/serve_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto path = app::DecodeRequestPath(text)) {
    if (path->find('\0') != std::string::npos) std::abort();
    std::string_view rest = *path;
    while (!rest.empty()) {
      const std::size_t slash = rest.find('/');
      const std::string_view segment = rest.substr(0, slash);
      if (segment.empty() || segment == "." || segment == "..") std::abort();
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
  }
  // The first 8 bytes, when there are that many, give the file's size.
  std::uint64_t fileSize = 1000;
  std::string_view header = text;
  if (size >= 8) {
    std::memcpy(&fileSize, data, 8);
    header.remove_prefix(8);
  }
  const app::RangeRequest range = app::ParseRange(header, fileSize);
  if (range.kind == app::RangeRequest::Kind::kPart &&
      (range.length == 0 || range.first >= fileSize || range.length > fileSize - range.first)) {
    std::abort();
  }
  (void)app::ContentRange(range, fileSize);
  return 0;
}
