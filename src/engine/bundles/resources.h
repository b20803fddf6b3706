// Built-in resources: the files under the package's "Resources" folder, addressed
// by path without extension ("UI/Prefab/Common/LogView"). Loaded assets stay cached
// until UnloadUnusedAssets.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "engine/assets/asset_types.h"
#include "engine/bundles/prefab.h"

namespace engine {

class Resources {
 public:
  // Sets the folder that holds the built-in resources.
  static void SetRoot(std::string folder);

  // Loads a text asset; nullptr when no file has that path. The asset is owned by
  // the resource cache.
  static TextAsset* LoadText(const std::string& path);

  // Loads a sprite atlas described by a text file (assets.h), with its texture, an
  // image file beside it; nullptr if none, or when it or its texture is broken (logged).
  static SpriteAtlas* LoadSpriteAtlas(const std::string& path);

  // Loads an image file (PNG, JPEG) as a sprite, decoded once; nullptr when no file
  // has that path or it does not decode (logged). Owned by the resource cache.
  static Sprite* LoadSprite(const std::string& path);

  // Loads an object template (a prefab node in JSON, see prefab.h); nullptr when no
  // file has that path or it does not parse (logged). Owned by the resource cache.
  static Prefab* LoadPrefab(const std::string& path);

  // Drops cached assets; objects that scripts still hold are seen as destroyed.
  static void UnloadUnusedAssets();

  // Marks the player unloaded (the last step of quitting).
  static void UnloadPlayer();
  static bool playerUnloaded();
};

}  // namespace engine
