// The script surface of the resource subsystem:
//
//   ResourceManager (component; ResourceManager.instance)
//     static  GetABNameHash(abname), ConcatString(a, b[, c[, d]]), ReadAB(fileName),
//             ReadABAsync(fileName, fn(bundle)) -> unstarted task, assetLoadedList,
//             downloadThreadMax, assetCacheCount
//     methods Init(), ExistsAB(abname), ExistsDownloadAB(abname), IsCacheAB(abname),
//             RemapVariantName(fileName), IsLoaded(path), IsLoadedAB(fileName),
//             LoadAssetBundle(fileName), LoadABAsync(fileName, fn(path), path) -> task,
//             LoadAssetBundleAsync(fileName) -> task, LoadAsync(path, fn(path)),
//             LoadAsync(path, Type, fn(asset)), Load(path, Type),
//             LoadAssetAsync(abname, assetname, Type, fn(asset)) -> unstarted task,
//             LoadAsset(abname, assetname, Type), LoadSpriteAtlas(path),
//             LoadSpriteAtlas(abname, assetname), LoadScene(name, fn()),
//             LoadSceneAdditive(name[, fn()]), Clear()
//     fields  downloadThreadCount (read)
//   AssetLoadedList (ResourceManager.assetLoadedList): Count, ContainsKey(abname),
//     Get(abname, Type, assetname)
//
// The assets bundles hold (AssetBundle, AssetBundleManifest, TextAsset, Sprite,
// Texture2D, Material, AudioClip, SpriteAtlas, Prefab) and GameObject.Instantiate are
// the engine's surface (script/engine_bindings.h), registered first.
//
// Registering also puts the scripts bundle (script_bundle_source.h) first among the
// state's module sources.
//
// Types are passed as class tables (TextAsset, GameObject, Object, ...); a class
// that is no asset type is an argument error.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

namespace resources {

void RegisterResourceBindings(lua_State* L);

}  // namespace resources
