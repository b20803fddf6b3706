/*
 * Checks, writes and reads the container header, and drives liblzma's raw coder over the data
 * behind it. Encoder and Decoder set up the inherited stream in their constructors, both starting
 * from ContainerOptions. Code is then called with consecutive pieces of input, and each filled
 * part of the output buffer goes to the sink before the buffer is reused. The header is no part of
 * the coded stream, so callers handle it separately.
 */
#include "util/lzma_container.h"

#include <algorithm>
#include <cstring>

#include "engine/core/status.h"

namespace util::lzma_container {
namespace {

constexpr std::string_view kCompress = "compress";
constexpr std::string_view kDecompress = "decompress";

// These settings must agree with kProperties, because the decoder is set up from them and not from
// the property bytes it was given: (pb * 5 + lp) * 9 + lc = (2 * 5 + 0) * 9 + 3 = 93 = 0x5D, and 1
// << 22 is 00 00 40 00 in little-endian order. The preset fills the fields that are not set below.
lzma_options_lzma ContainerOptions() {
  lzma_options_lzma options{};
  lzma_lzma_preset(&options, 5);
  options.dict_size = 1u << 22;
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  options.nice_len = 32;
  options.mf = LZMA_MF_BT4;
  options.mode = LZMA_MODE_NORMAL;
  options.depth = 0;
  options.ext_flags = 0;
  return options;
}

std::string_view Reason(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_DATA_ERROR: return "the LZMA data is corrupt";
    case LZMA_BUF_ERROR: return "the LZMA data is truncated";
    case LZMA_OPTIONS_ERROR: return "unsupported LZMA options";
    default: return "the LZMA coder failed";
  }
}

}  // namespace

bool HasProperties(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= sizeof kProperties && std::memcmp(bytes.data(), kProperties, sizeof kProperties) == 0;
}

void WriteHeader(std::uint64_t uncompressedSize, std::uint8_t out[kHeaderSize]) {
  std::memcpy(out, kProperties, sizeof kProperties);
  // Lowest byte first: a size of 300 (0x12C) gives 2C 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) out[5 + i] = static_cast<std::uint8_t>(uncompressedSize >> (8 * i));
}

std::uint64_t ReadSize(const std::uint8_t header[kHeaderSize], const std::string& thing) {
  std::uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= static_cast<std::uint64_t>(header[5 + i]) << (8 * i);
  if (size != kUnknownSize && size > static_cast<std::uint64_t>(INT64_MAX))
    engine::Fail(kDecompress, thing, "the uncompressed size field is negative");
  return size;
}

// Also runs when a derived constructor throws, since the base is complete by then, so a failed
// setup still releases the stream.
Coder::~Coder() { lzma_end(&stream_); }

Encoder::Encoder(std::string thing) : thing_(std::move(thing)) {
  lzma_options_lzma options = ContainerOptions();
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret ret = lzma_raw_encoder(&stream_, filters);
  if (ret != LZMA_OK) engine::Fail(kCompress, thing_, Reason(ret));
}

void Encoder::Code(const std::uint8_t* data, std::size_t size, bool finish, const Sink& sink) {
  stream_.next_in = data;
  stream_.avail_in = size;
  lzma_action action = finish ? LZMA_FINISH : LZMA_RUN;
  for (;;) {
    stream_.next_out = out_;
    stream_.avail_out = sizeof out_;
    lzma_ret ret = lzma_code(&stream_, action);
    std::size_t produced = sizeof out_ - stream_.avail_out;
    if (produced > 0) sink(out_, produced);
    if (ret == LZMA_STREAM_END) return;
    if (ret != LZMA_OK) engine::Fail(kCompress, thing_, Reason(ret));
    // A full output buffer may mean that more output is pending, so the loop goes round again even
    // with no input left. When finishing, only LZMA_STREAM_END ends the loop, because the coder
    // still has to flush.
    if (!finish && stream_.avail_in == 0 && stream_.avail_out != 0) return;
  }
}

Decoder::Decoder(std::uint64_t uncompressedSize, std::string thing) : thing_(std::move(thing)) {
  lzma_options_lzma options = ContainerOptions();
  // With a known size the end marker may follow the last byte or be absent; with
  // an unknown size it is required.
  options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(options, uncompressedSize);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret ret = lzma_raw_decoder(&stream_, filters);
  if (ret != LZMA_OK) engine::Fail(kDecompress, thing_, Reason(ret));
}

bool Decoder::Code(const std::uint8_t* data, std::size_t size, bool last, const Sink& sink) {
  // After the end of the stream liblzma must not be called again; bytes behind it are dropped
  // here.
  if (done_) return true;
  stream_.next_in = data;
  stream_.avail_in = size;
  lzma_action action = last ? LZMA_FINISH : LZMA_RUN;
  for (;;) {
    stream_.next_out = out_;
    stream_.avail_out = sizeof out_;
    lzma_ret ret = lzma_code(&stream_, action);
    std::size_t produced = sizeof out_ - stream_.avail_out;
    if (produced > 0) sink(out_, produced);
    if (ret == LZMA_STREAM_END) {
      done_ = true;
      return true;
    }
    if (ret != LZMA_OK) engine::Fail(kDecompress, thing_, Reason(ret));
    if (stream_.avail_in == 0 && stream_.avail_out != 0) {
      // All input taken and the decoder wants more: fine unless nothing follows.
      if (last) engine::Fail(kDecompress, thing_, Reason(LZMA_BUF_ERROR));
      return false;
    }
  }
}

}  // namespace util::lzma_container
