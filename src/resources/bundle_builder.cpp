#include "resources/bundle_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "engine/assets/image_decode.h"
#include "engine/bundles/bundle_format.h"
#include "engine/bundles/bundle_manifest.h"
#include "engine/bundles/prefab.h"
#include "engine/core/json_text.h"
#include "engine/core/status.h"
#include "net/http_downloader.h"
#include "resources/resource_manager.h"
#include "util/digest.h"
#include "util/text_encoding.h"

namespace resources {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// One parsed description with its payloads already in memory, so the writing phase reads nothing
// more from the source folder. The path is kept for the message about a bundle described twice.
struct Description {
  fs::path file;
  std::string name;
  std::vector<std::string> dependencies;
  bool plainName = false;
  std::string variant;
  engine::BundleContents contents;
};

// Binary mode keeps PNG bytes and line ends as they are on disk. An empty file gives an empty
// string, not an error.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw engine::Error("cannot read '" + path.string() + "'");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Inline "text" wins when an entry has both members. A "file" path is taken from the description's
// own folder.
std::string Payload(const Json& asset, const fs::path& folder, const std::string& what) {
  if (asset.contains("text")) return asset.at("text").get<std::string>();
  if (!asset.contains("file")) throw engine::Error(what + " needs \"file\" or \"text\"");
  return ReadWhole(folder / asset.at("file").get<std::string>());
}

void AddAsset(const Json& asset, const fs::path& folder, Description& d) {
  if (!asset.is_object()) throw engine::Error("an entry of \"assets\" is not an object");
  std::string name = asset.at("name").get<std::string>();
  std::string typeName = asset.at("type").get<std::string>();
  std::string what = "asset '" + name + "'";
  std::string payload = Payload(asset, folder, what);
  auto type = engine::ParseAssetType(typeName);
  bool structured = typeName == "Scene" || (type && engine::IsStructuredPayload(*type));
  if (structured && payload.size() > engine::kMaxBundleTextBytes)
    throw engine::Error(what + " is larger than " + std::to_string(engine::kMaxBundleTextBytes) + " bytes");
  if (typeName == "Scene") {
    engine::ParsePrefabRoots(payload, d.name + "/" + name);
    d.contents.scenes.push_back({name, std::move(payload)});
    return;
  }
  if (!type || *type == engine::AssetType::Object || *type == engine::AssetType::AssetBundleManifest)
    throw engine::Error(what + " has unknown type '" + typeName + "'");
  engine::BundleAssetRecord record{name, *type, std::move(payload)};
  if (*type == engine::AssetType::GameObject) engine::ParsePrefabNode(record.payload, d.name + "/" + name);
  if (*type == engine::AssetType::Sprite || *type == engine::AssetType::Texture2D) {
    // Refuses what the loader would refuse (no PNG or JPEG, past the size limit) from the header alone.
    engine::ImageHeader header = engine::ReadImageHeader(record.payload, d.name + "/" + name);
    record.width = header.width;
    record.height = header.height;
    if ((asset.contains("width") && asset.at("width").get<int>() != header.width) ||
        (asset.contains("height") && asset.at("height").get<int>() != header.height))
      throw engine::Error(what + " is " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                          " pixels, not the \"width\" and \"height\" given");
  }
  d.contents.assets.push_back(std::move(record));
}

void AddScripts(const fs::path& root, Description& d) {
  if (!fs::is_directory(root)) throw engine::Error("scripts folder '" + root.string() + "' does not exist");
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().extension() == ".lua") files.push_back(entry.path());
  // Directory iteration has no fixed order; sorting gives the same asset order on every build.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // For example "ui/login.lua" below the root becomes "ui/login", with forward slashes on every
    // platform. Only the last extension goes: "a.b.lua" becomes "a.b".
    std::string module = fs::relative(file, root).replace_extension().generic_string();
    d.contents.assets.push_back({module, engine::AssetType::TextAsset, ReadWhole(file)});
  }
}

