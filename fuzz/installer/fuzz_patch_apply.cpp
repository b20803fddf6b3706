// Arbitrary patch bytes applied to a small base: no crash, nothing written but the
// output file in the scratch folder, the output left only when it verifies (which,
// for bytes that do not rebuild the seed's target, it does not), and memory bounded
// by the announced size, taken as the expected one up to a small cap so that frames
// of any announced size get past the header into their blocks.
//
// The mutator is structure-aware: an input that decodes against the base is
// decoded, the content is mutated and a valid frame made again from it; now and then
// the bytes after a valid frame header are mutated (the header kept, so the blocks
// are what the decoder meets), or the raw bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// For ZSTD_frameHeaderSize, which the shared library exports among its unstable entry points.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "../fuzz_scratch.h"
#include "installer/patch_applier.h"
#include "installer/patch_maker.h"
#include "util/digest.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

namespace fs = std::filesystem;

// The largest output a frame may announce and still be taken as expected.
constexpr unsigned long long kMaxOutput = 1 << 20;

// The base and target the seed patch was made for (fuzz/corpus/fuzz_patch_apply):
// "base line NNNN\n" for 512 lines, and the same with lines 100 to 119 rewritten
// and a tail added.
std::string Lines(bool target) {
  std::string out;
  char line[32];
  for (int i = 0; i < 512; ++i) {
    std::snprintf(line, sizeof line, target && i >= 100 && i < 120 ? "new! line %04d\n" : "base line %04d\n", i);
    out += line;
  }
  return target ? out + "tail\n" : out;
}

const std::string& Base() {
  static const std::string base = Lines(false);
  return base;
}

// What the frame in `bytes` makes from the base, or false when it does not decode
// to at most kMaxOutput bytes.
bool DecodeAgainstBase(std::string_view bytes, std::string& out) {
  unsigned long long size = ZSTD_getFrameContentSize(bytes.data(), bytes.size());
  if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > kMaxOutput) return false;
  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  out.resize(static_cast<std::size_t>(size));
  bool ok = dctx && !ZSTD_isError(ZSTD_DCtx_refPrefix(dctx, Base().data(), Base().size()));
  if (ok) {
    size_t n = ZSTD_decompressDCtx(dctx, out.data(), out.size(), bytes.data(), bytes.size());
    ok = !ZSTD_isError(n) && n == out.size();
  }
  ZSTD_freeDCtx(dctx);
  return ok;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
  std::minstd_rand random(seed);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  unsigned choice = random() % 8;
  std::string content;
  if (choice >= 3 && DecodeAgainstBase(bytes, content)) {
    std::size_t n = content.size();
    content.resize(std::max<std::size_t>(n * 2, 64));
    content.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(content.data()), n, content.size()));
    std::string frame = installer::MakePatch(Base(), content, 1 + static_cast<int>(random() % 3));
    if (frame.size() <= maxSize) {
      std::copy(frame.begin(), frame.end(), data);
      return frame.size();
    }
  }
  size_t header = ZSTD_frameHeaderSize(data, size);
  if (choice != 0 && !ZSTD_isError(header) && header < size && header < maxSize)
    return header + LLVMFuzzerMutate(data + header, size - header, maxSize - header);
  return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string target = Lines(true);
  static const std::string md5 = util::HexDigest(util::DigestKind::Md5, target);
  const fs::path& dir = FuzzScratchDir("fuzz_patch_apply");
  std::string patch = (dir / "patch").string(), out = (dir / "out").string();
  static const util::MappedFile* mapped = [&] {
    std::ofstream((dir / "base").string(), std::ios::binary | std::ios::trunc) << Base();
    return new util::MappedFile((dir / "base").string());
  }();
  {
    std::ofstream f(patch, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  unsigned long long announced = ZSTD_getFrameContentSize(data, size);
  std::int64_t expected =
      announced <= kMaxOutput ? static_cast<std::int64_t>(announced) : static_cast<std::int64_t>(target.size());
  engine::Status applied = installer::ApplyPatch(*mapped, patch, out, expected, md5);
  if (applied.ok() != fs::exists(out) || (!applied.ok() && applied.message().empty())) std::abort();
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename() != "patch" && entry.path().filename() != "out" && entry.path().filename() != "base")
      std::abort();
  fs::remove(out);
  return 0;
}
