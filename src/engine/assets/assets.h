// Asset objects that scripts and the shell hold by identity: text assets and
// sprite atlases. Later asset kinds derive from Asset too.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Asset : public Object {
 public:
  const char* TypeName() const override { return "Object"; }
};

// A text or binary file as an asset.
class TextAsset : public Asset {
 public:
  std::string bytes;
  const char* TypeName() const override { return "TextAsset"; }
};

// A set of sprites packed under one tag.
class SpriteAtlas : public Asset {
 public:
  std::vector<std::string> spriteNames;
  const char* TypeName() const override { return "SpriteAtlas"; }
};

}  // namespace engine
