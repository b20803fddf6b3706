// The bundle file format: a zip archive whose entry "bundle.json" indexes the
// bundle's assets and scenes, each with the zip entry that holds its payload.
//
//   {"format": "conch-bundle", "version": 1, "name": "ui_login",
//    "assets": [{"name": "LoginPanel", "type": "GameObject", "entry": "a/0"},
//               {"name": "bg", "type": "Sprite", "entry": "a/1", "width": 64, "height": 32}],
//    "scenes": [{"name": "Login", "entry": "s/0"}]}
//
// Payloads by type: TextAsset, Material, AudioClip, Sprite and Texture2D hold their
// bytes as they are (images with "width" and "height" in the index); GameObject a
// prefab (prefab.h); SpriteAtlas one sprite name a line; AssetBundleManifest the
// manifest (bundle_manifest.h); a scene the same JSON as a prefab's "roots" form
// (scene_loading.h).
//
// Thread safety: the functions are safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_types.h"

namespace engine {

inline constexpr std::string_view kBundleIndexEntry = "bundle.json";
inline constexpr std::string_view kBundleFormat = "conch-bundle";
inline constexpr int kBundleFormatVersion = 1;
// The largest payload, and the largest sum of payloads, a bundle may unpack to.
inline constexpr std::size_t kMaxBundleBytes = std::size_t{1} << 30;

struct BundleAssetRecord {
  std::string name;
  AssetType type = AssetType::TextAsset;
  std::string payload;
  int width = 0;   // images only
  int height = 0;  // images only
};

struct BundleSceneRecord {
  std::string name;
  std::string payload;
};

// Everything one bundle file holds.
struct BundleContents {
  std::string name;  // the bundle name the file was built for
  std::vector<BundleAssetRecord> assets;
  std::vector<BundleSceneRecord> scenes;
};

// Reads a bundle file's bytes. Throws std::runtime_error "failed to read bundle
// '<source>': <reason>" for bytes that are no zip archive, a truncated or
// corrupted archive, a missing or malformed index, an unknown asset type, or an
// index entry whose payload is missing.
BundleContents ParseBundle(std::string_view bytes, const std::string& source);

// Writes `contents` as a bundle file at `path`, replacing it. Throws
// std::runtime_error "failed to write bundle '<path>': <reason>".
void WriteBundleFile(const BundleContents& contents, const std::string& path);

}  // namespace engine
