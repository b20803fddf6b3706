// The assets the engine knows, as bundles hold them: AssetBundle, AssetBundleManifest,
// TextAsset, Sprite, Texture2D, Material, AudioClip, SpriteAtlas and Prefab.
#include "engine/assets/asset_types.h"
#include "engine/assets/assets.h"
#include "engine/assets/material.h"
#include "engine/assets/texture.h"
#include "engine/bundles/bundle.h"
#include "engine/bundles/bundle_manifest.h"
#include "engine/bundles/prefab.h"
#include "script/adapt.h"
#include "script/asset_values.h"
#include "script/engine_bindings_internal.h"

namespace script {
// A sprite's border: a table {left=, bottom=, right=, top=} of whole pixels, 0 or more.
template <>
struct Traits<engine::Sprite::Border> {
  // Builds a fresh table from the four numbers, so a script that changes a field of it leaves the
  // sprite's border as it was. A new border has to come back as a whole table through Check.
  static void Push(lua_State* L, const engine::Sprite::Border& b) {
    lua_createtable(L, 0, 4);
    for (const auto& [name, value] :
         {std::pair{"left", b.left}, {"bottom", b.bottom}, {"right", b.right}, {"top", b.top}}) {
      lua_pushinteger(L, value);
      lua_setfield(L, -2, name);
    }
  }
  // Reads the four fields one by one and throws at the first bad one. A missing field is an error
  // too, not 0, so {left=4} fails at 'bottom'.
  static engine::Sprite::Border Check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) BadArgument(L, idx, "table");
    engine::Sprite::Border b;
    for (auto [name, out] : {std::pair{"left", &b.left}, {"bottom", &b.bottom}, {"right", &b.right}, {"top", &b.top}}) {
      lua_getfield(L, idx, name);
      const bool number = lua_isnumber(L, -1);
      // lua_isnumber also accepts text that reads as a number, so "12" counts as 12. Anything else
      // becomes -1, which the range test below refuses.
      const lua_Number v = number ? lua_tonumber(L, -1) : -1;
      // Popping before the test keeps the stack level, so a relative idx still means the same
      // table in the next round and nothing is left behind on a throw.
      lua_pop(L, 1);
      // The range comes first because converting a double outside int's range is undefined;
      // written as a negation, it also refuses NaN. The upper limit is 65536. For example 12
      // passes, 2.5 fails since it converts to 2, and 70000 fails on the range.
      if (!(v >= 0 && v <= 1 << 16) || v != static_cast<int>(v))
        throw ScriptError("bad argument #" + std::to_string(idx) + ": field '" + name +
                          "' is not a whole number from 0");
      *out = static_cast<int>(v);
    }
    return b;
  }
};

namespace {

using engine::AssetType;

// Without a type the search is for AssetType::Object.
std::vector<engine::Object*> LoadAll(engine::AssetBundle& bundle, std::optional<AssetType> type) {
  return bundle.LoadAllAssets(type.value_or(AssetType::Object));
}

// Serves the asset types that have a `bytes` member. The result is a copy, so a script writing
// into it does not alter the asset, and each read of the property copies the whole content again;
// a script that loops over the bytes should read the property once.
template <class T>
ByteArray Bytes(const T& asset) {
  return ByteArray::Copy(asset.bytes.data(), asset.bytes.size());
}
int SpriteCount(const engine::SpriteAtlas& atlas) { return static_cast<int>(atlas.spriteNames.size()); }

// The atlas's sprite of that name, or nil; scripts assign it to an image's sprite.
engine::Sprite* AtlasSprite(const engine::SpriteAtlas& atlas, const std::string& name) { return atlas.GetSprite(name); }

}  // namespace

