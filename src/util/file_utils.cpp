/*
 * Offers whole-file and directory operations built on std::filesystem and POSIX calls. Methods
 * that write or copy first create the missing parent directories of their target. Filesystem
 * errors are mostly collected in an error_code and raised through engine::Fail with the operation
 * and the path. The exceptions are read, which returns no value, writeAppend, which logs, and the
 * existence tests, which answer false. Digests are left to the digest helpers and text decoding to
 * the encoding helpers.
 */
#include "util/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "util/digest.h"
#include "util/file_io.h"
#include "util/text_encoding.h"
#include "util/wildcard.h"

namespace fs = std::filesystem;

namespace util {
namespace {

void CreateParentOf(const std::string& filePath, std::string_view operation) {
  fs::path parent = fs::path(filePath).parent_path();
  // A bare name such as "a.txt" has no parent part, so there is nothing to create.
  if (parent.empty()) return;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) engine::Fail(operation, filePath, ec.message());
}

void WriteWhole(const std::string& filePath, const void* data, std::size_t size) {
  static constexpr std::string_view kOperation = "create";
  CreateParentOf(filePath, kOperation);
  // O_TRUNC empties an existing file, so shorter content leaves no tail of the old one. The mode
  // 0666 is narrowed by the process umask, and O_CLOEXEC keeps the descriptor out of programs the
  // process starts.
  int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) engine::Fail(kOperation, filePath, engine::ErrnoText(errno));
  FileDescriptor file(fd);
  WriteAll(file.get(), data, size, kOperation, filePath);
  // Closed by hand because some file systems report a failed write only at close, and the
  // destructor has no way to pass that on.
  if (!file.Close()) engine::Fail(kOperation, filePath, engine::ErrnoText(errno));
}

// Directory iteration has no defined order, so sorting makes listings repeatable. The comparison
// goes by byte value: "B.txt" comes before "a.txt", and "a10" before "a2".
std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Removes everything below the real directory `dir`, files first, then `dir`.
void RemoveTree(const fs::path& dir) {
  static constexpr std::string_view kOperation = "delete directory";
  std::error_code ec;
  // Entries of a directory without write permission cannot be removed; lift that
  // mark as the read-only mark is lifted from files.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  // Subdirectories are only noted during the loop and removed after it, so the recursion starts
  // once this directory's own iteration has finished.
  std::vector<fs::path> subdirectories;
  fs::directory_iterator it(dir, ec), end;
  if (ec) engine::Fail(kOperation, dir.string(), ec.message());
  for (; it != end; it.increment(ec)) {
    // Looks at the entry itself without following links. A link to a directory therefore counts as
    // a file here: the link is removed and what it points to stays.
    fs::file_status status = it->symlink_status(ec);
    if (ec) engine::Fail(kOperation, it->path().string(), ec.message());
    if (fs::is_directory(status)) {
      subdirectories.push_back(it->path());
    } else {
      fs::remove(it->path(), ec);
      if (ec) engine::Fail(kOperation, it->path().string(), ec.message());
    }
  }
  // A failed increment also turns the iterator into the end iterator, so this check is what tells
  // an error from a finished listing.
  if (ec) engine::Fail(kOperation, dir.string(), ec.message());
  for (const fs::path& sub : subdirectories) RemoveTree(sub);
  // Works only because the directory is empty by now; remove refuses one that still has entries.
  fs::remove(dir, ec);
  if (ec) engine::Fail(kOperation, dir.string(), ec.message());
}

}  // namespace

std::vector<std::string> FileUtils::getFiles(const std::string& path) {
  static constexpr std::string_view kOperation = "list files in";
  std::vector<std::string> files;
  std::error_code ec;
  fs::directory_iterator it(path, ec), end;
  if (ec) engine::Fail(kOperation, path, ec.message());
  for (; it != end; it.increment(ec)) {
    // A separate error code keeps a problem with one entry from being taken for a failure of the
    // listing. An entry whose status cannot be read, or a link that points nowhere, is listed as a
    // file; a link to a directory is left out.
    std::error_code statusError;
    if (!it->is_directory(statusError)) files.push_back(it->path().string());
  }
  if (ec) engine::Fail(kOperation, path, ec.message());
  return Sorted(std::move(files));
}

std::vector<std::string> FileUtils::getFiles(const std::string& path, const std::string& searchPattern) {
  static constexpr std::string_view kOperation = "list files in";
  std::vector<std::string> files;
  std::error_code ec;
  // Walks all levels below the path but does not descend into linked directories, which is the
  // iterator's default.
  fs::recursive_directory_iterator it(path, ec), end;
  if (ec) engine::Fail(kOperation, path, ec.message());
  for (; it != end; it.increment(ec)) {
    std::error_code statusError;
    if (it->is_directory(statusError)) continue;
    // The pattern sees the last path component alone: for "data/sub/a.txt" it is matched against
    // "a.txt".
    if (WildcardMatch(searchPattern, it->path().filename().string())) files.push_back(it->path().string());
  }
  if (ec) engine::Fail(kOperation, path, ec.message());
  return Sorted(std::move(files));
}

void FileUtils::copy(const std::string& srcPath, const std::string& destPath) {
  static constexpr std::string_view kOperation = "copy";
  std::error_code ec;
  // Checked before the parent directories are created, so a bad source leaves no new directories
  // behind.
  if (!fs::is_regular_file(srcPath, ec)) engine::Fail(kOperation, srcPath, ec ? ec.message() : "it is not a file");
  CreateParentOf(destPath, kOperation);
  fs::copy_file(srcPath, destPath, fs::copy_options::overwrite_existing, ec);
  // The quotes inside the text close and reopen those that the error message puts around its
  // subject, giving "'a' to 'b'".
  if (ec) engine::Fail(kOperation, srcPath + "' to '" + destPath, ec.message());
}

