#include "net/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "engine/core/status.h"
#include "util/file_io.h"

namespace net {
namespace {

namespace fs = std::filesystem;

// Cleared once unnamed files fail in a way that says this system has none.
std::atomic<bool> g_unnamedFiles{true};
// Cleared once linking a descriptor itself is refused (older kernels allow it only
// to privileged callers); the link then goes through /proc.
std::atomic<bool> g_linkDescriptor{true};

// Whether the failure `error` of an unnamed file's creation, or of its link, says
// this system has none (rather than that this one file cannot be stored).
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }
bool NoLinks(int error) { return error == ENOENT || error == EPERM || error == EXDEV || NoUnnamedFiles(error); }

// Links the unnamed file `fd` as `to`: 0, or the errno of the failure.
int Link(int fd, const std::string& to) {
  if (g_linkDescriptor.load()) {
    if (::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return errno;
    g_linkDescriptor.store(false);
  }
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

void Move(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    ::unlink(from.c_str());
    engine::Fail("move", from + "' to '" + to, engine::ErrnoText(error));
  }
}

// The bytes through a named temporary file.
void StoreNamed(const std::string& path, const std::string& tempPath, std::string_view bytes) {
  const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) engine::Fail("open", tempPath, engine::ErrnoText(errno));
  util::FileDescriptor file(fd);
  try {
    util::WriteAll(fd, bytes.data(), bytes.size(), "write", tempPath);
    if (!file.Close()) engine::Fail("write", tempPath, engine::ErrnoText(errno));
  } catch (...) {
    ::unlink(tempPath.c_str());
    throw;
  }
  Move(tempPath, path);
}

// The bytes through an unnamed file; false, having changed nothing, when this
// system has no unnamed files.
bool StoreUnnamed(const std::string& path, const std::string& tempPath, std::string_view bytes) {
  const fs::path parent = fs::path(path).parent_path();
  const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (NoUnnamedFiles(errno)) {
      g_unnamedFiles.store(false);
      return false;
    }
    engine::Fail("open", tempPath, engine::ErrnoText(errno));
  }
  util::FileDescriptor file(fd);
  util::WriteAll(fd, bytes.data(), bytes.size(), "write", tempPath);
  const int linked = Link(fd, path);
  if (linked == 0) return true;
  if (NoLinks(linked)) {  // no /proc, or no links to unnamed files here
    g_unnamedFiles.store(false);
    return false;
  }
  if (linked != EEXIST) engine::Fail("move", tempPath + "' to '" + path, engine::ErrnoText(linked));
  if (const int error = Link(fd, tempPath); error == EEXIST) {
    return false;  // through the name, which replaces what stands there
  } else if (error != 0) {
    engine::Fail("open", tempPath, engine::ErrnoText(error));
  }
  Move(tempPath, path);
  return true;
}

}  // namespace

void StoreWholeFile(const std::string& path, const std::string& tempPath, std::string_view bytes) {
  if (g_unnamedFiles.load() && StoreUnnamed(path, tempPath, bytes)) return;
  StoreNamed(path, tempPath, bytes);
}

}  // namespace net
