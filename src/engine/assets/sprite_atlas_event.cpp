/*
 * Keeps one handler for the process, emptied on a run reset, and turns its callback answer into a
 * return value.
 */
#include "engine/assets/sprite_atlas_event.h"

#include "engine/core/run_state.h"

namespace engine {
namespace {
AtlasRequestHandler& Handler() {
  static AtlasRequestHandler handler;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { handler = nullptr; });
  return handler;
}
}  // namespace

void SpriteAtlasManager::SetAtlasRequested(AtlasRequestHandler handler) { Handler() = std::move(handler); }

SpriteAtlas* SpriteAtlasManager::RequestAtlas(const std::string& tag) {
  SpriteAtlas* got = nullptr;
  // The callback writes to a local, so it must not be called after RequestAtlas returns.
  if (Handler()) Handler()(tag, [&got](SpriteAtlas* atlas) { got = atlas; });
  return got;
}

}  // namespace engine