// The name is read before the assets because AddAsset puts it into the labels it hands to the
// prefab parsers. Whatever fails inside, JSON errors included, is thrown again with the
// description's path in front.
Description Describe(const fs::path& file) {
  Description d;
  d.file = file;
  try {
    Json j = engine::ParseJson(ReadWhole(file));
    d.name = j.at("name").get<std::string>();
    if (d.name.empty()) throw engine::Error("the bundle name is empty");
    if (std::any_of(d.name.begin(), d.name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
      throw engine::Error("bundle name '" + d.name + "' must be lower case: script paths lower-case it");
    d.contents.name = d.name;
    d.plainName = j.value("plainName", false);
    // Only a plainName bundle needs this test. Other names are hashed, so "ui/login" is a valid
    // name there.
    if (d.plainName && !ResourceManager::IsPlainFileName(d.name))
      throw engine::Error("bundle name '" + d.name + "' is no plain file name, which a plainName bundle is written as");
    d.variant = j.value("variant", std::string());
    // The variant becomes the file's extension, so a dot or a slash in it would change the shape
    // of the file name or lead into another folder.
    if (d.variant.find_first_of("./\\") != std::string::npos)
      throw engine::Error("variant '" + d.variant + "' is no plain word");
    for (const Json& dep : engine::ListMember(j, "dependencies")) d.dependencies.push_back(dep.get<std::string>());
    fs::path folder = file.parent_path();
    for (const Json& asset : engine::ListMember(j, "assets")) AddAsset(asset, folder, d);
    if (j.contains("scripts")) AddScripts(folder / j.at("scripts").get<std::string>(), d);
  } catch (const std::exception& e) {
    throw engine::Error("'" + file.string() + "': " + e.what());
  }
  return d;
}

}  // namespace

constexpr std::size_t kMaxBundleFileName = 255 - net::HttpDownloader::downloadingFileExt.size();

// The variant counts only for hashed names, where it takes the place of "ab". A plain name that
// already ends in ".ab" is kept, so "common" and "common.ab" give the same file; BuildBundles
// refuses such a pair.
std::string BundleFileName(const std::string& name, bool plainName, const std::string& variant) {
  if (plainName) return name.size() >= 3 && name.compare(name.size() - 3, 3, ".ab") == 0 ? name : name + ".ab";
  std::string md5 = util::HexDigest(util::DigestKind::Md5, util::AsciiBytes(name));
  return variant.empty() ? md5 + ".ab" : md5 + "." + variant;
}

std::vector<BuiltBundle> BuildBundles(const std::string& sourceDir, const std::string& outDir) {
  try {
    std::error_code ec;
    if (!fs::is_directory(sourceDir, ec)) throw engine::Error("it is not a folder");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(sourceDir)) {
      std::string n = entry.path().filename().string();
      if (entry.is_regular_file() && n.size() > 12 && n.compare(n.size() - 12, 12, ".bundle.json") == 0)
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) throw engine::Error("it holds no *.bundle.json description");

    // Keyed by "name" or, for a variant build, "name.variant"; dependencies use the same keys.
    std::map<std::string, Description> byName;
    for (const fs::path& f : files) {
      Description d = Describe(f);
      std::string key = d.variant.empty() ? d.name : d.name + "." + d.variant;
      if (byName.count(key))
        throw engine::Error("bundle '" + key + "' is described twice ('" + byName[key].file.string() + "', '" +
                            f.string() + "')");
      byName.emplace(key, std::move(d));
    }
    std::map<std::string, engine::AssetBundleManifest::BundleInfo> catalogue;
    std::set<std::string> fileNames;
    for (const auto& [name, d] : byName) {
      std::string fileName = BundleFileName(d.name, d.plainName, d.variant);
      if (fileName == "ABWorld" || !fileNames.insert(fileName).second)
        throw engine::Error("bundle '" + name + "' would be written as '" + fileName + "', which another file takes");
      // A bundle's file is downloaded as its name plus the downloader's suffix: both
      // must fit a file name of 255 bytes.
      if (fileName.size() > kMaxBundleFileName)
        throw engine::Error("bundle '" + name + "' would be written as a file name longer than " +
                            std::to_string(kMaxBundleFileName) + " bytes");
      engine::AssetBundleManifest::BundleInfo info;
      info.variant = d.variant;
      for (const std::string& dep : d.dependencies) {
        auto it = byName.find(dep);
        if (it == byName.end()) throw engine::Error("bundle '" + name + "' depends on unknown bundle '" + dep + "'");
        info.dependencies.push_back(BundleFileName(it->second.name, it->second.plainName, it->second.variant));
      }
      catalogue[fileName] = std::move(info);
    }
    engine::AssetBundleManifest manifest(catalogue);
    manifest.CheckNoCycles();

    fs::create_directories(outDir, ec);
    if (ec) throw engine::Error("cannot create output folder '" + outDir + "': " + ec.message());
    std::vector<BuiltBundle> built;
    for (const auto& [key, d] : byName) {
      std::string fileName = BundleFileName(d.name, d.plainName, d.variant);
      engine::WriteBundleFile(d.contents, (fs::path(outDir) / fileName).string());
      built.push_back({key, fileName, d.contents.assets.size(), d.contents.scenes.size()});
    }
    engine::BundleContents world;
    world.name = "ABWorld";
    world.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest, manifest.Serialize()});
    engine::WriteBundleFile(world, (fs::path(outDir) / "ABWorld").string());
    return built;
  } catch (const std::exception& e) {
    throw engine::Error("failed to build bundles from '" + sourceDir + "': " + e.what());
  }
}

}  // namespace resources
