// Util: handing a downloaded application package to the system's package installer
// through the Android runtime bridge (a file provider content address from API
// level 24, a file address with the explicit installer activity below), and two
// small text-file helpers for scripts.
//
// Thread safety: main thread only (str2file and file2str: any thread).
#pragma once

#include <optional>
#include <string>

#include "engine/core/status.h"

namespace installer {

class Util {
 public:
  Util() = delete;
  // Logs "installAPK androidAPILevel=" and the level, then takes the API-24 path
  // above level 23. True when the installer activity was started; false (after
  // logging "installAPK e=" and the reason) when the level cannot be read.
  static bool installAPK(const std::string& path, bool bReTry);
  // False after logging "InstallAPK_API24 e=" and the reason on any failure.
  static bool InstallAPK_API24(const std::string& apkPath);
  // False after logging "InstallAPK_UnderAPI24 e=" and the reason on any failure.
  static bool InstallAPK_UnderAPI24(const std::string& apkPath);
  // Creates (or replaces) the file with the UTF-8 text. Throws engine::Error.
  static void str2file(const std::string& str, const std::string& filename);
  // The file's text, or none when it cannot be opened or read.
  static std::optional<std::string> file2str(const std::string& filename);
};

}  // namespace installer
