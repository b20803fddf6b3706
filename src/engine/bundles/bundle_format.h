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
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset_types.h"

namespace engine {

inline constexpr std::string_view kBundleIndexEntry = "bundle.json";
inline constexpr std::string_view kBundleFormat = "conch-bundle";
inline constexpr int kBundleFormatVersion = 1;
// The most a bundle may unpack to: its index, its payloads and the records built
// for them, together.
inline constexpr std::size_t kMaxBundleBytes = std::size_t{1} << 30;
// The largest index, and the largest payload that is read into a structure
// rather than kept as bytes (prefabs, scenes, manifests, sprite atlases).
inline constexpr std::size_t kMaxBundleTextBytes = std::size_t{4} << 20;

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

// True for the asset types whose payload is read into a structure (bounded by
// kMaxBundleTextBytes); scene payloads are always so read.
bool IsStructuredPayload(AssetType type);

// A bundle's index: its records with empty payloads, and the zip entry that holds
// each record's payload.
struct BundleIndex {
  BundleContents contents;
  std::vector<std::string> assetEntries;  // one per asset record, in order
  std::vector<std::string> sceneEntries;  // one per scene record, in order
};

// Reads the payload in `entry`, refusing one larger than `limit` bytes before
// anything is allocated for it.
using BundlePayloadReader = std::function<std::string(const std::string& entry, std::size_t limit)>;
// The unpacked size `entry` declares; 0 when it declares none or is missing (its
// read then reports it).
using BundleEntrySize = std::function<std::uint64_t(const std::string& entry)>;

// Reads a bundle file's bytes. Throws std::runtime_error "failed to read bundle
// '<source>': <reason>" for bytes that are no zip archive, a truncated or
// corrupted archive, a missing, malformed or too large index, an unknown asset
// type, an index entry whose payload is missing, and a bundle that would unpack
// to more than the bounds above. Memory taken stays within the sizes the archive
// declares, each payload held once.
BundleContents ParseBundle(std::string_view bytes, const std::string& source);

// The two steps of ParseBundle behind the archive. ParseBundleIndex reads the
// index text; ReadBundlePayloads fills the records from `read`, refusing an entry
// named twice and keeping every payload within its bound and the whole within
// kMaxBundleBytes (the index text counted). The sizes the entries declare
// (`declared`) are totalled against that bound before any is read. Both throw as
// ParseBundle does.
BundleIndex ParseBundleIndex(std::string_view text, const std::string& source);
BundleContents ReadBundlePayloads(BundleIndex index, std::size_t indexBytes, const BundleEntrySize& declared,
                                  const BundlePayloadReader& read, const std::string& source);

// Writes `contents` as a bundle file at `path`, replacing it. The same contents
// always give the same bytes (entries in name order, all with one fixed time).
// Throws std::runtime_error "failed to write bundle '<path>': <reason>".
void WriteBundleFile(const BundleContents& contents, const std::string& path);

}  // namespace engine
