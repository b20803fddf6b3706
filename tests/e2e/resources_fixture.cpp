/*
 * Turns bundle descriptions into real bundle files for the tests. Build writes JSON sources and
 * Lua modules to disk, runs the conch binary over them, then reads the results back into memory,
 * keyed by the same file names FileOf computes.
 */
#include "resources_fixture.h"

#include <filesystem>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "installer_fixture.h"

namespace e2e::resources {

namespace fs = std::filesystem;

std::string FileOf(const std::string& bundleName) { return installer::Md5(bundleName) + ".ab"; }

std::map<std::string, std::string> Build(const std::string& sourceDir, const std::string& outDir,
                                         const std::vector<BundleSource>& bundles,
                                         const std::map<std::string, std::string>& scripts) {
  for (const BundleSource& b : bundles) {
    nlohmann::json assets = nlohmann::json::array();
    for (const std::string& a : b.assets) {
      // For "offer|TextAsset|two for one", bar1 is 5 and bar2 is 15, giving "offer", "TextAsset"
      // and "two for one". Only the first two bars split, so the text may contain more.
      std::size_t bar1 = a.find('|'), bar2 = a.find('|', bar1 + 1);
      assets.push_back(
          {{"name", a.substr(0, bar1)}, {"type", a.substr(bar1 + 1, bar2 - bar1 - 1)}, {"text", a.substr(bar2 + 1)}});
    }
    nlohmann::json d = {{"name", b.name}, {"assets", assets}, {"dependencies", b.dependencies}};
    WriteFile(sourceDir + "/" + b.name + ".bundle.json", d.dump());
  }
  if (!scripts.empty()) {
    WriteFile(sourceDir + "/lua/lua.bundle.json", R"({"name":"lua","scripts":"."})");
    for (const auto& [module, text] : scripts) WriteFile(sourceDir + "/lua/" + module + ".lua", text);
  }
  Result r = RunConch({"bundle", sourceDir, outDir});
  if (r.status != 0) throw std::runtime_error("conch bundle failed: " + r.err);
  std::map<std::string, std::string> files;
  // The output folder may be a package folder that already holds other files, so only ABWorld and
  // the .ab files are taken.
  for (const auto& entry : fs::directory_iterator(outDir))
    if (std::string name = entry.path().filename().string();
        entry.is_regular_file() && (name == "ABWorld" || name.ends_with(".ab")))
      files[name] = ReadFile(entry.path().string());
  return files;
}

}  // namespace e2e::resources
