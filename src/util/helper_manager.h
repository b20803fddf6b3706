// HelperManager: cached lower-case hex MD5 and SHA-1 digests of text, and byte
// counts as mebibytes. Bundle file names are the MD5 digest of their bundle name,
// so md5hexdigest runs for every bundle lookup and is served from a cache.
//
// Thread safety: main thread only. The caches have no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace util {

class HelperManager {
 public:
  HelperManager() = delete;

  // The MD5 digest of the ASCII form of `str` (see util::AsciiBytes) as 32
  // lower-case hex digits. The text is owned by md5Dict and lives for the process.
  static const std::string& md5hexdigest(const std::string& str);

  // The SHA-1 digest of the ASCII form of `str` as 40 lower-case hex digits. The
  // text is owned by sha1Dict and lives for the process.
  static const std::string& sha1hexdigest(const std::string& str);

  // `bytes` in mebibytes with exactly two decimals ("1.00" for 1048576), computed
  // in 32-bit float arithmetic as the size was always shown; halves round away
  // from zero.
  static std::string Byte2MB(std::int64_t bytes);

  // Caches keyed by the input text; they grow by one entry per distinct input and
  // are never cleared.
  static std::unordered_map<std::string, std::string> md5Dict;
  static std::unordered_map<std::string, std::string> sha1Dict;

 private:
  // Scratch text of md5hexdigest, reused across calls.
  static std::string stringBuilder;
};

}  // namespace util
