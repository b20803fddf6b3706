/*
 * Attaches a resource manager to the game object and answers atlas requests through the live
 * instance, turning a missing manager or a thrown load error into a logged null.
 */
#include "resources/game_manager_services.h"

#include "boot/game_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "resources/resource_manager.h"

namespace resources {

void AddResourceManager(boot::GameManager& gm, ManifestFetch fetch) {
  ResourceManager* rm = gm.gameObject()->AddComponent<ResourceManager>();
  rm->UseManifestFetch(std::move(fetch));
  rm->Init();
}

engine::SpriteAtlas* LoadSpriteAtlasFromBundle(const std::string& abname, const std::string& assetname) {
  ResourceManager* rm = ResourceManager::instance();
  if (!rm) {
    engine::LogWarning("AtlasRequestedCallback " + assetname + ": no resource manager yet, no atlas handed over");
    return nullptr;
  }
  try {
    // The load throws when the bundle's read failed or its dependency list cannot be had; null is
    // returned in that case too.
    return rm->LoadSpriteAtlas(abname, assetname);
  } catch (const std::exception& e) {
    engine::LogError(std::string("AtlasRequestedCallback ") + assetname + ": " + e.what());
    return nullptr;
  }
}

}  // namespace resources
