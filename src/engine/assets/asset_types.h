// The kinds of assets that bundles hold, by the type names scripts pass
// ("TextAsset", "GameObject", ...), and the asset objects of the kinds that are
// only bytes to the shell: sprites and textures (image bytes and their size in
// pixels), materials and audio clips. Text assets and sprite atlases are in
// assets.h, prefabs in prefab.h, the bundle manifest in bundle_manifest.h.
//
// Thread safety: main thread only (AssetTypeName and ParseAssetType anywhere).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/assets.h"
#include "engine/ui/material.h"
#include "engine/ui/texture.h"

namespace engine {

// An asset type as loads ask for it. `Object` is the root type: any asset is one.
enum class AssetType {
  Object,
  GameObject,
  TextAsset,
  Sprite,
  Texture2D,
  Material,
  AudioClip,
  SpriteAtlas,
  AssetBundleManifest,
};

// The type's name as scripts and bundle indexes write it ("Texture2D").
const char* AssetTypeName(AssetType type);
// The type named `name`, or nullopt for a name that is no asset type.
std::optional<AssetType> ParseAssetType(std::string_view name);
// True when an asset stored as `stored` answers a load that asks for `wanted`.
bool IsAssetOfType(AssetType stored, AssetType wanted);

// Image bytes (PNG, JPEG, ...) with the image's size in pixels.
class Sprite : public Asset {
 public:
  std::string bytes;
  int width = 0;
  int height = 0;
  const char* TypeName() const override { return "Sprite"; }
};

// A texture as a bundle stores it: a texture of the image's size, with the image bytes.
class TextureImage : public Texture2D {
 public:
  TextureImage(int width, int height, std::string imageBytes) : Texture2D(width, height), bytes(std::move(imageBytes)) {}
  std::string bytes;
};

// A material as a bundle stores it: a material (default shader) with its serialized bytes.
class MaterialData : public Material {
 public:
  explicit MaterialData(std::string data) : bytes(std::move(data)) {}
  std::string bytes;
};

// Encoded audio (WAV, OGG, ...) as a bundle stores it.
class AudioClip : public Asset {
 public:
  std::string bytes;
  const char* TypeName() const override { return "AudioClip"; }
};

}  // namespace engine
