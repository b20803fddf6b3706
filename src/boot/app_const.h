// Fixed values of the application: storage roots, the content server's base
// addresses and a few fixed names. The three addresses are deployment settings,
// given once at start-up.
//
// Thread safety: configured on the main thread before anything runs; read anywhere.
#pragma once

#include <string>

namespace boot {

class AppConst {
 public:
  static constexpr int GameFrameRate = 30;
  static constexpr const char* ExtName = ".ab";

  static std::string cdnDomainName;     // "http://" and host, no trailing slash
  static std::string cdnIPAddress;      // same form, by address
  static std::string localAreaNetwork;  // "http://" host ":9527"

  // Scripts read and may change it; the shell does not read it.
  static std::string LuaAbName;

  // The data directory (no trailing slash).
  static std::string ExternalStorage();
  // The package directory (no trailing slash).
  static std::string InternalStorage();
  // The base address for version, manifest and resource files, by platform.
  static std::string WebServer();
  // The base address of the folder that holds application packages.
  static std::string WebServerApk();
};

}  // namespace boot
