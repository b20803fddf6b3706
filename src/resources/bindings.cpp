#include "resources/bindings.h"

#include "boot/game_manager.h"
#include "engine/core/game_object.h"
#include "engine/assets/prefab.h"
#include "resources/resource_manager.h"
#include "resources/script_bundle_source.h"
#include "script/binding.h"
#include "script/byte_array.h"
#include "script/engine_bindings.h"
#include "script/function_ref.h"
#include "script/state.h"
#include "script/task_object.h"

namespace resources {
namespace {

using namespace script;
using engine::AssetType;

ResourceManager& Rm(lua_State* L) { return *CheckObject<ResourceManager>(L, 1); }

AssetType TypeAt(lua_State* L, int idx) {
  const ClassInfo* cls = CheckClass(L, idx);
  auto type = engine::ParseAssetType(cls->name);
  if (!type) throw ScriptError("bad argument #" + std::to_string(idx) + ": '" + cls->name + "' is not an asset type");
  return *type;
}

void PushStrings(lua_State* L, const std::vector<std::string>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (std::size_t i = 0; i < list.size(); ++i) {
    PushString(L, list[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
}

PathCallback PathFn(lua_State* L, int idx) {
  Function fn = lua_isnoneornil(L, idx) ? Function() : Function::FromStack(L, idx);
  if (!fn) return {};
  return [fn](const std::string& path) { fn(path); };
}

AssetCallback AssetFn(lua_State* L, int idx) {
  Function fn = lua_isnoneornil(L, idx) ? Function() : Function::FromStack(L, idx);
  if (!fn) return {};
  return [fn](engine::Object* asset) { fn(asset); };
}

SceneCallback SceneFn(lua_State* L, int idx) {
  Function fn = lua_isnoneornil(L, idx) ? Function() : Function::FromStack(L, idx);
  if (!fn) return {};
  return [fn] { fn(); };
}

engine::Component* TaskOwner() {
  if (ResourceManager* rm = ResourceManager::instance()) return rm;
  return boot::GameManager::instance;
}

// ---- statics --------------------------------------------------------------------

int Instance(lua_State* L) {
  PushObject(L, ResourceManager::instance());
  return 1;
}
int AbNameHash(lua_State* L) {
  PushString(L, ResourceManager::GetABNameHash(CheckString(L, 1)));
  return 1;
}
int Concat2(lua_State* L) {
  PushString(L, ResourceManager::ConcatString(CheckString(L, 1), CheckString(L, 2)));
  return 1;
}
int Concat3(lua_State* L) {
  PushString(L, ResourceManager::ConcatString(CheckString(L, 1), CheckString(L, 2), CheckString(L, 3)));
  return 1;
}
int Concat4(lua_State* L) {
  PushString(L,
             ResourceManager::ConcatString(CheckString(L, 1), CheckString(L, 2), CheckString(L, 3), CheckString(L, 4)));
  return 1;
}
int ReadAb(lua_State* L) {
  PushObject(L, ResourceManager::ReadAB(CheckString(L, 1)));
  return 1;
}
int ReadAbAsync(lua_State* L) {
  std::string name = CheckString(L, 1);
  Function fn = lua_isnoneornil(L, 2) ? Function() : Function::FromStack(L, 2);
  BundleCallback cb;
  if (fn) cb = [fn](engine::AssetBundle* b) { fn(static_cast<engine::Object*>(b)); };
  PushTask(L, ResourceManager::ReadABAsync(name, std::move(cb)), TaskOwner());
  return 1;
}
int AssetCacheView(lua_State* L) {
  PushBorrowed(L, &ResourceManager::assetLoadedList, ClassOf<ResourceManager::AssetCache>(L));
  return 1;
}
int ThreadMax(lua_State* L) {
  lua_pushinteger(L, ResourceManager::downloadThreadMax);
  return 1;
}
int CacheCount(lua_State* L) {
  lua_pushinteger(L, ResourceManager::assetCacheCount);
  return 1;
}

// ---- methods --------------------------------------------------------------------

int Init(lua_State* L) {
  Rm(L).Init();
  return 0;
}
int ExistsAb(lua_State* L) {
  lua_pushboolean(L, Rm(L).ExistsAB(CheckString(L, 2)));
  return 1;
}
int ExistsDownloadAb(lua_State* L) {
  lua_pushboolean(L, Rm(L).ExistsDownloadAB(CheckString(L, 2)));
  return 1;
}
int IsCacheAb(lua_State* L) {
  Rm(L);
  lua_pushboolean(L, ResourceManager::IsCacheAB(CheckString(L, 2)));
  return 1;
}
int Remap(lua_State* L) {
  PushString(L, Rm(L).RemapVariantName(CheckString(L, 2)));
  return 1;
}
int IsLoaded(lua_State* L) {
  lua_pushboolean(L, Rm(L).IsLoaded(CheckString(L, 2)));
  return 1;
}
int IsLoadedAb(lua_State* L) {
  lua_pushboolean(L, Rm(L).IsLoadedAB(CheckString(L, 2)));
  return 1;
}
int LoadAssetBundle(lua_State* L) {
  PushObject(L, Rm(L).LoadAssetBundle(CheckString(L, 2)));
  return 1;
}
int LoadAbAsync(lua_State* L) {
  ResourceManager& rm = Rm(L);
  PushTask(L, rm.LoadABAsync(CheckString(L, 2), PathFn(L, 3), CheckString(L, 4)), &rm);
  return 1;
}
int LoadAssetBundleAsync(lua_State* L) {
  ResourceManager& rm = Rm(L);
  PushTask(L, rm.LoadAssetBundleAsync(CheckString(L, 2)), &rm);
  return 1;
}
int LoadAssetAsync(lua_State* L) {
  ResourceManager& rm = Rm(L);
  std::string abname = CheckString(L, 2), assetname = CheckString(L, 3);
  AssetType type = TypeAt(L, 4);
  std::function<void(engine::Object*)> fn = AssetFn(L, 5);
  PushTask(L,
           rm.LoadAssetAsync<engine::Object>(abname, assetname, type,
                                             [fn](engine::Object* o) {
                                               if (fn) fn(o);
                                             }),
           &rm);
  return 1;
}
int LoadAsyncPath(lua_State* L) {
  Rm(L).LoadAsync(CheckString(L, 2), PathFn(L, 3));
  return 0;
}
int LoadAsyncTyped(lua_State* L) {
  Rm(L).LoadAsync(CheckString(L, 2), TypeAt(L, 3), AssetFn(L, 4));
  return 0;
}
int Load(lua_State* L) {
  PushObject(L, Rm(L).Load(CheckString(L, 2), TypeAt(L, 3)));
  return 1;
}
int LoadAsset(lua_State* L) {
  PushObject(L, Rm(L).LoadAsset(CheckString(L, 2), CheckString(L, 3), TypeAt(L, 4)));
  return 1;
}
int AtlasByPath(lua_State* L) {
  PushObject(L, Rm(L).LoadSpriteAtlas(CheckString(L, 2)));
  return 1;
}
int AtlasByNames(lua_State* L) {
  PushObject(L, Rm(L).LoadSpriteAtlas(CheckString(L, 2), CheckString(L, 3)));
  return 1;
}
int LoadScene(lua_State* L) {
  Rm(L).LoadScene(CheckString(L, 2), SceneFn(L, 3));
  return 0;
}
int LoadSceneAdditive(lua_State* L) {
  Rm(L).LoadSceneAdditive(CheckString(L, 2), SceneFn(L, 3));
  return 0;
}
int Clear(lua_State* L) {
  Rm(L).Clear();
  return 0;
}
int ThreadCount(lua_State* L) {
  lua_pushinteger(L, Rm(L).downloadThreadCount());
  return 1;
}

// ---- bundles and the manifest ------------------------------------------------------

engine::AssetBundle& Bundle(lua_State* L) { return *CheckObject<engine::AssetBundle>(L, 1); }

int BundleLoadAsset(lua_State* L) {
  PushObject(L, Bundle(L).LoadAsset(CheckString(L, 2), TypeAt(L, 3)));
  return 1;
}
int BundleLoadAll(lua_State* L) {
  engine::AssetBundle& b = Bundle(L);
  auto assets = b.LoadAllAssets(lua_isnoneornil(L, 2) ? AssetType::Object : TypeAt(L, 2));
  lua_createtable(L, static_cast<int>(assets.size()), 0);
  for (std::size_t i = 0; i < assets.size(); ++i) {
    PushObject(L, assets[i]);
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}
int BundleContains(lua_State* L) {
  lua_pushboolean(L, Bundle(L).Contains(CheckString(L, 2)));
  return 1;
}
int BundleNames(lua_State* L) {
  PushStrings(L, Bundle(L).GetAllAssetNames());
  return 1;
}
int BundleScenes(lua_State* L) {
  PushStrings(L, Bundle(L).GetAllScenePaths());
  return 1;
}
int BundleUnload(lua_State* L) {
  Bundle(L).Unload(CheckBool(L, 2));
  return 0;
}

engine::AssetBundleManifest& Manifest(lua_State* L) { return *CheckObject<engine::AssetBundleManifest>(L, 1); }

int AllDeps(lua_State* L) {
  PushStrings(L, Manifest(L).GetAllDependencies(CheckString(L, 2)));
  return 1;
}
int DirectDeps(lua_State* L) {
  PushStrings(L, Manifest(L).GetDirectDependencies(CheckString(L, 2)));
  return 1;
}
int AllBundles(lua_State* L) {
  PushStrings(L, Manifest(L).GetAllAssetBundles());
  return 1;
}
int VariantBundles(lua_State* L) {
  PushStrings(L, Manifest(L).GetAllAssetBundlesWithVariant());
  return 1;
}

// ---- assets -------------------------------------------------------------------------

template <class T>
int Bytes(lua_State* L) {
  const std::string& bytes = CheckObject<T>(L, 1)->bytes;
  PushByteArray(L, ByteArray::Copy(bytes.data(), bytes.size()));
  return 1;
}
template <class T>
int Width(lua_State* L) {
  lua_pushinteger(L, CheckObject<T>(L, 1)->width);
  return 1;
}
template <class T>
int Height(lua_State* L) {
  lua_pushinteger(L, CheckObject<T>(L, 1)->height);
  return 1;
}
int SpriteCount(lua_State* L) {
  lua_pushinteger(L, static_cast<int>(CheckObject<engine::SpriteAtlas>(L, 1)->spriteNames.size()));
  return 1;
}
int Sprites(lua_State* L) {
  PushStrings(L, CheckObject<engine::SpriteAtlas>(L, 1)->spriteNames);
  return 1;
}
int Instantiate(lua_State* L, int prefabAt) {
  auto* prefab = CheckObject<engine::Prefab>(L, prefabAt);
  auto* parent = CheckObject<engine::GameObject>(L, prefabAt + 1, true);
  PushObject(L, prefab->Instantiate(parent));
  return 1;
}
int PrefabInstantiate(lua_State* L) { return Instantiate(L, 1); }
int GoDontDestroyOnLoad(lua_State* L) {
  auto* go = CheckObject<engine::GameObject>(L, 1);
  if (go->parent()) throw ScriptError("failed to keep '" + go->Path() + "' across scene loads: it is not a root object");
  go->DontDestroyOnLoad();
  return 0;
}
int GoInstantiate(lua_State* L) { return Instantiate(L, 1); }

// ---- the asset cache ------------------------------------------------------------------

ResourceManager::AssetCache& Cache(lua_State* L) { return *CheckShared<ResourceManager::AssetCache>(L, 1); }

int CacheCountOf(lua_State* L) {
  lua_pushinteger(L, static_cast<int>(Cache(L).size()));
  return 1;
}
int CacheContains(lua_State* L) {
  lua_pushboolean(L, Cache(L).count(CheckString(L, 2)) != 0);
  return 1;
}
int CacheGet(lua_State* L) {
  auto& cache = Cache(L);
  std::string abname = CheckString(L, 2);
  AssetType type = TypeAt(L, 3);
  std::string assetname = CheckString(L, 4);
  engine::Object* found = nullptr;
  if (auto a = cache.find(abname); a != cache.end())
    if (auto t = a->second.find(type); t != a->second.end())
      if (auto n = t->second.find(assetname); n != t->second.end()) found = engine::Resolve(n->second);
  PushObject(L, found);
  return 1;
}


}  // namespace

void RegisterResourceBindings(lua_State* L) {
  if (!FirstRegistration(L, "resources")) return;
  RegisterEngineBindings(L);
  // Modules come from the scripts bundle first, once a resource manager is up.
  if (ScriptState* state = ScriptState::Of(L)) state->AddModuleSource(ScriptFromBundle);
  ClassBuilder(L, "ResourceManager", "Component")
      .For<ResourceManager>()
      .Component([](engine::GameObject* go) -> engine::Component* { return go->AddComponent<ResourceManager>(); },
                 [](engine::GameObject* go) -> engine::Component* { return go->GetComponent<ResourceManager>(); })
      .StaticProperty("instance", Instance)
      .StaticProperty("assetLoadedList", AssetCacheView)
      .StaticProperty("downloadThreadMax", ThreadMax)
      .StaticProperty("assetCacheCount", CacheCount)
      .Static("GetABNameHash", AbNameHash)
      .Static("ConcatString", {{{Arg::Any, Arg::Any}, Concat2},
                               {{Arg::Any, Arg::Any, Arg::Any}, Concat3},
                               {{Arg::Any, Arg::Any, Arg::Any, Arg::Any}, Concat4}})
      .Static("ReadAB", ReadAb)
      .Static("ReadABAsync", ReadAbAsync)
      .Method("Init", Init)
      .Method("ExistsAB", ExistsAb)
      .Method("ExistsDownloadAB", ExistsDownloadAb)
      .Method("IsCacheAB", IsCacheAb)
      .Method("RemapVariantName", Remap)
      .Method("IsLoaded", IsLoaded)
      .Method("IsLoadedAB", IsLoadedAb)
      .Method("LoadAssetBundle", LoadAssetBundle)
      .Method("LoadABAsync", LoadAbAsync)
      .Method("LoadAssetBundleAsync", LoadAssetBundleAsync)
      .Method("LoadAsync", {{{Arg::Object, Arg::String}, LoadAsyncPath},
                            {{Arg::Object, Arg::String, Arg::Function}, LoadAsyncPath},
                            {{Arg::Object, Arg::String, Arg::Nil}, LoadAsyncPath},
                            {{Arg::Object, Arg::String, Arg::Class}, LoadAsyncTyped},
                            {{Arg::Object, Arg::String, Arg::Class, Arg::Function}, LoadAsyncTyped},
                            {{Arg::Object, Arg::String, Arg::Class, Arg::Nil}, LoadAsyncTyped}})
      .Method("LoadAssetAsync", LoadAssetAsync)
      .Method("Load", Load)
      .Method("LoadAsset", LoadAsset)
      .Method("LoadSpriteAtlas", {{{Arg::Object, Arg::String}, AtlasByPath},
                                  {{Arg::Object, Arg::String, Arg::String}, AtlasByNames}})
      .Method("LoadScene", LoadScene)
      .Method("LoadSceneAdditive", LoadSceneAdditive)
      .Method("Clear", Clear)
      .Property("downloadThreadCount", ThreadCount);

  ClassBuilder(L, "AssetBundle", "Object")
      .For<engine::AssetBundle>()
      .Method("LoadAsset", BundleLoadAsset)
      .Method("LoadAllAssets", BundleLoadAll)
      .Method("Contains", BundleContains)
      .Method("GetAllAssetNames", BundleNames)
      .Method("GetAllScenePaths", BundleScenes)
      .Method("Unload", BundleUnload);
  ClassBuilder(L, "AssetBundleManifest", "Object")
      .For<engine::AssetBundleManifest>()
      .Method("GetAllDependencies", AllDeps)
      .Method("GetDirectDependencies", DirectDeps)
      .Method("GetAllAssetBundles", AllBundles)
      .Method("GetAllAssetBundlesWithVariant", VariantBundles);

  // TextAsset, Texture2D (its size is the engine texture's own property), Material and
  // GameObject are the engine's classes.
  ClassBuilder::Extend(L, "TextAsset").Property("bytes", Bytes<engine::TextAsset>);
  ClassBuilder(L, "Sprite", "Object")
      .For<engine::Sprite>()
      .Property("bytes", Bytes<engine::Sprite>)
      .Property("width", Width<engine::Sprite>)
      .Property("height", Height<engine::Sprite>);
  ClassBuilder::Extend(L, "Texture2D").For<engine::TextureImage>().Property("bytes", Bytes<engine::TextureImage>);
  ClassBuilder::Extend(L, "Material").For<engine::MaterialData>().Property("bytes", Bytes<engine::MaterialData>);
  ClassBuilder(L, "AudioClip", "Object").For<engine::AudioClip>().Property("bytes", Bytes<engine::AudioClip>);
  ClassBuilder(L, "SpriteAtlas", "Object")
      .For<engine::SpriteAtlas>()
      .Property("spriteCount", SpriteCount)
      .Method("GetSprites", Sprites);
  ClassBuilder(L, "Prefab", "Object").For<engine::Prefab>().Method("Instantiate", PrefabInstantiate);
  ClassBuilder::Extend(L, "GameObject").Static("Instantiate", GoInstantiate).Static("DontDestroyOnLoad", GoDontDestroyOnLoad);

  ClassBuilder(L, "AssetLoadedList")
      .For<ResourceManager::AssetCache>()
      .Property("Count", CacheCountOf)
      .Method("ContainsKey", CacheContains)
      .Method("Get", CacheGet);
}

}  // namespace resources
