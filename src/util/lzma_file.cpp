/*
 * Streams a file through the LZMA coder one block at a time, so memory use does not grow with the
 * file. Both directions look at the start of the input before creating the ReplacementFile, so a
 * refused input leaves the output untouched. Coded bytes then flow from the coder through a sink
 * into that file, and Commit comes last, after every step that can throw.
 */
#include "util/lzma_file.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "util/file_io.h"
#include "util/lzma_container.h"

namespace util {
namespace {

namespace lc = lzma_container;

constexpr std::size_t kBlock = 1 << 20;

}  // namespace

bool CompressFile(const std::string& inFile, const std::string& outFile) {
  static constexpr std::string_view kOperation = "compress";
  FileDescriptor in = OpenForReading(inFile, kOperation);
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  // The first block serves twice: for the check on the property bytes and as the first input of
  // the encoder, so nothing is read again.
  std::size_t n = ReadUpTo(in.get(), block.get(), kBlock, kOperation, inFile);
  if (lc::HasProperties({block.get(), n})) {
    engine::LogInfo(inFile + " 文件已经压缩过了");
    return false;
  }

  ReplacementFile out(outFile, kOperation);
  std::uint8_t header[lc::kHeaderSize];
  lc::WriteHeader(0, header);  // the size is filled in once the input is read
  out.Write(header, sizeof header);
  lc::Encoder encoder(inFile);
  auto sink = [&out](const std::uint8_t* data, std::size_t size) { out.Write(data, size); };
  std::uint64_t total = 0;
  for (;;) {
    total += n;
    // A short block marks the end of the input. A file of exactly 2 MiB takes two full blocks and
    // then an empty one, which finishes the stream.
    bool last = n < kBlock;
    encoder.Code(block.get(), n, last, sink);
    if (last) break;
    n = ReadUpTo(in.get(), block.get(), kBlock, kOperation, inFile);
  }
  lc::WriteHeader(total, header);
  out.WriteAt(0, header, sizeof header);
  out.Commit();
  return true;
}

bool DecompressFile(const std::string& inFile, const std::string& outFile) {
  static constexpr std::string_view kOperation = "decompress";
  FileDescriptor in = OpenForReading(inFile, kOperation);
  std::uint8_t header[lc::kHeaderSize];
  std::size_t n = ReadUpTo(in.get(), header, sizeof header, kOperation, inFile);
  if (!lc::HasProperties({header, n})) {
    engine::LogInfo(inFile + " 不是压缩文件");
    return false;
  }
  if (n < sizeof header) engine::Fail(kOperation, inFile, "the LZMA header is truncated");
  // The size field is checked here, before the output is opened.
  lc::Decoder decoder(lc::ReadSize(header, inFile), inFile);

  ReplacementFile out(outFile, kOperation);
  auto sink = [&out](const std::uint8_t* data, std::size_t size) { out.Write(data, size); };
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  for (;;) {
    n = ReadUpTo(in.get(), block.get(), kBlock, kOperation, inFile);
    bool last = n < kBlock;
    // With `last` set, Code returns true or throws, so an unfinished stream never reaches Commit.
    if (decoder.Code(block.get(), n, last, sink) || last) break;
  }
  out.Commit();
  return true;
}

}  // namespace util
