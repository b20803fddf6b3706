/*
 * Wraps POSIX descriptors so that interrupted and partial transfers are finished and errors become
 * exceptions naming the operation and path. ReplacementFile builds on this: its constructor opens
 * a temporary file, the writes fill it, and Commit closes and renames it. Until Commit succeeds,
 * the destructor deletes the temporary file.
 */
#include "util/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "engine/core/status.h"

namespace util {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { Close(); }

bool FileDescriptor::Close() {
  if (fd_ < 0) return true;
  // The member is cleared before close runs, so a failed close is not repeated. A second attempt
  // could hit an unrelated file that has since been given the same number.
  int fd = release();
  return ::close(fd) == 0;
}

FileDescriptor OpenForReading(const std::string& path, std::string_view operation) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) engine::Fail(operation, path, engine::ErrnoText(errno));
  FileDescriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) engine::Fail(operation, path, engine::ErrnoText(errno));
  // Opening a directory read-only succeeds on POSIX, so it is refused here instead of at the first
  // read.
  if (S_ISDIR(st.st_mode)) engine::Fail(operation, path, engine::ErrnoText(EISDIR));
  return file;
}

std::size_t ReadUpTo(int fd, void* data, std::size_t size, std::string_view operation, const std::string& path) {
  auto* out = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // A read may deliver less than asked, as pipes do, so the loop goes on until the buffer is
    // full or read returns 0.
    ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      engine::Fail(operation, path, engine::ErrnoText(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void WriteAll(int fd, const void* data, std::size_t size, std::string_view operation, const std::string& path) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, in, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      engine::Fail(operation, path, engine::ErrnoText(errno));
    }
    in += n;
    size -= static_cast<std::size_t>(n);
  }
}

namespace {

std::string RandomSuffix() {
  // One generator per thread, so no lock is needed.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[24];
  // The value 255 gives ".00000000000000ff~": 18 characters and the terminator, within the 24
  // available.
  std::snprintf(text, sizeof text, ".%016llx~", static_cast<unsigned long long>(generator()));
  return text;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target, std::string_view operation)
    : target_(std::move(target)), operation_(operation) {
  struct stat existing {};
  bool haveMode = ::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Staying in the target's directory keeps both names on one file system, which rename
    // requires.
    temp_ = target_ + RandomSuffix();
    // O_EXCL makes open fail with EEXIST when the name is taken, so another file is never
    // overwritten; the loop then draws a new suffix.
    int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = FileDescriptor(fd);
      // The mode passed to open is narrowed by the umask, while fchmod sets the bits exactly. The
      // mask drops the file type bits.
      if (haveMode) ::fchmod(fd, existing.st_mode & 07777);
      return;
    }
    if (errno != EEXIST) engine::Fail(operation_, target_, engine::ErrnoText(errno));
  }
  engine::Fail(operation_, target_, "no free temporary file name beside it");
}

ReplacementFile::~ReplacementFile() {
  if (committed_) return;
  fd_.Close();
  ::unlink(temp_.c_str());
}

void ReplacementFile::Write(const void* data, std::size_t size) {
  WriteAll(fd_.get(), data, size, operation_, target_);
}

void ReplacementFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd_.get(), in, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      engine::Fail(operation_, target_, engine::ErrnoText(errno));
    }
    in += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

void ReplacementFile::Commit() {
  // Closing first lets a late write error stop the rename. On either failure `committed_` stays
  // false, and the destructor removes the temporary file.
  if (!fd_.Close()) engine::Fail(operation_, target_, engine::ErrnoText(errno));
  if (::rename(temp_.c_str(), target_.c_str()) != 0) engine::Fail(operation_, target_, engine::ErrnoText(errno));
  committed_ = true;
}

}  // namespace util
