// A scratch folder for the fuzz target of this process: made empty on first use,
// removed at exit. One target runs per process, so one folder serves it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::filesystem::path& FuzzScratchDir(const std::string& target) {
  namespace fs = std::filesystem;
  static const fs::path* dir = [&target] {
    auto* p = new fs::path(fs::temp_directory_path() / (target + "." + std::to_string(::getpid())));
    fs::remove_all(*p);
    fs::create_directories(*p);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*dir, ec);
    });
    return p;
  }();
  return *dir;
}
