/*
 * Looks a script module up as a text asset of the scripts bundle, with dots turned into slashes:
 * "a.b.c" is asked for as "a/b/c". No manager, a failed bundle load and an absent asset all end as
 * nullopt, so the caller sees one kind of miss.
 */
#include "resources/script_bundle_source.h"

#include <algorithm>

#include "engine/core/log.h"
#include "resources/resource_manager.h"

namespace resources {

std::optional<std::string> ScriptFromBundle(const std::string& module) {
  ResourceManager* rm = ResourceManager::instance();
  if (!rm) return std::nullopt;
  engine::AssetBundle* bundle = nullptr;
  try {
    bundle = rm->LoadAssetBundle(ResourceManager::GetABNameHash(kScriptBundleName));
  } catch (const std::exception& e) {
    engine::LogWarning(std::string("failed to read the scripts bundle: ") + e.what());
    return std::nullopt;
  }
  if (!bundle) return std::nullopt;
  std::string name = module;
  std::replace(name.begin(), name.end(), '.', '/');
  auto* text = dynamic_cast<engine::TextAsset*>(bundle->LoadAsset(name, engine::AssetType::TextAsset));
  if (!text) return std::nullopt;
  return text->bytes;
}

}  // namespace resources
