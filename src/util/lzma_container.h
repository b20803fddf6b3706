// The stand-alone .lzma container as this system writes it: 5 property bytes
// (5D 00 00 40 00: lc 3, lp 0, pb 2, a 4 MiB dictionary), the uncompressed size as
// 8 little-endian bytes, then raw LZMA data. Coding is liblzma's LZMA1 coder; the
// encoder writes no end marker, the decoder also accepts one, and accepts a size
// of all bits set (unknown) when the data ends with an end marker.
//
// Thread safety: distinct coder objects may be used from distinct threads.
#pragma once

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/core/status.h"

namespace util::lzma_container {

inline constexpr std::uint8_t kProperties[5] = {0x5D, 0x00, 0x00, 0x40, 0x00};
inline constexpr std::size_t kHeaderSize = 13;
inline constexpr std::uint64_t kUnknownSize = UINT64_MAX;

// Receives coded or decoded bytes; the data is valid only during the call.
using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// True when `bytes` holds at least 5 bytes and starts with kProperties.
bool HasProperties(std::span<const std::uint8_t> bytes);

// The 13 header bytes for `uncompressedSize`.
void WriteHeader(std::uint64_t uncompressedSize, std::uint8_t out[kHeaderSize]);

// Reads the size field of a 13-byte header. Throws engine::Error naming `thing` for
// a negative size other than "unknown".
std::uint64_t ReadSize(const std::uint8_t header[kHeaderSize], const std::string& thing);

// Base of the two coders: owns the liblzma stream.
class Coder {
 public:
  Coder(const Coder&) = delete;
  Coder& operator=(const Coder&) = delete;
  ~Coder();

 protected:
  Coder() = default;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::uint8_t out_[1 << 16];
};

// Encodes raw LZMA data (no header, no end marker) with the container's settings.
class Encoder : public Coder {
 public:
  // Throws engine::Error naming `thing` if liblzma cannot set up the coder.
  explicit Encoder(std::string thing);
  // Codes `size` bytes, handing output to `sink`; `finish` flushes the stream
  // after them. Throws engine::Error on a coder failure.
  void Code(const std::uint8_t* data, std::size_t size, bool finish, const Sink& sink);

 private:
  std::string thing_;
};

// Decodes raw LZMA data with the container's settings for `uncompressedSize`
// bytes (or up to the end marker when the size is kUnknownSize).
class Decoder : public Coder {
 public:
  Decoder(std::uint64_t uncompressedSize, std::string thing);
  // Decodes `size` more input bytes, handing output to `sink`. `last` says no
  // more input follows. Returns true once the stream is complete (later input is
  // ignored). Throws engine::Error naming the thing on corrupt data, or when `last`
  // is set and the data ends before the stream does.
  bool Code(const std::uint8_t* data, std::size_t size, bool last, const Sink& sink);

 private:
  std::string thing_;
  bool done_ = false;
};

}  // namespace util::lzma_container
