/*
 * Stores a validator as an extended attribute of the partial file and reads it back together with
 * the file's size, with kMaxValidator bounding both directions.
 */
#include "net/kept_partial.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <vector>

namespace net {
namespace {

constexpr const char* kAttribute = "user.conch.validator";
constexpr std::size_t kMaxValidator = 1024;

}  // namespace

std::optional<KeptPartial> ReadKeptPartial(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return std::nullopt;
  std::vector<char> value(kMaxValidator);
  // A value longer than the buffer makes getxattr fail rather than truncate, so it counts as no
  // validator; the bytes carry no terminator, hence the explicit length.
  const ssize_t n = ::getxattr(path.c_str(), kAttribute, value.data(), value.size());
  if (n <= 0) return std::nullopt;
  return KeptPartial{static_cast<std::int64_t>(st.st_size), std::string(value.data(), static_cast<std::size_t>(n))};
}

bool KeepValidator(int fd, const std::string& validator) {
  if (validator.empty() || validator.size() > kMaxValidator) {
    ::fremovexattr(fd, kAttribute);  // the bytes to come belong to no earlier validator
    return false;
  }
  return ::fsetxattr(fd, kAttribute, validator.data(), validator.size(), 0) == 0;
}

}  // namespace net
