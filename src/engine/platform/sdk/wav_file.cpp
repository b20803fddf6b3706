/*
 * Reads a size-limited file into memory and works out a WAVE file's playing time by walking its
 * RIFF chunks. The time is the data chunk's byte count divided by the byte rate from the format
 * chunk.
 */
#include "engine/platform/sdk/wav_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace engine::standin {
namespace {

// Reads little-endian, so 10 27 00 00 (hex) gives 10000. The casts stop a signed char from
// extending its sign; the caller guarantees four bytes at `at`.
std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

}  // namespace

engine::Status ReadSmallFile(const std::string& path, std::size_t limit, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return engine::Status::Failure("it cannot be opened");
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return engine::Status::Failure("its size cannot be read");
  if (static_cast<std::uint64_t>(size) > limit) {
    return engine::Status::Failure("it is larger than " + std::to_string(limit) + " bytes");
  }
  in.seekg(0);
  bytes->assign(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(bytes->data(), size)) return engine::Status::Failure("it cannot be read");
  return engine::Status::Ok();
}

engine::Status WavSeconds(std::string_view b, double* seconds) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
    return engine::Status::Failure("it is not a RIFF/WAVE file");
  }
  std::uint32_t byteRate = 0;
  bool haveFormat = false;
  std::size_t at = 12;
  // `at` never exceeds b.size(), so this unsigned subtraction cannot wrap.
  while (b.size() - at >= 8) {
    std::string_view id = b.substr(at, 4);
    std::uint64_t size = U32(b, at + 4);
    std::size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || b.size() - body < 16) break;
      byteRate = U32(b, body + 8);
      haveFormat = true;
    } else if (id == "data") {
      // The format chunk must come first because its byte rate is the divisor: 88200 bytes at
      // 44100 per second give 2.0 seconds.
      if (!haveFormat || byteRate == 0) {
        return engine::Status::Failure("its format chunk is missing or has a byte rate of 0");
      }
      // A data chunk cut short by the end of the file counts what is there.
      std::uint64_t present = std::min<std::uint64_t>(size, b.size() - body);
      *seconds = static_cast<double>(present) / byteRate;
      return engine::Status::Ok();
    }
    // Chunks are padded to even length: a body at 20 with size 5 puts the next chunk at 26. The
    // 64-bit sum cannot overflow.
    std::uint64_t next = body + size + (size & 1);
    if (next > b.size()) break;
    at = static_cast<std::size_t>(next);
  }
  return engine::Status::Failure("it has no data chunk");
}

}  // namespace engine::standin
