// The script surface of bundles, their manifest and the assets they hold: AssetBundle,
// AssetBundleManifest, TextAsset, Sprite, Texture2D, Material, AudioClip, SpriteAtlas,
// Prefab, and GameObject.Instantiate / DontDestroyOnLoad.
#include "engine/assets/bundle.h"
#include "engine/assets/bundle_manifest.h"
#include "engine/assets/prefab.h"
#include "engine/core/game_object.h"
#include "resources/bindings_internal.h"

namespace resources {
namespace {

using namespace script;
using engine::AssetType;

// Lets scripts leave the type out: an empty optional becomes AssetType::Object.
std::vector<engine::Object*> LoadAll(engine::AssetBundle& bundle, std::optional<AssetType> type) {
  return bundle.LoadAllAssets(type.value_or(AssetType::Object));
}

// Works for a type whose `bytes` member offers data() and size(). Fn takes a function's address as
// its template argument, so each class below names its own instantiation.
template <class T>
ByteArray Bytes(const T& asset) {
  return ByteArray::Copy(asset.bytes.data(), asset.bytes.size());
}
int SpriteCount(const engine::SpriteAtlas& atlas) { return static_cast<int>(atlas.spriteNames.size()); }

// The atlas's sprite of that name, or nil; scripts assign it to an image's sprite.
engine::Sprite* AtlasSprite(const engine::SpriteAtlas& atlas, const std::string& name) { return atlas.GetSprite(name); }

// Checks for a parent before calling the engine, so a child object gives the script an error with
// its path and is left unchanged.
void DontDestroyOnLoad(engine::GameObject& go) {
  if (go.parent()) throw ScriptError("failed to keep '" + go.Path() + "' across scene loads: it is not a root object");
  go.DontDestroyOnLoad();
}

}  // namespace

void RegisterAssetBindings(lua_State* L) {
  ClassBuilder(L, "AssetBundle", "Object")
      .For<engine::AssetBundle>()
      .Method("LoadAsset", Fn<&engine::AssetBundle::LoadAsset>)
      .Method("LoadAllAssets", Fn<&LoadAll>)
      .Method("Contains", Fn<&engine::AssetBundle::Contains>)
      .Method("GetAllAssetNames", Fn<&engine::AssetBundle::GetAllAssetNames>)
      .Method("GetAllScenePaths", Fn<&engine::AssetBundle::GetAllScenePaths>)
      .Method("Unload", Fn<&engine::AssetBundle::Unload>);
  ClassBuilder(L, "AssetBundleManifest", "Object")
      .For<engine::AssetBundleManifest>()
      .Method("GetAllDependencies", Fn<&engine::AssetBundleManifest::GetAllDependencies>)
      .Method("GetDirectDependencies", Fn<&engine::AssetBundleManifest::GetDirectDependencies>)
      .Method("GetAllAssetBundles", Fn<&engine::AssetBundleManifest::GetAllAssetBundles>)
      .Method("GetAllAssetBundlesWithVariant", Fn<&engine::AssetBundleManifest::GetAllAssetBundlesWithVariant>);

  // TextAsset, Texture2D (its size is the engine texture's own property), Material and
  // GameObject are the engine's classes.
  ClassBuilder::Extend(L, "TextAsset").Property("bytes", Fn<&Bytes<engine::TextAsset>>);
  ClassBuilder(L, "Sprite", "Object")
      .For<engine::Sprite>()
      .Property("bytes", Fn<&Bytes<engine::Sprite>>)
      .Property("width", Getter<&engine::Sprite::width>)
      .Property("height", Getter<&engine::Sprite::height>);
  ClassBuilder::Extend(L, "Texture2D").For<engine::TextureImage>().Property("bytes", Fn<&Bytes<engine::TextureImage>>);
  ClassBuilder::Extend(L, "Material").For<engine::MaterialData>().Property("bytes", Fn<&Bytes<engine::MaterialData>>);
  ClassBuilder(L, "AudioClip", "Object").For<engine::AudioClip>().Property("bytes", Fn<&Bytes<engine::AudioClip>>);
  ClassBuilder(L, "SpriteAtlas", "Object")
      .For<engine::SpriteAtlas>()
      .Property("spriteCount", Fn<&SpriteCount>)
      .Method("GetSprites", Getter<&engine::SpriteAtlas::spriteNames>)
      .Method("GetSprite", Fn<&AtlasSprite>);
  ClassBuilder(L, "Prefab", "Object").For<engine::Prefab>().Method("Instantiate", Fn<&engine::Prefab::Instantiate>);
  ClassBuilder::Extend(L, "GameObject")
      .Static("Instantiate", Fn<&engine::Prefab::Instantiate>)
      .Static("DontDestroyOnLoad", Fn<&DontDestroyOnLoad>);
}

}  // namespace resources
