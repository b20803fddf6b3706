// LZMA: single-file compression in the stand-alone .lzma container (5 property
// bytes 5D 00 00 40 00, the uncompressed size as 8 little-endian bytes, then LZMA
// data without an end marker), and zip extraction from bytes in one call or from
// an archive file as a frame-scheduled task that reports progress.
//
// Errors: members throw engine::Error ("failed to <operation> '<thing>': <reason>")
// unless noted; SaveZip answers false and the tasks call back with the error.
//
// Thread safety: the LZMA members and SaveZip are safe from any thread for
// distinct files; the tasks belong to the main thread like every task.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "engine/core/task.h"

namespace util {

class LZMA {
 public:
  LZMA() = delete;

  // Called once when an unzip task ends: (true, "") or (false, the error's text).
  using ResultCallback = std::function<void(bool result, const std::string& error)>;
  // Called with (entry name, files extracted so far, entries in the archive).
  using ProgressCallback = std::function<void(const std::string& entryName, std::int32_t current, std::int32_t total)>;

  // Compresses `inFile` into `outFile` (which may be the same path). If the input
  // already is compressed it logs "<inFile> 文件已经压缩过了" and writes nothing.
  // Throws on a missing input or a failed write; `outFile` is replaced only once
  // the new file is complete.
  static void CompressFileLZMA(const std::string& inFile, const std::string& outFile);

  // Decompresses `inFile` into `outFile` (which may be the same path). If the
  // input is not compressed it logs "<inFile> 不是压缩文件" and writes nothing.
  // Throws on a missing input or truncated or corrupt data, leaving `outFile` as
  // it was.
  static void DecompressFileLZMA(const std::string& inFile, const std::string& outFile);

  // The decompressed bytes decoded as UTF-8 text; bytes that are not compressed
  // are decoded as they are. Invalid UTF-8 becomes U+FFFD.
  static std::string DecompressString(std::span<const std::uint8_t> bytes);

  // Exactly the decoded bytes; bytes that are not compressed come back unchanged.
  // Throws on a truncated header, truncated or corrupt data, or a size field
  // larger than the data holds.
  static std::vector<std::uint8_t> DecompressBytes(std::span<const std::uint8_t> bytes);

  // True exactly when `bytes` holds at least 5 bytes starting 5D 00 00 40 00.
  static bool isCompress(std::span<const std::uint8_t> bytes);

  // The same test on the start of the file at `inFile`; throws if it is missing.
  static bool isCompress(const std::string& inFile);

  // Extracts the archive in `ZipByte` below `saveDir` (created if missing),
  // opening encrypted entries with `password` when it is not empty. Entry names
  // use "/" or "\" as separators; directory entries are created. On any error it
  // logs the error and returns false; files extracted before it stay, the one
  // being written is removed, and nothing is ever written outside `saveDir`.
  static bool SaveZip(const std::string& saveDir, std::span<const std::uint8_t> ZipByte, const std::string& password);

  // A task, unstarted, that extracts the archive file at `zipFilePath` below
  // `saveDir` as SaveZip does: it logs `saveDir`, counts the entries ("zip
  // totalNum:<n>"), then before every 25th named entry (the 1st, 26th, ...) waits
  // for the end of the frame, and after every extracted file calls
  // `progressCallback`. It ends with one `callback(result, error)`; a failure to
  // open or count the archive is reported there too. Throws std::invalid_argument
  // if either callback is empty.
  static engine::Task unzipFile(std::string zipFilePath, std::string saveDir, std::string password,
                                ResultCallback callback, ProgressCallback progressCallback);

  // A task, unstarted, that fetches `zipFilePath` (an address: http(s), file or
  // a file inside the package) with the engine's web request, waits across frames
  // until the fetch is done, and then extracts the bytes as unzipFile does, except
  // that it waits for the end of the frame before every 50th named entry (the 1st,
  // 51st, ...), reports progress only for a file right after such a wait, and
  // skips directory entries. A fetch that fails calls back (false, "failed to
  // fetch '<address>': <reason>"); one that succeeds with no bytes is an empty
  // archive: callback(true, ""). Throws std::invalid_argument if either callback
  // is empty.
  static engine::Task unzip(std::string zipFilePath, std::string saveDir, std::string password, ResultCallback callback,
                            ProgressCallback progressCallback);
};

}  // namespace util
