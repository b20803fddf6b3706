#include "installer/patch_applier.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>
// For ZSTD_d_stableOutBuffer, an experimental parameter of the shared library's
// stable entry points (no static-only function is called).
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "engine/core/status.h"
#include "util/digest.h"
#include "util/file_io.h"

namespace installer {

namespace {

// Output already digested is let go from the process's pages in steps this large.
constexpr std::size_t kReleaseStep = std::size_t{8} << 20;
// The patch bytes handed to the decoder at a time.
constexpr std::size_t kSlice = 256;

// The output file mapped writable at its final size, its blocks reserved first so
// that a full disk is an error here rather than a fault on a later write.
class MappedOutput {
 public:
  MappedOutput(const std::string& path, std::size_t size) : path_(path), size_(size) {
    fd_ = util::FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd_) engine::Fail("write", path, engine::ErrnoText(errno));
    if (size == 0) return;
    if (int code = ::posix_fallocate(fd_.get(), 0, static_cast<off_t>(size)); code != 0)
      engine::Fail("write", path, engine::ErrnoText(code));
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
    if (at == MAP_FAILED) engine::Fail("write", path, engine::ErrnoText(errno));
    data_ = static_cast<char*>(at);
  }
  ~MappedOutput() {
    if (data_) ::munmap(data_, size_);
  }
  MappedOutput(const MappedOutput&) = delete;
  MappedOutput& operator=(const MappedOutput&) = delete;

  char* data() { return data_ ? data_ : &empty_; }
  // Drops the pages of [0, end) from the process; the file keeps the bytes.
  void Release(std::size_t end) {
    end -= end % static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (data_ && end > 0) ::madvise(data_, end, MADV_DONTNEED);
  }
  void Close() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    if (!fd_.Close()) engine::Fail("write", path_, engine::ErrnoText(errno));
  }

 private:
  std::string path_;
  std::size_t size_;
  util::FileDescriptor fd_;
  char* data_ = nullptr;
  char empty_ = 0;
};

void Decode(const util::MappedFile& baseFile, const std::string& patchPath, const std::string& outPath,
            std::int64_t expectedSize, std::string_view expectedMd5) {
  if (expectedSize < 0) throw engine::Error("the expected size is negative");
  std::string_view base = baseFile.bytes();
  util::FileDescriptor in = util::OpenForReading(patchPath, "read");
  std::vector<char> inBuf(ZSTD_DStreamInSize());
  std::size_t got = util::ReadUpTo(in.get(), inBuf.data(), inBuf.size(), "read", patchPath);
  if (got == 0) throw engine::Error("the patch is empty");
  // The header must announce the manifest's size: the output is made that large.
  unsigned long long announced = ZSTD_getFrameContentSize(inBuf.data(), got);
  if (announced == ZSTD_CONTENTSIZE_ERROR || announced == ZSTD_CONTENTSIZE_UNKNOWN)
    throw engine::Error("the patch does not announce its output size");
  if (announced != static_cast<unsigned long long>(expectedSize))
    throw engine::Error(fmt::format("the patch makes {} bytes, not {}", announced, expectedSize));

  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) throw engine::Error("out of memory");
  auto check = [](size_t code) {
    if (ZSTD_isError(code)) throw engine::Error(std::string("the patch is broken: ") + ZSTD_getErrorName(code));
  };
  check(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, kPatchWindowLogMax));
  // The output file is the decoder's window: it allocates no buffer of its own.
  check(ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_stableOutBuffer, 1));
  if (!base.empty()) check(ZSTD_DCtx_refPrefix(dctx.get(), base.data(), base.size()));

  const std::size_t size = static_cast<std::size_t>(expectedSize);
  MappedOutput out(outPath, size);
  util::Digester md5(util::DigestKind::Md5);
  ZSTD_outBuffer output{out.data(), size, 0};
  std::size_t digested = 0, released = 0;
  bool frameDone = false;
  while (got > 0) {
    if (frameDone) throw engine::Error("the patch has bytes after its frame");
    // Fed in slices: a block holds at most 128 KiB of output in as little as four
    // bytes, so a slice makes at most a few MiB before the pages are let go.
    for (std::size_t fed = 0; fed < got && !frameDone;) {
      ZSTD_inBuffer input{inBuf.data() + fed, std::min(kSlice, got - fed), 0};
      size_t left = ZSTD_decompressStream(dctx.get(), &output, &input);
      check(left);
      if (input.pos == 0 && left != 0)
        throw engine::Error(fmt::format("the patch makes more than {} bytes", expectedSize));
      fed += input.pos;
      frameDone = left == 0;
      md5.Update({out.data() + digested, output.pos - digested});
      digested = output.pos;
      if (digested - released >= kReleaseStep) {
        out.Release(released = digested);
        baseFile.Release();
      }
      if (frameDone && fed < got) throw engine::Error("the patch has bytes after its frame");
    }
    got = util::ReadUpTo(in.get(), inBuf.data(), inBuf.size(), "read", patchPath);
  }
  if (!frameDone) throw engine::Error("the patch ends inside its frame");
  if (output.pos != size) throw engine::Error(fmt::format("the patch made {} bytes, not {}", output.pos, expectedSize));
  out.Close();
  std::string actual = md5.HexFinal();
  if (!util::SameHexDigest(actual, expectedMd5))
    throw engine::Error(fmt::format("the result's MD5 is {}, not {}", actual, expectedMd5));
}

}  // namespace

engine::Status ApplyPatch(const util::MappedFile& base, const std::string& patchPath, const std::string& outPath,
                          std::int64_t expectedSize, std::string_view expectedMd5) {
  try {
    Decode(base, patchPath, outPath, expectedSize, expectedMd5);
    return engine::Status::Ok();
  } catch (const std::exception& e) {
    ::unlink(outPath.c_str());
    return engine::Status::Failure(e.what());
  }
}

}  // namespace installer