// RegisterEngineBindings calls this after RegisterCore, which registers the engine::Object class
// that the classes here name as their base.
void RegisterEngineAssetBindings(lua_State* L) {
  // LoadAllAssets goes through LoadAll so that its type can be left out; the other methods are
  // bound straight to the bundle's own functions.
  ClassBuilder<engine::AssetBundle, engine::Object>(L, "AssetBundle")
      .Method("LoadAsset", Fn<&engine::AssetBundle::LoadAsset>)
      .Method("LoadAllAssets", Fn<&LoadAll>)
      .Method("Contains", Fn<&engine::AssetBundle::Contains>)
      .Method("GetAllAssetNames", Fn<&engine::AssetBundle::GetAllAssetNames>)
      .Method("GetAllScenePaths", Fn<&engine::AssetBundle::GetAllScenePaths>)
      .Method("Unload", Fn<&engine::AssetBundle::Unload>);
  ClassBuilder<engine::AssetBundleManifest, engine::Object>(L, "AssetBundleManifest")
      .Method("GetAllDependencies", Fn<&engine::AssetBundleManifest::GetAllDependencies>)
      .Method("GetDirectDependencies", Fn<&engine::AssetBundleManifest::GetDirectDependencies>)
      .Method("GetAllAssetBundles", Fn<&engine::AssetBundleManifest::GetAllAssetBundles>)
      .Method("GetAllAssetBundlesWithVariant", Fn<&engine::AssetBundleManifest::GetAllAssetBundlesWithVariant>);

  ClassBuilder<engine::Material, engine::Object>(L, "Material")
      .Property("shaderName", Fn<&engine::Material::shaderName>)
      .Method("SetFloat", Fn<&engine::Material::SetFloat>)
      .Method("GetFloat", Fn<&engine::Material::GetFloat>)
      .Method("HasFloat", Fn<&engine::Material::HasFloat>);
  // A material or texture read from a bundle keeps its bytes.
  ClassBuilder<engine::MaterialData>::Extend<engine::Material>(L).Property("bytes", Fn<&Bytes<engine::MaterialData>>);
  // Both properties read the same member: text hands it over directly, bytes as a new ByteArray.
  ClassBuilder<engine::TextAsset, engine::Object>(L, "TextAsset")
      .Property("text", Getter<&engine::TextAsset::bytes>)
      .Property("bytes", Fn<&Bytes<engine::TextAsset>>);
  ClassBuilder<engine::Texture2D, engine::Object>(L, "Texture2D")
      .Property("width", Fn<&engine::Texture2D::width>)
      .Property("height", Fn<&engine::Texture2D::height>);
  // Adds to the class scripts know as Texture2D, though the getter itself needs a TextureImage.
  ClassBuilder<engine::TextureImage>::Extend<engine::Texture2D>(L).Property("bytes", Fn<&Bytes<engine::TextureImage>>);
  ClassBuilder<engine::Sprite, engine::Object>(L, "Sprite")
      .Property("bytes", Fn<&Bytes<engine::Sprite>>)
      .Property("width", Getter<&engine::Sprite::width>)
      .Property("height", Getter<&engine::Sprite::height>)
      .Property("border", Field<&engine::Sprite::border>);
  ClassBuilder<engine::AudioClip, engine::Object>(L, "AudioClip").Property("bytes", Fn<&Bytes<engine::AudioClip>>);
  // GetSprites answers with the names in the atlas, not with Sprite objects; a name from that list
  // is what GetSprite takes.
  ClassBuilder<engine::SpriteAtlas, engine::Object>(L, "SpriteAtlas")
      .Property("spriteCount", Fn<&SpriteCount>)
      .Method("GetSprites", Getter<&engine::SpriteAtlas::spriteNames>)
      .Method("GetSprite", Fn<&AtlasSprite>);
  // The same function also stands behind GameObject.Instantiate, so a change to its parameters
  // changes both script calls.
  ClassBuilder<engine::Prefab, engine::Object>(L, "Prefab").Method("Instantiate", Fn<&engine::Prefab::Instantiate>);
}

}  // namespace script
