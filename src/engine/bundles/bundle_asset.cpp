/*
 * Turns one unpacked record into the object its type calls for, through a single switch. Plain
 * byte payloads are moved into the new object, while images, atlases, prefabs and manifests are
 * built from the payload without moving it. Those readers also get a "bundle/asset" label.
 */
#include "engine/bundles/bundle_asset.h"

#include "engine/assets/asset_types.h"
#include "engine/assets/texture.h"
#include "engine/bundles/bundle_manifest.h"
#include "engine/bundles/prefab.h"

namespace engine {
namespace {

template <class T>
std::unique_ptr<Object> WithBytes(std::string bytes) {
  auto a = std::make_unique<T>();
  a->bytes = std::move(bytes);
  return a;
}

}  // namespace

std::unique_ptr<Object> MakeBundleAsset(BundleAssetRecord& r, const std::string& bundleName) {
  std::unique_ptr<Object> out;
  switch (r.type) {
    case AssetType::TextAsset: out = WithBytes<TextAsset>(std::move(r.payload)); break;
    case AssetType::Sprite: out = Sprite::FromImage(r.payload, bundleName + "/" + r.name); break;
    case AssetType::Texture2D: out = std::make_unique<TextureImage>(r.payload, bundleName + "/" + r.name); break;
    case AssetType::Material: out = std::make_unique<MaterialData>(std::move(r.payload)); break;
    case AssetType::AudioClip: out = WithBytes<AudioClip>(std::move(r.payload)); break;
    case AssetType::SpriteAtlas: out = SpriteAtlas::Parse(r.payload, bundleName + "/" + r.name); break;
    case AssetType::GameObject:
      out = std::make_unique<Prefab>(ParsePrefabNode(r.payload, bundleName + "/" + r.name));
      break;
    case AssetType::AssetBundleManifest: out = AssetBundleManifest::Parse(r.payload, bundleName + "/" + r.name); break;
    case AssetType::Object: return nullptr;
  }
  // Swapping with a temporary gives up the string's capacity too, which clear() need not do. It
  // runs after the switch, so a reader that throws leaves the payload in the record.
  std::string().swap(r.payload);
  out->set_name(r.name);
  return out;
}

}  // namespace engine
