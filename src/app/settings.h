// Deployment settings and the platform kind: compiled-in defaults, overridden by
// "conch.json" in the package directory, then by the command line.
//
// Keys (type, default):
//   platform            text  "editor"   android | ios | desktop | editor
//   identifier          text  "com.brinko.zt.vivo"  the application (bundle) identifier
//   cdnDomainName       text  "http://localhost:9527"
//   cdnIPAddress        text  "http://127.0.0.1:9527"
//   localAreaNetwork    text  "http://127.0.0.1:9527"
//   isUpgradeAB, isLoadAB, isDownloadDLC, isTestSDK   bool  false (scene switches)
//   reachability        text  "lan"      lan | carrier | none
//   reachableAfter      number -1        seconds after which the network is "lan" (<0: never); finite
//   probeHost           text  "localhost" the socket client's address-family probe
//   apiLevel            integer 30       Android API level of the emulated device (1 to 2^31-1)
//   logCollector        text  ""         where development runs upload error records
//                                        ("http://host:port/skerlLog/"); empty: none
//   contentPublicKey    text  ""         Ed25519 key (Base64 of 32 bytes, or PEM) that the content
//                                        server's version.txt and files.txt must be signed with
//                                        ("<name>.sig", made by conch publish --sign-key); "": unsigned
//   deltaUpdates        bool  true       fetch changed files as delta patches when the content server
//                                        lists them in patches.txt (false: whole files only)
//   dataQuota           integer -1       bytes the emulated device's data directory may hold in all
//                                        (-1: the file system's free space decides)
//   memoryBodyLimit     integer 256 MiB  bytes a web request may keep in memory for one body (from 1)
//   sdk.<name>          text             settings of the SDK stand-ins (see the README)
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace app {

class Settings {
 public:
  // The defaults.
  Settings();
  // Reads "conch.json" in the folder when present; throws UsageError (run_options.h)
  // for unreadable JSON, unknown keys or values of the wrong type.
  void LoadFile(const std::string& path);
  // Applies "name=value" assignments; throws UsageError for a bad one.
  void Apply(const std::vector<std::string>& assignments);
  // Sets one value from text; throws UsageError for an unknown name or a bad value
  // (an integer setting takes only decimal digits, optionally after "-", in its range).
  void Set(const std::string& name, const std::string& value);

  std::string Text(const std::string& name) const;
  bool Flag(const std::string& name) const;
  double Number(const std::string& name) const;
  std::int64_t Integer(const std::string& name) const;

  // Applies the settings to the device facts, AppConst, the socket client and the
  // HTTP settings. Throws UsageError when `caFile` names no file.
  void ApplyToRun() const;

 private:
  enum class Kind { Text, Flag, Number, Integer };
  struct Entry {
    Kind kind;
    std::string value;
    std::int64_t min = 0, max = 0;  // the range of an Integer
  };
  std::map<std::string, Entry> entries_;
};

}  // namespace app
