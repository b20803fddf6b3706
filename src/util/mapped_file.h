// A whole file mapped read-only into memory, so a large file can be read at random
// without being held on the heap.
//
// Thread safety: a mapping may be read from any thread; distinct objects are
// independent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

class MappedFile {
 public:
  // Maps the regular file at `path` (an empty file maps to empty bytes). Throws
  // engine::Error "failed to map '<path>': <reason>" when it cannot be opened, is no
  // regular file or cannot be mapped.
  explicit MappedFile(const std::string& path);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // The file's bytes as they were when it was mapped.
  std::string_view bytes() const { return {data_, size_}; }
  // Lets the pages read so far go from the process's memory; later reads fault them
  // in again from the file (or the page cache). The bytes do not change.
  void Release() const;

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace util
