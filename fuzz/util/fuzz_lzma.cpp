// LZMA container decoding on arbitrary bytes, as they are and behind a valid
// header: no crash, no leak, errors only as engine::Error, bytes that are not in the
// container come back unchanged, and a decoded stream has exactly its stated size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/core/status.h"
#include "util/lzma.h"

namespace {

void Check(std::span<const std::uint8_t> in, std::uint64_t statedSize) {
  bool compressed = util::LZMA::isCompress(in);
  try {
    std::vector<std::uint8_t> out = util::LZMA::DecompressBytes(in);
    if (!compressed && (out.size() != in.size() || !std::equal(out.begin(), out.end(), in.begin()))) std::abort();
    if (compressed && statedSize != UINT64_MAX && out.size() != statedSize) std::abort();
    util::LZMA::DecompressString(in);
  } catch (const engine::Error&) {
    if (!compressed) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  std::uint64_t stated = UINT64_MAX;
  if (size >= 13) std::memcpy(&stated, data + 5, 8);  // little-endian hosts only
  Check(in, stated);

  // The same bytes behind a header, with a small stated size taken from the first
  // byte (0xFF: unknown size), so that the decoder itself is reached.
  if (size == 0) return 0;
  std::uint64_t declared = data[0] == 0xFF ? UINT64_MAX : std::uint64_t(data[0]) * 1031;
  std::vector<std::uint8_t> framed = {0x5D, 0x00, 0x00, 0x40, 0x00};
  for (int i = 0; i < 8; ++i) framed.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
  framed.insert(framed.end(), data + 1, data + size);
  Check(framed, declared);
  return 0;
}
