// Where a bundle's bytes come from: a plain file, or an entry of an application
// package addressed as "PACKAGE!assets/ENTRY" or "PACKAGE!/assets/ENTRY".
//
// Thread safety: distinct sources may be used from distinct threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class BundleByteSource {
 public:
  virtual ~BundleByteSource() = default;
  // The number of bytes the source holds.
  virtual std::uint64_t size() const = 0;
  // Reads up to `capacity` bytes; returns the count, 0 at the end. Throws
  // std::runtime_error "failed to read bundle '<path>': <reason>" on a read error.
  virtual std::size_t Read(char* out, std::size_t capacity) = 0;
};

// Opens the bytes at `path`. Returns nullptr when there is no such file (or no
// such package or entry). Throws std::runtime_error "failed to read bundle
// '<path>': <reason>" for a file that exists but cannot be opened, such as a
// package that is no zip archive.
std::unique_ptr<BundleByteSource> OpenBundleSource(const std::string& path);

}  // namespace engine
