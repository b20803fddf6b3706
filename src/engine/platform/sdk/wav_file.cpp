#include "engine/platform/sdk/wav_file.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace sdk {
namespace {

std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
         static_cast<std::uint8_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

}  // namespace

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "it cannot be opened";
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > limit) {
    *error = size < 0 ? "its size cannot be read" : "it is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  in.seekg(0);
  bytes->assign(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(bytes->data(), size)) {
    *error = "it cannot be read";
    return false;
  }
  return true;
}

bool WavSeconds(std::string_view b, double* seconds, std::string* error) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
    *error = "it is not a RIFF/WAVE file";
    return false;
  }
  std::uint32_t byteRate = 0;
  bool haveFormat = false;
  std::size_t at = 12;
  while (b.size() - at >= 8) {
    std::string_view id = b.substr(at, 4);
    std::uint64_t size = U32(b, at + 4);
    std::size_t body = at + 8;
    if (id == "fmt ") {
      if (size < 16 || b.size() - body < 16) break;
      byteRate = U32(b, body + 8);
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat || byteRate == 0) {
        *error = "its format chunk is missing or has a byte rate of 0";
        return false;
      }
      // A data chunk cut short by the end of the file counts what is there.
      std::uint64_t present = std::min<std::uint64_t>(size, b.size() - body);
      *seconds = static_cast<double>(present) / byteRate;
      return true;
    }
    std::uint64_t next = body + size + (size & 1);
    if (next > b.size()) break;
    at = static_cast<std::size_t>(next);
  }
  *error = "it has no data chunk";
  return false;
}

}  // namespace sdk
