// The "lzma compress IN OUT" and "lzma decompress IN OUT" commands of the conch
// command line.
//
// Thread safety: as LZMA::CompressFileLZMA and DecompressFileLZMA.
#pragma once

#include <iosfwd>
#include <string>

namespace util {

// Compresses `in` into `out`. Returns 0 when the file was written; otherwise
// writes one line to `err` (the error, or "<in> 文件已经压缩过了") and returns 1.
int RunLzmaCompress(const std::string& in, const std::string& out, std::ostream& err);

// Decompresses `in` into `out`. Returns 0 when the file was written; otherwise
// writes one line to `err` (the error, or "<in> 不是压缩文件") and returns 1.
int RunLzmaDecompress(const std::string& in, const std::string& out, std::ostream& err);

}  // namespace util
