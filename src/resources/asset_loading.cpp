// Assets out of bundles: the immediate load with its cache and accounting, the
// sprite-atlas shortcuts, and the two frame-scheduled asset loads.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "resources/resource_manager.h"
#include "util/helper_manager.h"

namespace resources {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), Lower);
  return s;
}

}  // namespace

engine::Object* ResourceManager::Load(const std::string& path, engine::AssetType type) {
  const ABPath& p = GetABPath(path);
  return LoadAsset(p.abname, p.assetname, type);
}

// Looks in the cache by bundle, type and asset name, and reads the bundle only on a miss. An
// unreadable bundle throws, while an asset the bundle lacks gives null.
engine::Object* ResourceManager::LoadAsset(const std::string& abname, const std::string& assetname,
                                           engine::AssetType type) {
  // Done before the lookup, so that requests for Object and for GameObject share one cache slot.
  if (type == engine::AssetType::Object) type = engine::AssetType::GameObject;
  if (auto byName = assetLoadedList.find(abname); byName != assetLoadedList.end())
    if (auto byType = byName->second.find(type); byType != byName->second.end())
      if (auto hit = byType->second.find(assetname); hit != byType->second.end()) {
        // A hit counts as a use of the bundle just as a fresh load does.
        Account(abname);
        return engine::Resolve(hit->second);
      }
  std::string fileName = GetABNameHash(abname);
  // Both directions are recorded before the read, so the pair stays known even if the bundle
  // cannot be read.
  abname2hash[abname] = fileName;
  hash2abname[fileName] = abname;
  engine::AssetBundle* bundle = LoadAssetBundle(fileName);
  if (!bundle)
    throw engine::Error("failed to load asset '" + abname + "/" + assetname + "': its bundle '" + fileName +
                        "' could not be read");
  engine::Object* asset = bundle->LoadAsset(assetname, type);
  // Reached only once the bundle is there, so a load that throws above is not counted.
  Account(abname);
  if (asset) engine::AssetBundle::Retain(asset);
  // A missing asset is cached too, as an empty handle, so the next request does not search the
  // bundle again.
  assetLoadedList[abname][type][assetname] = asset ? asset->handle() : engine::ObjectHandle{};
  return asset;
}

engine::SpriteAtlas* ResourceManager::LoadSpriteAtlas(const std::string& path) {
  const ABPath& p = GetABPath(path);
  return LoadSpriteAtlas(p.abname, p.assetname);
}

engine::SpriteAtlas* ResourceManager::LoadSpriteAtlas(const std::string& abname, const std::string& assetname) {
  // The cast gives null both for a missing asset and for one of another type.
  return dynamic_cast<engine::SpriteAtlas*>(LoadAsset(abname, assetname, engine::AssetType::SpriteAtlas));
}

// Uses the readable bundle name as the file name, where Load uses the hashed one: "UI/Icons/Main"
// becomes "ui_icons.ab" and "Main". A path without a slash throws here, in the caller, before any
// task starts.
void ResourceManager::LoadAsync(const std::string& path, engine::AssetType type, AssetCallback callback) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    throw std::invalid_argument("failed to split path '" + path + "': it has no '/' between bundle and asset");
  std::string abname = path.substr(0, slash);
  std::replace(abname.begin(), abname.end(), '/', '_');
  abname = Lowered(std::move(abname));
  // The length test must come first: for a shorter name size() - 3 would wrap around and compare
  // would throw.
  if (abname.size() < 3 || abname.compare(abname.size() - 3, 3, ".ab") != 0) abname += ".ab";
  StartTask(CoLoadAsyncAsset(abname, path.substr(slash + 1), type, std::move(callback)).Named("CoLoadAsyncAsset"));
}

// The strings and the callback are taken by value, because the coroutine outlives the call that
// started it and needs its own copies in its frame.
engine::Task ResourceManager::CoLoadAsyncAsset(std::string abname, std::string assetname, engine::AssetType type,
                                               AssetCallback callback) {
  if (!HasEntry(abname)) {
    co_await CoLoadAsyncAB(abname);
  } else {
    // An entry that holds no bundle is waited for only while a read of it runs.
    while (HasEntry(abname) && !EntryBundle(abname) && ReadInFlight(abname)) {
      engine::LogInfo("[yield] abname=" + abname);
      co_await engine::NextFrame{};
    }
  }
  // Looked up afresh, since the entry may have gone or its read may have failed during the wait;
  // the task then ends without calling back.
  engine::AssetBundle* bundle = EntryBundle(abname);
  if (!bundle) co_return;
  auto request = bundle->LoadAssetAsync(assetname, type);
  // The raw pointer stays valid because `request` lives in the coroutine frame until the wait is
  // over.
  co_await engine::Until{[r = request.get()] { return r->isDone(); }};
  if (!callback) {
    engine::LogError("ResourceManager.LoadAsync abname=" + abname + " assetname=" + assetname +
                     ": failed to call back: no callback was given");
    co_return;
  }
  // The callback runs inside the task, so its exception is logged here and does not leave the
  // coroutine.
  try {
    callback(request->asset());
  } catch (const std::exception& e) {
    engine::LogError("ResourceManager.LoadAsync abname=" + abname + " callback failed: " + e.what());
  }
}

// Takes a bundle name rather than a path, lowercases it and works with the hashed file name, as
// LoadAsset does. The result goes only to the callback: it is neither put in assetLoadedList nor
// accounted for here.
engine::Task ResourceManager::LoadAssetAsyncAs(std::string abname, std::string assetname, engine::AssetType type,
                                               AssetCallback callback) {
  abname = Lowered(std::move(abname));
  std::string fileName;
  // A name seen before reuses its recorded file name, which saves computing the digest again.
  if (auto it = abname2hash.find(abname); it != abname2hash.end()) {
    fileName = it->second;
  } else {
    fileName = util::HelperManager::md5hexdigest(abname) + ".ab";
    abname2hash[abname] = fileName;
    hash2abname[fileName] = abname;
  }
  if (!HasEntry(fileName)) {
    co_await LoadAssetBundleAsync(fileName);
  } else {
    while (HasEntry(fileName) && !EntryBundle(fileName) && ReadInFlight(fileName)) co_await engine::NextFrame{};
  }
  engine::AssetBundle* bundle = EntryBundle(fileName);
  if (!bundle) co_return;
  auto request = bundle->LoadAssetAsync(assetname, type);
  co_await engine::Until{[r = request.get()] { return r->isDone(); }};
  // Tested only after the load has finished, so a call without a callback still loads the asset.
  if (!callback) co_return;
  try {
    callback(request->asset());
  } catch (const std::exception& e) {
    engine::LogError("ResourceManager.LoadAssetAsync abname=" + abname + " callback failed: " + e.what());
  }
}

}  // namespace resources
