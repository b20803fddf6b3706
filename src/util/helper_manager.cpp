/*
 * Caches MD5 and SHA-1 hex digests by input string and formats byte counts as megabytes. A lookup
 * that misses hashes the ASCII form and stores it. The maps and the scratch string are shared
 * without a lock, so digest calls must not overlap.
 */
#include "util/helper_manager.h"

#include <fmt/format.h>

#include <cmath>

#include "util/digest.h"
#include "util/text_encoding.h"

namespace util {
namespace {

std::string MakeScratch() {
  std::string s;
  s.reserve(256);
  return s;
}

}  // namespace

std::unordered_map<std::string, std::string> HelperManager::md5Dict;
std::unordered_map<std::string, std::string> HelperManager::sha1Dict;
std::string HelperManager::stringBuilder = MakeScratch();

const std::string& HelperManager::md5hexdigest(const std::string& str) {
  auto found = md5Dict.find(str);
  if (found != md5Dict.end()) return found->second;
  // AppendHexDigest does not clear its output, so old text must go first.
  stringBuilder.clear();
  AppendHexDigest(DigestKind::Md5, AsciiBytes(str), stringBuilder);
  // The returned reference survives later insertions, since unordered_map does not move its
  // elements.
  return md5Dict.emplace(str, stringBuilder).first->second;
}

const std::string& HelperManager::sha1hexdigest(const std::string& str) {
  auto found = sha1Dict.find(str);
  if (found != sha1Dict.end()) return found->second;
  return sha1Dict.emplace(str, HexDigest(DigestKind::Sha1, AsciiBytes(str))).first->second;
}

// Each factor is 1/1024. 1179648 bytes give 1.125, then 112.5, rounded to 113: "1.13".
std::string HelperManager::Byte2MB(std::int64_t bytes) {
  float size = static_cast<float>(bytes);
  size *= 0.0009765625f;
  size *= 0.0009765625f;
  // The float's exact value, rounded half away from zero to two decimals.
  double hundredths = std::round(static_cast<double>(size) * 100.0);
  return fmt::format("{:.2f}", hundredths / 100.0);
}

}  // namespace util
