/*
 * Holds one replaceable handler and asks it for an atlas by tag, giving nullptr when no handler is
 * set.
 */
#include "engine/assets/sprite_atlas_event.h"

namespace engine {
namespace {
AtlasRequestHandler& Handler() {
  static AtlasRequestHandler handler;
  return handler;
}
}  // namespace

void SpriteAtlasManager::SetAtlasRequested(AtlasRequestHandler handler) { Handler() = std::move(handler); }

SpriteAtlas* SpriteAtlasManager::RequestAtlas(const std::string& tag) {
  SpriteAtlas* got = nullptr;
  // The callback writes to a local variable, so it must not be kept and called after the handler
  // returns.
  if (Handler()) Handler()(tag, [&got](SpriteAtlas* atlas) { got = atlas; });
  return got;
}

}  // namespace engine
