// A benchmark's own temporary folder: made under the system's temporary folder when
// first asked for, and removed with everything in it when the process exits normally.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace bench {

// A folder removed with everything in it when the holder is destroyed.
struct OwnedFolder {
  std::filesystem::path path;
  ~OwnedFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// The process's temporary folder; throws when it cannot be made.
inline const std::filesystem::path& TempDir() {
  static const OwnedFolder dir{[] {
    std::string pattern = (std::filesystem::temp_directory_path() / "conch-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("failed to create a temporary folder");
    return std::filesystem::path(pattern);
  }()};
  return dir.path;
}

}  // namespace bench
