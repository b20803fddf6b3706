/*
 * Loads a built-in asset one frame after the call, treating every type name but "SpriteAtlas" as
 * text, and passes the result to the script callback.
 */
#include "installer/resources_load.h"

#include "engine/assets/assets.h"
#include "engine/bundles/resources.h"

namespace installer {

engine::Task CoResourcesLoadAsync(std::string path, std::string typeName, script::Function callback) {
  co_await engine::NextFrame{};
  engine::Object* asset = nullptr;
  if (typeName == "SpriteAtlas")
    asset = engine::Resources::LoadSpriteAtlas(path);
  else
    asset = engine::Resources::LoadText(path);
  callback(asset);
}

}  // namespace installer
