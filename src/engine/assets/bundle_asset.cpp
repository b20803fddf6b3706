/*
 * Turns one record read from a bundle into an engine object of the matching type. Most payloads
 * are moved into the object as they are, while atlas, prefab and manifest payloads are parsed from
 * text. Making an object uses up the record's payload but leaves its name.
 */
#include "engine/assets/bundle_asset.h"

#include <sstream>

#include "engine/assets/asset_types.h"
#include "engine/assets/bundle_manifest.h"
#include "engine/assets/prefab.h"

namespace engine {
namespace {

// Splits at newlines, dropping a trailing carriage return and then blank lines, so "a\r\n\r\nb"
// gives a and b.
std::vector<std::string> SpriteNames(const std::string& lines) {
  std::vector<std::string> names;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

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
    case AssetType::TextAsset:
      out = WithBytes<TextAsset>(std::move(r.payload));
      break;
    case AssetType::Sprite: {
      auto a = std::make_unique<Sprite>();
      a->bytes = std::move(r.payload);
      a->width = r.width;
      a->height = r.height;
      out = std::move(a);
      break;
    }
    case AssetType::Texture2D:
      out = std::make_unique<TextureImage>(r.width, r.height, std::move(r.payload));
      break;
    case AssetType::Material:
      out = std::make_unique<MaterialData>(std::move(r.payload));
      break;
    case AssetType::AudioClip:
      out = WithBytes<AudioClip>(std::move(r.payload));
      break;
    case AssetType::SpriteAtlas: {
      auto a = std::make_unique<SpriteAtlas>();
      a->spriteNames = SpriteNames(r.payload);
      out = std::move(a);
      break;
    }
    case AssetType::GameObject:
      // A parse error names bundle and asset, as in "ui_login/LoginPanel", and leaves the payload
      // in the record.
      out = std::make_unique<Prefab>(ParsePrefabNode(r.payload, bundleName + "/" + r.name));
      break;
    case AssetType::AssetBundleManifest:
      out = AssetBundleManifest::Parse(r.payload, bundleName + "/" + r.name);
      break;
    // Returning here keeps set_name below from being called on a null pointer.
    case AssetType::Object:
      return nullptr;
  }
  // Swapping with an empty string gives the buffer back, which clear() need not do; this matters
  // for the parsed types, whose text was not moved out.
  std::string().swap(r.payload);
  out->set_name(r.name);
  return out;
}

}  // namespace engine
