/*
 * Replaces a texture's size and pixels together, and builds the shared white texture on first
 * request.
 */
#include "engine/assets/texture.h"

#include <stdexcept>

namespace engine {

// Negative sizes are refused before the casts, which would wrap them; 4 x 4 needs 64 bytes.
void Texture2D::SetPixels(int width, int height, std::vector<std::uint8_t> rgba) {
  if (width < 0 || height < 0 || rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
    throw std::invalid_argument("texture pixels do not match the size");
  width_ = width;
  height_ = height;
  pixels_ = std::move(rgba);
}

Texture2D* Texture2D::whiteTexture() {
  static Texture2D* white = [] {
    auto* t = new Texture2D(4, 4);
    t->SetPixels(4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 255));
    t->set_name("white");
    return t;
  }();
  return white;
}

}  // namespace engine
