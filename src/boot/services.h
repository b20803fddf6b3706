// The services GameManager calls in the subsystems above it: the installer flow,
// the resource manager and bundled sprite atlases. The World implements them and
// hands them to every GameManager it creates.
//
// Thread safety: main thread only.
#pragma once

#include <string>

#include "engine/core/task.h"

namespace engine {
class SpriteAtlas;
}

namespace boot {

class GameManager;

class Services {
 public:
  virtual ~Services() = default;

  // The installer flow that InstallerBegin runs; it ends by calling gm.InstallerEnd()
  // when the script world may start.
  virtual engine::Task InstallerFlow(GameManager& gm) = 0;
  // Adds the resource manager to gm's object and reads the bundle manifest (bundles
  // in use). Failures are logged, never thrown.
  virtual void AddResourceManager(GameManager& gm) = 0;
  // The sprite atlas `assetname` of the bundle `abname`, loaded at once; nullptr
  // (logged) when it cannot be loaded. The atlas is owned by the asset cache.
  virtual engine::SpriteAtlas* LoadSpriteAtlasFromBundle(const std::string& abname, const std::string& assetname) = 0;
};

}  // namespace boot
