// Shared pieces of the installer's end-to-end tests: a game package whose world only
// says that it started, content published with `conch publish`, runs of `conch run`
// against a content server on loopback, and reading what landed in the data directory.
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_conch.h"

namespace e2e::installer {

using Files = std::map<std::string, std::string>;  // name -> bytes

// An Ed25519 private key (PEM) for signing test content.
inline constexpr const char* kTestSignKey =
    "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIEJq7MDdz04VRMQawPpnumqM2VpbtSK3/uV3vPwOdvuj\n-----END PRIVATE "
    "KEY-----\n";

std::string Md5(const std::string& bytes);
// Deterministic bytes for a file.
std::string Bytes(const std::string& seed, std::size_t size);

// A package folder with Lua/Main.lua (prints "world started" and quits), version.txt
// and, for `resources`, the files and their files.txt.
void WritePackage(const std::string& dir, const std::string& version, const Files& resources = {});

// Writes `files` to a source folder and runs conch publish into `contentDir`;
// returns what it printed. `extra` is added to the command line.
std::string Publish(const std::string& sourceDir, const Files& files, const std::string& contentDir,
                    const std::string& packageVersion, const std::string& assetVersion,
                    const std::vector<std::string>& dlc = {}, const std::vector<std::string>& extra = {});

// conch run PACKAGE as a desktop player against `server` (the localAreaNetwork
// address) at the real frame rate, at most `frames` frames (30 a second), quiet.
Result RunDesktop(const std::string& package, const std::string& data, const std::string& server,
                  const std::vector<std::string>& extra = {}, int frames = 1800);

// The files directly in the data directory (sub-folders and partial downloads left out).
Files DataFiles(const std::string& dir);

// The paths of the GET requests in an nginx access log (their queries left out).
std::vector<std::string> LoggedGets(const std::string& accessLog);
// The targets of the GET requests in an nginx access log, queries included.
std::vector<std::string> LoggedTargets(const std::string& accessLog);

// The nginx server block lines that write an access log to `path`.
std::string AccessLogConfig(const std::string& path);

}  // namespace e2e::installer
