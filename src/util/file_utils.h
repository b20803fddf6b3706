// FileUtils: plain file-system access for scripts: list, test, create, read,
// write, append, copy and delete files and directories, sizes and modification
// times, and MD5 digests. Texts are UTF-8; byte arrays are spans of bytes.
//
// Errors: members that fail throw engine::Error ("failed to <operation> '<path>':
// <reason>"), except `read`, which answers nullopt, and `writeAppend`, which logs
// a failure to open or write and returns.
//
// The scripts' AddSearchPath and RemoveSeachPath edit the calling script state's
// search list; they live in the bindings (util/file_utils_bindings.h).
//
// Thread safety: FileUtils has no state; every member is safe from any thread as
// far as the file system itself allows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/status.h"

namespace util {

class FileUtils {
 public:
  FileUtils() = delete;

  // Paths of the files directly in `path` (not in its subdirectories), each the
  // given path joined with the file name, sorted. Throws if `path` is no directory.
  static std::vector<std::string> getFiles(const std::string& path);

  // Paths of the files in `path` and all its subdirectories whose names match
  // `searchPattern` ('*' any run of characters, '?' one character), sorted.
  // Symbolic links to directories are listed as entries, never descended.
  static std::vector<std::string> getFiles(const std::string& path, const std::string& searchPattern);

  // Creates the parent directory of `destPath` if it is missing, then copies
  // `srcPath` over `destPath`. Throws on a missing source or a failed copy.
  static void copy(const std::string& srcPath, const std::string& destPath);

  // Whether a directory exists at `path` (false for a file).
  static bool exists(const std::string& path);

  // Whether a file (anything but a directory) exists at `path`.
  static bool fileExists(const std::string& path);

  // Creates the directory and its missing parents; nothing if it exists.
  static void createDir(const std::string& dirPath);

  // The whole file as UTF-8 text, decoded as UTF-8 unless a byte-order mark names
  // UTF-16 or UTF-32 (the mark is dropped). nullopt if the file is missing or any
  // error occurs.
  static std::optional<std::string> read(const std::string& filename);

  // Creates the parent directory if it is missing, then creates or truncates the
  // file and writes `content` (UTF-8, no byte-order mark).
  static void create(const std::string& filePath, std::string_view content);

  // The same with bytes; an empty span gives an empty file.
  static void create(const std::string& filePath, std::span<const std::uint8_t> content);

  // Deletes the file if it exists; a symbolic link is removed itself. Nothing
  // happens for a missing path; a directory is an error. (Scripts call it "delete".)
  static void delete_(const std::string& filePath);

  // Creates the parent directory and an empty file if they are missing, then
  // appends `content`. A failure to make the directory, or to open or write the
  // file, is logged as "文件打开失败<error>" and the call returns normally.
  static void writeAppend(const std::string& filePath, std::string_view content);

  // The file's length in bytes. Throws for a missing file, a directory, or a
  // length of 2 GiB or more (which 32 bits cannot hold).
  static std::int32_t getSize(const std::string& filePath);

  // The last write time as whole seconds since 1970-01-01 00:00:00 UTC in decimal,
  // rounded to the nearest second with halves to even. Throws for a missing path.
  static std::string getLastWriteTime(const std::string& filePath);

  // The bytes decoded as UTF-8 (invalid sequences become U+FFFD).
  static std::string bytesToString(std::span<const std::uint8_t> bytes);

  // The MD5 digest of the file's contents as 32 lower-case hex digits, read in
  // large blocks. Throws for a missing or unreadable file.
  static std::string md5file(const std::string& filePath);

  // The MD5 digest of the ASCII form of `input` as 32 lower-case hex digits.
  static std::string Md5Sum(std::string_view input);

  // Deletes the directory and everything below it. Symbolic links below it are
  // removed themselves and never followed; if `target` is a link to a directory,
  // only the link is removed. Throws if `target` is missing or no directory.
  static void DeleteDirectory(const std::string& target);
};

}  // namespace util
