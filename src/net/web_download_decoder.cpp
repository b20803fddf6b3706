/*
 * Turns a transfer's coded chunks into plain bytes for the caller's output function. The kind
 * picked from the response's coding fixes the path: identity chunks pass straight through, while
 * coded ones go through a single zlib stream whose state carries over between Feed calls, so a
 * chunk may be cut anywhere. Finish belongs after the last Feed, as only then can a cut-off stream
 * be told from one still arriving.
 */
#include "net/web_download_decoder.h"
#include "engine/core/status.h"

#include <strings.h>

#include <fmt/format.h>

namespace net {

BodyDecoder::Kind BodyDecoder::ForContentEncoding(std::string_view coding) {
  // The size test comes first because a string_view need not end in a null that would stop the
  // comparison.
  if (coding.size() >= 4 && strncasecmp(coding.data(), "gzip", 4) == 0) return Kind::Gzip;
  if (coding.size() >= 7 && strncasecmp(coding.data(), "deflate", 7) == 0) return Kind::Zlib;
  return Kind::Identity;
}

BodyDecoder::BodyDecoder(Kind kind) : kind_(kind) {
  if (kind_ == Kind::Identity) return;
  block_.resize(kBlockSize);
  // 15 asks for zlib's largest window, 32 KB; adding 16 makes inflate expect a gzip wrapper
  // instead of a zlib one.
  inflateInit2(&z_, kind_ == Kind::Gzip ? 15 + 16 : 15);
}

BodyDecoder::~BodyDecoder() {
  if (kind_ != Kind::Identity) inflateEnd(&z_);
}

engine::Status BodyDecoder::Feed(const char* data, std::size_t size, const Output& out) {
  if (kind_ == Kind::Identity) {
    if (size == 0) return engine::Status::Ok();
    return out(reinterpret_cast<const std::uint8_t*>(data), size);
  }
  const char* name = kind_ == Kind::Gzip ? "gzip" : "deflate";
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z_.avail_in = static_cast<uInt>(size);
  if (size > 0) any_ = true;
  for (;;) {
    if (ended_) {
      if (z_.avail_in == 0) break;
      if (kind_ == Kind::Zlib) break;  // bytes after the stream's end are not body
      // ended_ outlasts the call, so a member that begins in a later chunk is also picked up here.
      inflateReset(&z_);               // the next gzip member
      ended_ = false;
    }
    // If a chunk decodes to 150,000 bytes in mid-stream, blocks of 65,536, 65,536 and 18,928 go
    // out; the space left in the third ends the loop.
    z_.next_out = block_.data();
    z_.avail_out = static_cast<uInt>(block_.size());
    const int rc = inflate(&z_, Z_NO_FLUSH);
    // Z_BUF_ERROR only means that this call could make no progress, so it is not treated as
    // corruption.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      return engine::Status::Failure(
          fmt::format("failed to decode the {} body: {}", name, z_.msg != nullptr ? z_.msg : "corrupt data"));
    }
    const std::size_t produced = block_.size() - z_.avail_out;
    if (produced > 0) {
      if (engine::Status status = out(block_.data(), produced); !status.ok()) return status;
    }
    if (rc == Z_STREAM_END) {
      ended_ = true;
      continue;
    }
    // Done when the input is used up and zlib holds no more output for us.
    if (z_.avail_in == 0 && z_.avail_out != 0) break;
    if (produced == 0 && rc == Z_BUF_ERROR) break;
  }
  return engine::Status::Ok();
}

engine::Status BodyDecoder::Finish() const {
  // An empty coded body decodes to nothing, as a stream reader would see it.
  if (kind_ == Kind::Identity || ended_ || !any_) return engine::Status::Ok();
  return engine::Status::Failure(
      fmt::format("failed to decode the {} body: the stream ended early", kind_ == Kind::Gzip ? "gzip" : "deflate"));
}

}  // namespace net
