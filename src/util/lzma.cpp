/*
 * Forwards whole-file coding to CompressFile and DecompressFile, and decodes in-memory containers
 * itself. HasProperties picks the path first: without the five property bytes the data passes
 * through undecoded, with them the header gives the size and a Decoder produces the content.
 * DecompressString adds UTF-8 decoding on top of either path.
 */
#include "util/lzma.h"

#include <algorithm>

#include "engine/core/status.h"
#include "util/file_io.h"
#include "util/lzma_container.h"
#include "util/lzma_file.h"
#include "util/text_encoding.h"

namespace util {
namespace {

namespace lc = lzma_container;

const std::string kByteArray = "byte array";

}  // namespace

void LZMA::CompressFileLZMA(const std::string& inFile, const std::string& outFile) { CompressFile(inFile, outFile); }

void LZMA::DecompressFileLZMA(const std::string& inFile, const std::string& outFile) {
  DecompressFile(inFile, outFile);
}

std::vector<std::uint8_t> LZMA::DecompressBytes(std::span<const std::uint8_t> bytes) {
  if (!lc::HasProperties(bytes)) return {bytes.begin(), bytes.end()};
  if (bytes.size() < lc::kHeaderSize) engine::Fail("decompress", kByteArray, "the LZMA header is truncated");
  std::uint64_t size = lc::ReadSize(bytes.data(), kByteArray);
  std::vector<std::uint8_t> out;
  // The size field is not trusted for more than a guess at the room needed.
  std::uint64_t guess = std::min<std::uint64_t>(size, 16 * std::uint64_t(bytes.size()) + 65536);
  // A 1000-byte input reserves at most 16 * 1000 + 65536 = 81536 bytes; an unknown size, being the
  // largest value, falls back to that bound too.
  out.reserve(static_cast<std::size_t>(guess));
  lc::Decoder decoder(size, kByteArray);
  // The whole input goes in as the last piece, so Code either completes the stream or throws, and
  // its result needs no check.
  decoder.Code(bytes.data() + lc::kHeaderSize, bytes.size() - lc::kHeaderSize, true,
               [&out](const std::uint8_t* data, std::size_t n) { out.insert(out.end(), data, data + n); });
  return out;
}

std::string LZMA::DecompressString(std::span<const std::uint8_t> bytes) {
  auto text = [](std::span<const std::uint8_t> b) {
    return DecodeUtf8(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  };
  if (!lc::HasProperties(bytes)) return text(bytes);
  return text(DecompressBytes(bytes));
}

bool LZMA::isCompress(std::span<const std::uint8_t> bytes) { return lc::HasProperties(bytes); }

bool LZMA::isCompress(const std::string& inFile) {
  FileDescriptor file = OpenForReading(inFile, "read");
  std::uint8_t head[sizeof lc::kProperties];
  std::size_t n = ReadUpTo(file.get(), head, sizeof head, "read", inFile);
  return lc::HasProperties({head, n});
}

}  // namespace util
