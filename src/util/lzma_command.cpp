/*
 * Turns the outcome of a coding function into an exit code: true gives 0, while a refusal or an
 * exception gives one line on `err` and 1. Both commands share Run and differ in the function and
 * refusal text they pass.
 */
#include "util/lzma_command.h"

#include <exception>
#include <ostream>

#include "util/lzma_file.h"

namespace util {
namespace {

int Run(bool (*code)(const std::string&, const std::string&), const std::string& in, const std::string& out,
        const std::string& refusal, std::ostream& err) {
  try {
    if (code(in, out)) return 0;
    err << in << refusal << '\n';
  } catch (const std::exception& e) {
    err << e.what() << '\n';
  }
  return 1;
}

}  // namespace

int RunLzmaCompress(const std::string& in, const std::string& out, std::ostream& err) {
  return Run(CompressFile, in, out, " 文件已经压缩过了", err);
}

int RunLzmaDecompress(const std::string& in, const std::string& out, std::ostream& err) {
  return Run(DecompressFile, in, out, " 不是压缩文件", err);
}

}  // namespace util
