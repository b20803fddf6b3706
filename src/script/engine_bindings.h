// The engine's own script surface: Debug, Application, Time, Timer, Object, Component,
// GameObject, Task, Queue, HashSet, and the assets bundles hold:
//
//   AssetBundle: LoadAsset(name, Type), LoadAllAssets([Type]), Contains(name),
//     GetAllAssetNames(), GetAllScenePaths(), Unload(unloadAllLoadedObjects)
//   AssetBundleManifest: GetAllDependencies(name), GetDirectDependencies(name),
//     GetAllAssetBundles(), GetAllAssetBundlesWithVariant() (lists as tables)
//   TextAsset (text, bytes), Sprite (bytes, width, height, border), Texture2D
//     (width, height; bytes when read from a bundle), Material (shaderName,
//     SetFloat, GetFloat, HasFloat; bytes when read from a bundle), AudioClip
//     (bytes), SpriteAtlas (spriteCount, GetSprites(), GetSprite(name)), Prefab
//     (Instantiate([parent])), GameObject.Instantiate(prefab[, parent]),
//     GameObject.DontDestroyOnLoad(root) (so that it survives LoadScene)
//
// Types are passed as class tables (script/asset_values.h). The UI widgets' surface
// is the components' (see components/bindings.h).
#pragma once

#include <lua.hpp>

namespace script {

// Registers the engine's classes in L's state (once; later calls do nothing).
void RegisterEngineBindings(lua_State* L);

}  // namespace script
