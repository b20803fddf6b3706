// The script surface of ResourceManager and of its asset cache (AssetLoadedList).
#include "boot/game_manager.h"
#include "resources/bindings_internal.h"
#include "resources/resource_manager.h"
#include "script/task_object.h"

namespace resources {
namespace {

using namespace script;
using engine::AssetType;
using AssetCache = ResourceManager::AssetCache;

// Chooses the owner for a task started by a static call, which has no receiver. The live manager
// comes first, and its destructor ends the tasks it owns; without one the GameManager takes the
// task, so such reads do not depend on a manager.
engine::Component* TaskOwner() {
  if (ResourceManager* rm = ResourceManager::instance()) return rm;
  return boot::GameManager::instance;
}

// ---- statics --------------------------------------------------------------------

using Concat2 = std::string (*)(const std::string&, const std::string&);
using Concat3 = std::string (*)(const std::string&, const std::string&, const std::string&);
using Concat4 = std::string (*)(const std::string&, const std::string&, const std::string&, const std::string&);

// ReadABAsync takes the name by value, so the task holds its own copy and does not depend on the
// caller's string after this returns.
HandedTask ReadAbAsync(const std::string& name, BundleCallback callback) {
  return {ResourceManager::ReadABAsync(name, std::move(callback)), TaskOwner()};
}
// Hands out the address of the static cache, not a copy, so scripts see later loads and resets
// through the same object, even when there is no manager.
AssetCache* AssetCacheView() { return &ResourceManager::assetLoadedList; }

// ---- methods --------------------------------------------------------------------

bool IsCacheAb(ResourceManager&, const std::string& abname) { return ResourceManager::IsCacheAB(abname); }

// The manager itself owns the task, because the task's frame refers to its members; the destructor
// ends it before they go.
HandedTask LoadAbAsync(ResourceManager& rm, const std::string& abnameHash, PathCallback callback,
                       const std::string& path) {
  return {rm.LoadABAsync(abnameHash, std::move(callback), path), &rm};
}
// The name is passed on as abnameHash, so scripts give the hashed file name that keys the bundle
// table, not a plain bundle name such as "ui_login".
HandedTask LoadAssetBundleAsync(ResourceManager& rm, const std::string& abname) {
  return {rm.LoadAssetBundleAsync(abname), &rm};
}
HandedTask LoadAssetAsync(ResourceManager& rm, const std::string& abname, const std::string& assetname, AssetType type,
                          AssetCallback fn) {
  // The template calls its callback without testing it, and calling an empty std::function throws.
  // This lambda is never empty and tests fn itself, so scripts may leave the callback out. With
  // engine::Object as T, the template's cast lets an asset of any type through.
  return {rm.LoadAssetAsync<engine::Object>(abname, assetname, type,
                                            [fn](engine::Object* o) {
                                              if (fn) fn(o);
                                            }),
          &rm};
}

using LoadPath = void (ResourceManager::*)(const std::string&, PathCallback);
using LoadTyped = void (ResourceManager::*)(const std::string&, AssetType, AssetCallback);
using AtlasByPath = engine::SpriteAtlas* (ResourceManager::*)(const std::string&);
using AtlasByNames = engine::SpriteAtlas* (ResourceManager::*)(const std::string&, const std::string&);

// ---- the asset cache ------------------------------------------------------------------

std::size_t CacheCount(const AssetCache& cache) { return cache.size(); }
// Looks at the outermost level only. True means that something was cached for the bundle, so Get
// may still return null for a given type and asset name.
bool CacheContains(const AssetCache& cache, const std::string& abname) { return cache.count(abname) != 0; }
// Walks bundle, type and asset name with find, so a miss adds nothing to the cache. An asset
// cached under one type is not found under another. Null can mean never cached, cached as none, or
// destroyed since; callers cannot tell these apart.
engine::Object* CacheGet(const AssetCache& cache, const std::string& abname, AssetType type,
                         const std::string& assetname) {
  if (auto a = cache.find(abname); a != cache.end())
    if (auto t = a->second.find(type); t != a->second.end())
      if (auto n = t->second.find(assetname); n != t->second.end()) return engine::Resolve(n->second);
  return nullptr;
}

}  // namespace

// Members are bound directly where their signature fits. Wrappers serve the rest: calls that
// return a task need an owner beside it, and IsCacheAB is static in C++ but is called on an
// instance in scripts, so its wrapper ignores the receiver. The casts are needed because the
// address of an overloaded function is ambiguous without a target type.
void RegisterResourceManagerBindings(lua_State* L) {
  ClassBuilder<ResourceManager, engine::Component>(L, "ResourceManager")
      .Component()
      .StaticProperty("instance", Fn<&ResourceManager::instance>)
      .StaticProperty("assetLoadedList", Fn<&AssetCacheView>)
      .StaticProperty("downloadThreadMax", Variable<&ResourceManager::downloadThreadMax>)
      .StaticProperty("assetCacheCount", Variable<&ResourceManager::assetCacheCount>)
      .Static("GetABNameHash", Fn<&ResourceManager::GetABNameHash>)
      .Static("ConcatString", Overloads<static_cast<Concat2>(&ResourceManager::ConcatString),
                                        static_cast<Concat3>(&ResourceManager::ConcatString),
                                        static_cast<Concat4>(&ResourceManager::ConcatString)>())
      .Static("ReadAB", Fn<&ResourceManager::ReadAB>)
      .Static("ReadABAsync", Fn<&ReadAbAsync>)
      .Method("Init", Fn<&ResourceManager::Init>)
      .Method("ExistsAB", Fn<&ResourceManager::ExistsAB>)
      .Method("ExistsDownloadAB", Fn<&ResourceManager::ExistsDownloadAB>)
      .Method("IsCacheAB", Fn<&IsCacheAb>)
      .Method("RemapVariantName", Fn<&ResourceManager::RemapVariantName>)
      .Method("IsLoaded", Fn<&ResourceManager::IsLoaded>)
      .Method("IsLoadedAB", Fn<&ResourceManager::IsLoadedAB>)
      .Method("LoadAssetBundle", Fn<&ResourceManager::LoadAssetBundle>)
      .Method("LoadABAsync", Fn<&LoadAbAsync>)
      .Method("LoadAssetBundleAsync", Fn<&LoadAssetBundleAsync>)
      .Method("LoadAsync", Overloads<static_cast<LoadPath>(&ResourceManager::LoadAsync),
                                     static_cast<LoadTyped>(&ResourceManager::LoadAsync)>())
      .Method("LoadAssetAsync", Fn<&LoadAssetAsync>)
      .Method("Load", Fn<&ResourceManager::Load>)
      .Method("LoadAsset", Fn<&ResourceManager::LoadAsset>)
      .Method("LoadSpriteAtlas", Overloads<static_cast<AtlasByPath>(&ResourceManager::LoadSpriteAtlas),
                                           static_cast<AtlasByNames>(&ResourceManager::LoadSpriteAtlas)>())
      .Method("LoadScene", Fn<&ResourceManager::LoadScene>)
      .Method("LoadSceneAdditive", Fn<&ResourceManager::LoadSceneAdditive>)
      .Method("Clear", Fn<&ResourceManager::Clear>)
      .Property("downloadThreadCount", Fn<&ResourceManager::downloadThreadCount>);

  // Gives the pointer from assetLoadedList its script type. Only lookups are bound, so scripts
  // cannot add or remove entries through it. Count is the number of bundle names, not of assets:
  // two bundles with five cached assets between them give 2.
  ClassBuilder<AssetCache>(L, "AssetLoadedList")
      .Property("Count", Fn<&CacheCount>)
      .Method("ContainsKey", Fn<&CacheContains>)
      .Method("Get", Fn<&CacheGet>);
}

}  // namespace resources
