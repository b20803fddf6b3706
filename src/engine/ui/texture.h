// Textures: 2D images as UI graphics draw them, and the engine's default white
// texture that graphics without a texture of their own draw with.
//
// Thread safety: main thread only.
#pragma once

#include "engine/assets/assets.h"

namespace engine {

class Texture2D : public Asset {
 public:
  Texture2D(int width, int height) : width_(width), height_(height) {}
  int width() const { return width_; }
  int height() const { return height_; }

  // The default white texture (4 x 4, named "white"); lives for the process.
  static Texture2D* whiteTexture();

  const char* TypeName() const override { return "Texture2D"; }

 private:
  int width_;
  int height_;
};

}  // namespace engine
