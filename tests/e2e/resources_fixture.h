// Shared pieces of the resource end-to-end tests: bundle sources written as
// description files and built with `conch bundle`, and a scripts bundle whose Main
// module is given.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "run_conch.h"

namespace e2e::resources {

// One bundle description: its name, its assets as "name|Type|text" and its
// dependencies by bundle name.
struct BundleSource {
  std::string name;
  std::vector<std::string> assets;
  std::vector<std::string> dependencies = {};
};

// Writes the descriptions (and, for `scripts`, a "lua" bundle holding each module
// of the map: module path -> source) below `sourceDir`, runs conch bundle into
// `outDir`, and returns the bundle files there (file name -> bytes). Throws when conch
// bundle fails.
std::map<std::string, std::string> Build(const std::string& sourceDir, const std::string& outDir,
                                         const std::vector<BundleSource>& bundles,
                                         const std::map<std::string, std::string>& scripts = {});

// The file name of a bundle name: MD5 and ".ab".
std::string FileOf(const std::string& bundleName);

}  // namespace e2e::resources
