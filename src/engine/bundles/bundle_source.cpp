/*
 * Opens a bundle as a forward stream of bytes, taken from a plain file or from an entry of a zip
 * package. OpenBundleSource chooses between the two by the path text alone, and the source it
 * returns owns its open file or archive and reports the size measured at opening. A missing file,
 * package or entry gives nullptr, while one that exists but cannot be opened or read ends in Fail
 * with the path the caller gave.
 */
#include "engine/bundles/bundle_source.h"
#include "engine/core/status.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace engine {
namespace {

class FileSource final : public BundleByteSource {
 public:
  FileSource(std::string path, std::ifstream in, std::uint64_t size)
      : path_(std::move(path)), in_(std::move(in)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  std::size_t Read(char* out, std::size_t capacity) override {
    in_.read(out, static_cast<std::streamsize>(capacity));
    // A read that runs past the end sets the eof and fail bits but not bad, so a short last block
    // is no error; the next call reads nothing and returns 0.
    if (in_.bad()) Fail("read bundle", path_, std::strerror(errno));
    return static_cast<std::size_t>(in_.gcount());
  }

 private:
  std::string path_;
  std::ifstream in_;
  std::uint64_t size_;
};

class PackageSource final : public BundleByteSource {
 public:
  PackageSource(std::string path, zip_t* archive, zip_file_t* file, std::uint64_t size)
      : path_(std::move(path)), archive_(archive), file_(file), size_(size) {}
  ~PackageSource() override {
    // The entry goes first because it reads through the archive. The archive is opened read-only,
    // so discarding it loses no changes.
    zip_fclose(file_);
    zip_discard(archive_);
  }
  std::uint64_t size() const override { return size_; }
  std::size_t Read(char* out, std::size_t capacity) override {
    zip_int64_t n = zip_fread(file_, out, capacity);
    if (n < 0) Fail("read bundle", path_, zip_file_strerror(file_));
    return static_cast<std::size_t>(n);
  }

 private:
  std::string path_;
  zip_t* archive_;
  zip_file_t* file_;
  std::uint64_t size_;
};

std::unique_ptr<BundleByteSource> OpenInPackage(const std::string& path, const std::string& package,
                                                std::string entry) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(package, ec)) return nullptr;
  int code = 0;
  zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    Fail("read bundle", path, "cannot open package '" + package + "': " + reason);
  }
  zip_stat_t st;
  zip_stat_init(&st);
  // An entry whose size is unknown is treated like a missing one, because the source must report
  // its size.
  if (zip_stat(archive, entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    // Until PackageSource takes over the archive nothing owns it, so each early exit from here on
    // discards it by hand.
    zip_discard(archive);
    return nullptr;
  }
  if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
    zip_discard(archive);
    Fail("read bundle", path, "the package stores it with an unsupported compression method");
  }
  zip_file_t* file = zip_fopen(archive, entry.c_str(), 0);
  if (!file) {
    // The reason is copied first, since its text belongs to the archive discarded next.
    std::string reason = zip_strerror(archive);
    zip_discard(archive);
    Fail("read bundle", path, reason);
  }
  return std::make_unique<PackageSource>(path, archive, file, st.size);
}

}  // namespace

std::unique_ptr<BundleByteSource> OpenBundleSource(const std::string& path) {
  for (const char* mark : {"!/assets/", "!assets/"}) {
    std::size_t at = path.rfind(mark);
    if (at == std::string::npos) continue;
    // Skips the "!" and, in the first form, the slash after it: "a.apk!/assets/x" has its mark at
    // 5, so the entry starts at 7, and "a.apk!assets/x" starts it at 6. Both give package "a.apk"
    // and entry "assets/x".
    std::size_t entryAt = at + 1 + (mark[1] == '/' ? 1 : 0);
    return OpenInPackage(path, path.substr(0, at), path.substr(entryAt));
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  // Opening at the end makes the first tellg the file size; the stream is then rewound for
  // reading.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) Fail("read bundle", path, std::strerror(errno));
  auto size = static_cast<std::uint64_t>(in.tellg());
  in.seekg(0);
  return std::make_unique<FileSource>(path, std::move(in), size);
}

}  // namespace engine
