/*
 * Converts between asset types and their names by scanning one table, and decides which stored
 * type answers a request.
 */
#include "engine/assets/asset_types.h"

#include <array>
#include <utility>

namespace engine {
namespace {

constexpr std::array<std::pair<AssetType, const char*>, 9> kNames{{
    {AssetType::Object, "Object"},
    {AssetType::GameObject, "GameObject"},
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::Texture2D, "Texture2D"},
    {AssetType::Material, "Material"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::SpriteAtlas, "SpriteAtlas"},
    {AssetType::AssetBundleManifest, "AssetBundleManifest"},
}};

}  // namespace

const char* AssetTypeName(AssetType type) {
  for (const auto& [t, name] : kNames)
    if (t == type) return name;
  // Reached only for a value outside the table.
  return "Object";
}

std::optional<AssetType> ParseAssetType(std::string_view name) {
  for (const auto& [t, n] : kNames)
    if (name == n) return t;
  return std::nullopt;
}

// Apart from Object the match is exact: a stored Sprite answers Sprite and Object, but not
// Texture2D.
bool IsAssetOfType(AssetType stored, AssetType wanted) { return wanted == AssetType::Object || stored == wanted; }

}  // namespace engine
