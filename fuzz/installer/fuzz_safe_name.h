// The property every fuzz target of the installer checks: a name the parsers accept
// names a file directly inside the data directory.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

inline void RequireNameStaysInside(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path root("/data/dir");
  fs::path joined = (root / name).lexically_normal();
  if (name.empty() || joined.parent_path() != root || joined.filename() != fs::path(name)) std::abort();
  if (name.find('\0') != std::string::npos || name.find('/') != std::string::npos) std::abort();
}
