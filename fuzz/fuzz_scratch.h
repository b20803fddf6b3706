// A scratch folder of the running fuzz target, made empty on first use and
// removed when the process exits.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::filesystem::path& ScratchDir(const std::string& target) {
  static const std::filesystem::path* dir = [&] {
    auto* p = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        (target + "." + std::to_string(::getpid())));
    std::filesystem::remove_all(*p);
    std::filesystem::create_directories(*p);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*dir, ec);
    });
    return p;
  }();
  return *dir;
}

}  // namespace fuzz
