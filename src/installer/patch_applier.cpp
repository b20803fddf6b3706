/*
 * Decodes a zstd patch against the base bytes into an output file, then reads that file back to
 * compare its MD5. Decode does the work and throws at the first problem, possibly leaving a
 * partial file; ApplyPatch turns the exception into false with a reason and deletes the output.
 * The size is checked three times: as announced by the header, while writing, and at the end.
 */
#include "installer/patch_applier.h"

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <zstd.h>

#include "engine/core/status.h"
#include "util/digest.h"
#include "util/file_io.h"

namespace installer {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// Thrown when the patch or its result is refused. It does not derive from std::exception, so
// ApplyPatch needs a catch of its own for it.
struct Failure {
  std::string why;
};

void Decode(std::string_view base, const std::string& patchPath, const std::string& outPath, std::int64_t expectedSize,
            std::string_view expectedMd5) {
  // Tested before the size is cast to unsigned below, where -1 would become 2^64-1.
  if (expectedSize < 0) throw Failure{"the expected size is negative"};
  util::FileDescriptor in = util::OpenForReading(patchPath, "read");
  util::FileDescriptor out(::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) engine::Fail("write", outPath, engine::ErrnoText(errno));

  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) throw Failure{"out of memory"};
  auto check = [](size_t code) {
    if (ZSTD_isError(code)) throw Failure{std::string("the patch is broken: ") + ZSTD_getErrorName(code)};
  };
  // Caps the window at 2^27 bytes (128 MiB); zstd reports an error for a frame that needs more.
  check(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kPatchWindowLogMax));
  // zstd keeps a reference to the prefix, not a copy, so the base must stay mapped until decoding
  // ends. The reference holds for one frame, which fits the rule that a patch is a single frame.
  // With an empty base the patch is decoded as an ordinary frame.
  if (!base.empty()) check(ZSTD_DCtx_refPrefix(dctx.get(), base.data(), base.size()));

  std::vector<char> inBuf(ZSTD_DStreamInSize()), outBuf(kBlock);
  std::int64_t written = 0;
  bool first = true, frameDone = false;
  for (;;) {
    std::size_t got = util::ReadUpTo(in.get(), inBuf.data(), inBuf.size(), "read", patchPath);
    if (got == 0) break;
    // Catches extra data that starts in a later read; the test after the inner loop catches it
    // within the same read. Without them, zstd would take the extra bytes as the start of another
    // frame.
    if (frameDone) throw Failure{"the patch has bytes after its frame"};
    if (first) {  // the header must announce the manifest's size: it also bounds the decoder's window
      unsigned long long announced = ZSTD_getFrameContentSize(inBuf.data(), got);
      if (announced == ZSTD_CONTENTSIZE_ERROR || announced == ZSTD_CONTENTSIZE_UNKNOWN)
        throw Failure{"the patch does not announce its output size"};
      if (announced != static_cast<unsigned long long>(expectedSize))
        throw Failure{fmt::format("the patch makes {} bytes, not {}", announced, expectedSize)};
      first = false;
    }
    ZSTD_inBuffer input{inBuf.data(), got, 0};
    ZSTD_outBuffer output{};
    do {  // a full output block may leave more in the decoder: call again until it has none
      output = {outBuf.data(), outBuf.size(), 0};
      // Zero means the frame is complete and fully flushed; another non-error value is only a hint
      // about the next input, not a count of bytes left.
      size_t left = ZSTD_decompressStream(dctx.get(), &output, &input);
      check(left);
      written += static_cast<std::int64_t>(output.pos);
      // Checked before the write, so the file does not grow past the expected size.
      if (written > expectedSize) throw Failure{fmt::format("the patch makes more than {} bytes", expectedSize)};
      util::WriteAll(out.get(), outBuf.data(), output.pos, "write", outPath);
      // If one input block expands to 2.5 MiB in mid-frame, the loop runs three times, writing 1,
      // 1 and 0.5 MiB; the part-filled last block shows that the decoder is drained.
      if (left == 0) frameDone = true;
    } while (!frameDone && (input.pos < input.size || output.pos == output.size));
    if (frameDone && input.pos < input.size) throw Failure{"the patch has bytes after its frame"};
  }
  if (first) throw Failure{"the patch is empty"};
  if (!frameDone) throw Failure{"the patch ends inside its frame"};
  if (written != expectedSize) throw Failure{fmt::format("the patch made {} bytes, not {}", written, expectedSize)};
  // Closed explicitly because a delayed write error may surface only at close.
  if (!out.Close()) engine::Fail("write", outPath, engine::ErrnoText(errno));
  // The digest is taken from the file, so it covers what was written, and it also exposes a patch
  // that decoded against the wrong base.
  std::string actual = util::HexDigestOfFile(util::DigestKind::Md5, outPath);
  if (!util::SameHexDigest(actual, expectedMd5))
    throw Failure{fmt::format("the result's MD5 is {}, not {}", actual, expectedMd5)};
}

}  // namespace

bool ApplyPatch(std::string_view base, const std::string& patchPath, const std::string& outPath,
                std::int64_t expectedSize, std::string_view expectedMd5, std::string* error) {
  try {
    Decode(base, patchPath, outPath, expectedSize, expectedMd5);
    return true;
  } catch (const Failure& f) {
    if (error) *error = f.why;
  } catch (const std::exception& e) {
    // Takes the errors that are not about the patch's content, such as a failed allocation of the
    // buffers.
    if (error) *error = e.what();
  }
  ::unlink(outPath.c_str());
  return false;
}

}  // namespace installer