// True for directories only: an ordinary file gives false here and has to be tested with
// fileExists.
bool FileUtils::exists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool FileUtils::fileExists(const std::string& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // Accepts whatever exists and is not a directory, including devices. Links are followed, so one
  // that points nowhere gives false.
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

void FileUtils::createDir(const std::string& dirPath) {
  std::error_code ec;
  // Creates missing parents as well; a directory that already exists is not an error.
  fs::create_directories(dirPath, ec);
  if (ec) engine::Fail("create directory", dirPath, ec.message());
}

std::optional<std::string> FileUtils::read(const std::string& filename) {
  try {
    FileDescriptor file = OpenForReading(filename, "read");
    std::string bytes;
    char block[65536];
    for (;;) {
      std::size_t n = ReadUpTo(file.get(), block, sizeof block, "read", filename);
      bytes.append(block, n);
      // A short block marks the end of the file. A file of exactly 65536 bytes takes a second
      // read, which returns 0.
      if (n < sizeof block) break;
    }
    return DecodeText(bytes);
  } catch (const std::exception&) {
    // Failures to open, read or decode all end here, so the caller learns that there is no text
    // but not why.
    return std::nullopt;
  }
}

void FileUtils::create(const std::string& filePath, std::string_view content) {
  WriteWhole(filePath, content.data(), content.size());
}

void FileUtils::create(const std::string& filePath, std::span<const std::uint8_t> content) {
  WriteWhole(filePath, content.data(), content.size());
}

void FileUtils::delete_(const std::string& filePath) {
  static constexpr std::string_view kOperation = "delete";
  std::error_code ec;
  // Examines the path itself, so deleting a link removes the link and not its target. A path that
  // does not exist counts as already deleted.
  fs::file_status status = fs::symlink_status(filePath, ec);
  if (ec || !fs::exists(status)) return;
  if (fs::is_directory(status)) engine::Fail(kOperation, filePath, "it is a directory");
  fs::remove(filePath, ec);
  if (ec) engine::Fail(kOperation, filePath, ec.message());
}

void FileUtils::writeAppend(const std::string& filePath, std::string_view content) {
  try {
    CreateParentOf(filePath, "append to");
    // With O_APPEND the system moves to the current end before each write, so text that another
    // writer has added meanwhile is not overwritten.
    int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) engine::Fail("open", filePath, engine::ErrnoText(errno));
    FileDescriptor file(fd);
    WriteAll(file.get(), content.data(), content.size(), "append to", filePath);
    if (!file.Close()) engine::Fail("append to", filePath, engine::ErrnoText(errno));
  } catch (const std::exception& e) {
    // The failure stops here: callers get no exception and no result, just this log line.
    engine::LogInfo(std::string("文件打开失败") + e.what());
  }
}

std::int32_t FileUtils::getSize(const std::string& filePath) {
  static constexpr std::string_view kOperation = "get the size of";
  struct stat st {};
  if (::stat(filePath.c_str(), &st) != 0) engine::Fail(kOperation, filePath, engine::ErrnoText(errno));
  if (S_ISDIR(st.st_mode)) engine::Fail(kOperation, filePath, "it is a directory");
  // The largest size returned is 2147483647; a file one byte longer raises an error instead of
  // wrapping to a negative number.
  if (st.st_size > std::numeric_limits<std::int32_t>::max())
    engine::Fail(kOperation, filePath, std::to_string(st.st_size) + " bytes do not fit in a 32-bit size");
  return static_cast<std::int32_t>(st.st_size);
}

std::string FileUtils::getLastWriteTime(const std::string& filePath) {
  std::error_code ec;
  fs::file_time_type written = fs::last_write_time(filePath, ec);
  if (ec) engine::Fail("get the last write time of", filePath, ec.message());
  // The file clock may count from an epoch of its own, so the time is converted to the system
  // clock, which counts from 1970, before the seconds are taken.
  auto sinceEpoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  // Keeps the fraction for the rounding below: 10.6 seconds become "11", 10.5 become "10" and 11.5
  // become "12".
  double seconds = std::chrono::duration<double>(sinceEpoch).count();
  // nearbyint rounds in the default mode: to nearest, halves to even.
  return std::to_string(static_cast<long long>(std::nearbyint(seconds)));
}

std::string FileUtils::bytesToString(std::span<const std::uint8_t> bytes) {
  return DecodeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string FileUtils::md5file(const std::string& filePath) { return HexDigestOfFile(DigestKind::Md5, filePath); }

// The text passes through AsciiBytes before hashing, whereas md5file hashes a file's bytes as they
// are.
std::string FileUtils::Md5Sum(std::string_view input) { return HexDigest(DigestKind::Md5, AsciiBytes(input)); }

void FileUtils::DeleteDirectory(const std::string& target) {
  static constexpr std::string_view kOperation = "delete directory";
  std::error_code ec;
  fs::file_status status = fs::symlink_status(target, ec);
  // Unlike delete_, a missing target is an error here.
  if (ec || !fs::exists(status)) engine::Fail(kOperation, target, ec ? ec.message() : "No such file or directory");
  // A link to a directory is removed by itself and the directory keeps its contents. This has to
  // be settled before RemoveTree, whose iterator would follow the link and delete what lies behind
  // it.
  if (fs::is_symlink(status)) {
    if (!fs::is_directory(target, ec)) engine::Fail(kOperation, target, "it is not a directory");
    fs::remove(target, ec);
    if (ec) engine::Fail(kOperation, target, ec.message());
    return;
  }
  if (!fs::is_directory(status)) engine::Fail(kOperation, target, "it is not a directory");
  RemoveTree(target);
}

}  // namespace util
