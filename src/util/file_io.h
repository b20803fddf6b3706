// Plain POSIX file access shared by the helpers of this folder: an owning file
// descriptor, whole reads and writes, and a replacement file that is written
// beside its target and renamed over it only once it is complete.
//
// Thread safety: distinct objects may be used from distinct threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace util {

// Owns one open file descriptor; closes it on destruction.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor; returns false (with errno set) if close reported an error.
  bool Close();

 private:
  int fd_ = -1;
};

// Opens `path` for reading; throws engine::Error "failed to <operation> '<path>': ..."
// if it cannot be opened or is a directory.
FileDescriptor OpenForReading(const std::string& path, std::string_view operation);

// Reads up to `size` bytes, stopping early only at end of file. Returns the count
// read; throws engine::Error naming `operation` and `path` on a read error.
std::size_t ReadUpTo(int fd, void* data, std::size_t size, std::string_view operation, const std::string& path);

// Writes all `size` bytes; throws engine::Error naming `operation` and `path` on error.
void WriteAll(int fd, const void* data, std::size_t size, std::string_view operation, const std::string& path);

// A new file created beside `target` under a unique temporary name. Commit renames
// it over `target`; if it is destroyed uncommitted, the temporary file is removed
// and `target` is left as it was.
class ReplacementFile {
 public:
  // Creates the temporary file; when `target` exists, the new file takes its
  // permission bits. Throws engine::Error naming `operation` and `target` on failure.
  ReplacementFile(std::string target, std::string_view operation);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  int fd() const { return fd_.get(); }
  void Write(const void* data, std::size_t size);
  // Writes at `offset` without moving the file position.
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Closes the file and renames it over the target; throws engine::Error on failure,
  // in which case the temporary file is removed.
  void Commit();

 private:
  std::string target_;
  std::string temp_;
  std::string operation_;
  FileDescriptor fd_;
  bool committed_ = false;
};

}  // namespace util
