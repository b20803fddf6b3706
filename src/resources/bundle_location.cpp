// Where bundle files are read from, and the presence tests.
#include <filesystem>

#include "boot/app_const.h"
#include "boot/manifest_tables.h"
#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "resources/bundle_downloads.h"
#include "resources/resource_manager.h"
#include "util/helper_manager.h"

namespace resources {
namespace {

// The error_code form turns a missing or unreadable path into false instead of an exception.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Names a manifest or a script hands over are file names of one folder; anything
// that could reach another folder counts as missing.
bool CheckPlain(const std::string& abname) {
  if (ResourceManager::IsPlainFileName(abname)) return true;
  engine::LogWarning("ResourceManager.ReadAB abname=" + abname + ": not a plain file name, counted as missing");
  return false;
}

// The application package: the engine's data path, or the archive of its
// "jar:file://PACKAGE!/assets" form.
std::string ApplicationPackage() {
  const std::string& dataPath = engine::Device().dataPath;
  constexpr std::string_view kJar = "jar:file://";
  if (dataPath.rfind(kJar, 0) != 0) return dataPath;
  std::size_t bang = dataPath.find("!/", kJar.size());
  return dataPath.substr(kJar.size(), bang == std::string::npos ? std::string::npos : bang - kJar.size());
}

// A bundle file of the data directory that does not open as a bundle (a proxy's
// page stored in its place, a torn write) would fail every later start: it is
// removed, so that the next use fetches it again or reads the package's copy.
void DropBroken(const std::string& abname, const std::string& location) {
  const std::string data = boot::AppConst::ExternalStorage() + "/" + abname;
  if (location != data || !IsFile(data)) return;
  if (IsBundleFile(data)) return;  // a good bundle refused for another reason (a copy of one loaded) stays
  std::error_code ec;
  std::filesystem::remove(data, ec);
  if (ec) {
    engine::LogError("ResourceManager.ReadAB abname=" + abname +
                     " does not open as a bundle; removing it failed: " + ec.message());
  } else {
    engine::LogWarning("ResourceManager.ReadAB abname=" + abname +
                       " does not open as a bundle: removed from the data directory, to be fetched again");
  }
}

}  // namespace

// A file in the data folder hides the packaged one of the same name. The packaged path is returned
// untested, so it may name a file that does not exist.
std::string ResourceManager::BundleLocation(const std::string& fileName) {
  std::string data = boot::AppConst::ExternalStorage() + "/" + fileName;
  if (IsFile(data)) return data;
  if (engine::Device().platform == engine::PlatformKind::Android) return ApplicationPackage() + "!assets/" + fileName;
  return boot::AppConst::InternalStorage() + "/" + fileName;
}

// A bundle file that is loaded already (by a resource manager that was
// destroyed, say) is taken over rather than read a second time.
engine::AssetBundle* ResourceManager::ReadAB(const std::string& abname) {
  if (!CheckPlain(abname)) return nullptr;
  const std::string path = BundleLocation(abname);
  if (engine::AssetBundle* loaded = engine::AssetBundle::LoadedFrom(path)) return loaded;
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(path);
  if (!bundle) DropBroken(abname, path);
  return bundle;
}

engine::Task ResourceManager::ReadABAsync(std::string abname, BundleCallback callback) {
  engine::AssetBundle* bundle = nullptr;
  if (CheckPlain(abname)) {
    const std::string path = BundleLocation(abname);
    bundle = engine::AssetBundle::LoadedFrom(path);
    if (!bundle) {
      auto request = engine::AssetBundle::LoadFromFileAsync(path);
      co_await request->completion();
      bundle = request->assetBundle();
      if (!bundle) DropBroken(abname, path);
    }
  }
  if (!callback) co_return;
  try {
    callback(bundle);
  } catch (const std::exception& e) {
    engine::LogError("ResourceManager.ReadABAsync abname=" + abname + " callback failed: " + e.what());
  }
}

bool ResourceManager::InDataDirectory(const std::string& key) {
  return IsPlainFileName(key) && IsFile(boot::AppConst::ExternalStorage() + "/" + key);
}

// Packaged files are looked up in the package's hash list, not on disk; without that list only the
// data folder counts.
bool ResourceManager::ExistsAB(const std::string& abname) const {
  std::string fileName = util::HelperManager::md5hexdigest(abname) + ".ab";
  if (IsFile(boot::AppConst::ExternalStorage() + "/" + fileName)) return true;
  const auto& package = boot::Manifests().packageHash;
  return package && package->count(fileName) != 0;
}

// Looks in the data folder alone, so a bundle present only in the package gives false.
bool ResourceManager::ExistsDownloadAB(const std::string& abname) const {
  return IsFile(boot::AppConst::ExternalStorage() + "/" + GetABNameHash(abname));
}

}  // namespace resources
