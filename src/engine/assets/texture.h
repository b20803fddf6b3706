// Textures: 2D images as UI graphics draw them, and the engine's default white
// texture that graphics without a texture of their own draw with.
//
// Pixels are 8-bit red, green, blue and alpha, row after row from the top row. A
// texture without pixels (made with a size only) is drawn white.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/assets/assets.h"

namespace engine {

class Texture2D : public Asset {
 public:
  Texture2D(int width, int height) : width_(width), height_(height) {}
  int width() const { return width_; }
  int height() const { return height_; }

  // The pixels, width x height x 4 bytes, or empty when the texture has none.
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Replaces size and pixels. Throws std::invalid_argument, changing nothing, unless
  // `rgba` holds width x height x 4 bytes.
  void SetPixels(int width, int height, std::vector<std::uint8_t> rgba);

  // The default white texture (4 x 4, named "white"); lives for the process.
  static Texture2D* whiteTexture();

  const char* TypeName() const override { return "Texture2D"; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace engine
