// What the resource subsystem does for GameManager, called by the World's services:
// adding the resource manager when bundles are in use, and loading a bundled sprite
// atlas for the sprite-atlas hook. (The scripts bundle joins each script state's
// loader when the resource bindings are registered, see bindings.h.)
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "resources/resource_manager.h"

namespace boot {
class GameManager;
}

namespace engine {
class SpriteAtlas;
}

namespace resources {

// Adds a ResourceManager to gm's object, hands it `fetch` (see
// ResourceManager::UseManifestFetch; empty: none) and calls its Init.
void AddResourceManager(boot::GameManager& gm, ManifestFetch fetch = {});

// The sprite atlas `assetname` of bundle `abname` from the resource manager; nullptr,
// logged, when there is no manager yet or the load fails. The asset cache owns it.
engine::SpriteAtlas* LoadSpriteAtlasFromBundle(const std::string& abname, const std::string& assetname);

}  // namespace resources
