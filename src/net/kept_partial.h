// A file download's partial temporary file kept across runs: the validator of the
// response it came from rides on the file itself (an extended attribute), so the
// file and its validator come and go together and the file's name stays as long
// as it is. A file without one (or on a file system without extended attributes)
// is never resumed.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace net {

struct KeptPartial {
  std::int64_t size = 0;  // bytes the file holds
  std::string validator;  // the ETag or Last-Modified they belong to
};

// The partial file at `path` with its validator; nullopt when there is no file,
// it is empty, or it carries no validator.
std::optional<KeptPartial> ReadKeptPartial(const std::string& path);

// Attaches `validator` to the open file `fd` (an empty one removes what was there);
// false when nothing is attached.
bool KeepValidator(int fd, const std::string& validator);

}  // namespace net
