// The sprite-atlas request event: raised when a sprite whose atlas is not loaded yet
// is first shown. The handler must hand an atlas (or none) to the callback before
// it returns.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <string>

#include "engine/assets/assets.h"

namespace engine {

using AtlasCallback = std::function<void(SpriteAtlas*)>;
using AtlasRequestHandler = std::function<void(const std::string& tag, const AtlasCallback& callback)>;

class SpriteAtlasManager {
 public:
  // Replaces the handler of the request event (an empty function removes it).
  static void SetAtlasRequested(AtlasRequestHandler handler);
  // Raises the event for `tag`; returns the atlas handed over, or nullptr.
  static SpriteAtlas* RequestAtlas(const std::string& tag);
};

}  // namespace engine
