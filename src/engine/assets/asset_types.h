// The kinds of assets that bundles hold, by the type names scripts pass
// ("TextAsset", "GameObject", ...), and the asset objects of the kinds that are
// images to the shell: sprites and textures (decoded pixels and the image bytes),
// materials and audio clips. Text assets and sprite atlases are in assets.h,
// textures in texture.h, materials in material.h; prefabs and the bundle manifest
// belong to the bundles (engine/bundles/prefab.h, engine/bundles/bundle_manifest.h).
//
// Thread safety: main thread only (AssetTypeName and ParseAssetType anywhere).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/assets/assets.h"
#include "engine/assets/material.h"
#include "engine/assets/texture.h"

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

// A rectangle of a texture in pixels, from the texture's top-left corner.
struct SpriteRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A sprite: a rectangle of a texture. One made from an image file (a bundle's or a
// built-in resource's) keeps the file's bytes and owns its decoded texture; one
// handed out by a sprite atlas is a rectangle of the atlas's texture.
class Sprite : public Asset {
 public:
  Sprite() = default;
  // A rectangle of `texture` (not owned; seen as gone once destroyed).
  Sprite(Texture2D* texture, SpriteRect rect);
  ~Sprite() override;
  // Decodes an image file into a sprite over the whole image. Throws
  // std::runtime_error as DecodeImageInto does (image_decode.h).
  static std::unique_ptr<Sprite> FromImage(std::string bytes, const std::string& what);

  std::string bytes;  // the image file, for sprites made from one
  int width = 0;
  int height = 0;
  // Pixels at each edge that a sliced image keeps unscaled (canvas units on screen).
  struct Border {
    int left = 0, bottom = 0, right = 0, top = 0;
  } border;

  // The texture drawn, or nullptr when there is none (or it was destroyed).
  Texture2D* texture() const;
  const SpriteRect& rect() const { return rect_; }
  const char* TypeName() const override { return "Sprite"; }

 private:
  std::unique_ptr<Texture2D> ownTexture_;
  ObjectHandle texture_;
  SpriteRect rect_;
};

// A texture as a bundle stores it: the decoded image, with the image bytes.
class TextureImage : public Texture2D {
 public:
  // Decodes `imageBytes`; throws std::runtime_error as DecodeImageInto does.
  TextureImage(std::string imageBytes, const std::string& what);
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
