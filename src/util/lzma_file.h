// Whole-file LZMA coding behind LZMA::CompressFileLZMA and DecompressFileLZMA,
// also used by the command line. Output goes to a temporary file beside the
// output path and replaces it only once coding succeeded, so a failure leaves the
// output path (and the input, when both are one file) as they were.
//
// Thread safety: safe from any thread for distinct output paths.
#pragma once

#include <string>

#include "engine/core/status.h"

namespace util {

// Compresses `inFile` into `outFile` (which may be the same path), streaming in
// blocks. Returns false, after logging "<inFile> 文件已经压缩过了", when the input
// already is compressed; nothing is written then. Throws engine::Error on failure.
bool CompressFile(const std::string& inFile, const std::string& outFile);

// Decompresses `inFile` into `outFile` (which may be the same path). Returns
// false, after logging "<inFile> 不是压缩文件", when the input is not compressed;
// nothing is written then. Throws engine::Error for a missing input, a truncated or
// corrupt stream, or a failed write.
bool DecompressFile(const std::string& inFile, const std::string& outFile);

}  // namespace util
