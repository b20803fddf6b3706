/*
 * Fills two static hooks of GameManager with lambdas that capture nothing, so each looks up its
 * object when it is called, not when Install runs.
 */
#include "resources/install.h"

#include "boot/game_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "resources/resource_manager.h"

namespace resources {

void Install() {
  boot::GameManager::addResourceManager = [](boot::GameManager& gm) {
    gm.gameObject()->AddComponent<ResourceManager>()->Init();
  };
  boot::GameManager::loadSpriteAtlasFromBundle = [](const std::string& abname,
                                                    const std::string& assetname) -> engine::SpriteAtlas* {
    ResourceManager* rm = ResourceManager::instance();
    if (!rm) {
      engine::LogWarning("AtlasRequestedCallback " + assetname + ": no resource manager yet, no atlas handed over");
      return nullptr;
    }
    // A missing manifest or a failed bundle read can make this load throw; the hook turns a
    // std::exception into a log line and a null atlas.
    try {
      return rm->LoadSpriteAtlas(abname, assetname);
    } catch (const std::exception& e) {
      engine::LogError(std::string("AtlasRequestedCallback ") + assetname + ": " + e.what());
      return nullptr;
    }
  };
}

}  // namespace resources
