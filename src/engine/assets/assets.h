// Asset objects that scripts and the shell hold by identity: text assets and
// sprite atlases. Later asset kinds derive from Asset too.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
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

class Sprite;
class Texture2D;

// A set of sprites packed under one tag, described by a text file: one sprite a
// line, either a name alone, or "NAME X Y WIDTH HEIGHT" for a rectangle (pixels
// from the top left) of the atlas's texture, which a line "texture NAME" names.
class SpriteAtlas : public Asset {
 public:
  SpriteAtlas();
  ~SpriteAtlas() override;
  // Reads the description; throws std::runtime_error "failed to read sprite atlas
  // '<what>': <reason>" for a rectangle line that is not five fields of whole numbers.
  static std::unique_ptr<SpriteAtlas> Parse(std::string_view text, const std::string& what);

  std::vector<std::string> spriteNames;
  // The texture named by the description ("" when none).
  const std::string& textureName() const { return textureName_; }
  // Gives the atlas its texture (not owned) and makes the sprites of the rectangles;
  // a rectangle outside the texture is an error (std::runtime_error) and none is made.
  void SetTexture(Texture2D* texture);
  // The sprite of that name, owned by the atlas; nullptr when the atlas has no
  // texture or no rectangle of that name.
  Sprite* GetSprite(std::string_view name) const;
  const char* TypeName() const override { return "SpriteAtlas"; }

 private:
  struct Entry;
  std::string textureName_;
  std::vector<Entry> entries_;
};

}  // namespace engine
