/*
 * Turns raw header lines into one finished ResponseHead and answers questions about it. Line
 * collects into building_ and moves it to head_ when a blank line ends a final response, filling
 * in contentLength at that point. ValidatorOf and CheckPartialResponse work on such a head, to
 * identify a body and to decide whether a ranged reply can continue it.
 */
#include "net/response_head.h"

#include <strings.h>
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "net/web_download_decoder.h"

namespace net {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Reads at most three digits after the first space: "HTTP/1.1 404 Not Found" has it at index 8, so
// indexes 9 to 11 give 404. Without a space or a digit the result is 0, which Line does not take
// as final.
long StatusOf(std::string_view statusLine) {
  const std::size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return 0;
  long code = 0;
  for (std::size_t i = space + 1;
       i < statusLine.size() && i < space + 4 && std::isdigit(static_cast<unsigned char>(statusLine[i])); ++i) {
    code = code * 10 + (statusLine[i] - '0');
  }
  return code;
}

std::int64_t LengthOf(const ResponseHead& head) {
  std::string te = head.Header("Transfer-Encoding");
  std::transform(te.begin(), te.end(), te.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (te.find("chunked") != std::string::npos) return -1;
  const std::string cl = head.Header("Content-Length");
  // Eighteen digits stay below the 64-bit limit of about 9.2e18, so stoll cannot overflow;
  // anything longer counts as unknown, -1.
  if (cl.empty() || !std::all_of(cl.begin(), cl.end(), [](unsigned char c) { return std::isdigit(c); }) ||
      cl.size() > 18) {
    return -1;
  }
  return std::stoll(cl);
}

}  // namespace

std::string ResponseHead::Header(std::string_view name) const {
  // Searched from the back, so the last of several equal names wins.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (it->first.size() == name.size() && strncasecmp(it->first.data(), name.data(), name.size()) == 0) {
      return it->second;
    }
  }
  return {};
}

bool ResponseHeadReader::Line(std::string_view raw) {
  const std::string_view line = Trim(raw);
  if (line.rfind("HTTP/", 0) == 0) {
    building_ = ResponseHead{};
    building_.statusLine = engine::LogQuote(line);  // errors and logs quote it
    building_.status = StatusOf(line);
    return false;
  }
  if (!line.empty()) {
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      building_.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                     std::string(Trim(line.substr(colon + 1))));
    }
    return false;
  }
  // The end of a head: interim (1xx) and followed redirects are not the response.
  const long status = building_.status;
  // Trailers after the body gather in the fresh building_, whose status 0 keeps them from
  // replacing head_ here.
  if (status < 200) return false;
  if (followsRedirects_ && status >= 300 && status < 400 && !building_.Header("Location").empty()) return false;
  head_ = std::move(building_);
  building_ = ResponseHead{};
  head_.contentLength = LengthOf(head_);
  return true;
}

// A weak ETag (W/ prefix) does not promise identical bytes, so Last-Modified stands in; the result
// is empty when that is absent too.
std::string ValidatorOf(const ResponseHead& head) {
  const std::string etag = head.Header("ETag");
  return !etag.empty() && etag.rfind("W/", 0) != 0 ? etag : head.Header("Last-Modified");
}

engine::Status CheckPartialResponse(const ResponseHead& head, std::int64_t start) {
  const std::string range = head.Header("Content-Range");
  // The dash matters: for start 100 the prefix "bytes 100-" rejects a range that begins at 1000.
  const std::string expected = fmt::format("bytes {}-", start);
  if (range.rfind(expected, 0) != 0) {
    return engine::Status::Failure(fmt::format("the partial response covers '{}', not '{}'", range, expected));
  }
  if (BodyDecoder::ForContentEncoding(head.Header("Content-Encoding")) != BodyDecoder::Kind::Identity) {
    return engine::Status::Failure("the partial response is content-coded");
  }
  return engine::Status::Ok();
}

}  // namespace net
