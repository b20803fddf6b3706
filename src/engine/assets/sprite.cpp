/*
 * Makes sprites and textures from encoded image bytes. A sprite refers to its texture by handle,
 * and one from FromImage owns the texture too.
 */
#include "engine/assets/asset_types.h"
#include "engine/assets/image_decode.h"

namespace engine {

Sprite::Sprite(Texture2D* texture, SpriteRect rect) : width(rect.width), height(rect.height), rect_(rect) {
  if (texture) texture_ = texture->handle();
}

Sprite::~Sprite() = default;

std::unique_ptr<Sprite> Sprite::FromImage(std::string bytes, const std::string& what) {
  // Starts empty and gets its size from decoding, so the sprite's rectangle can be made only
  // afterwards.
  auto texture = std::make_unique<Texture2D>(0, 0);
  DecodeImageInto(bytes, what, *texture);
  texture->set_name(what);
  auto sprite = std::make_unique<Sprite>(texture.get(), SpriteRect{0, 0, texture->width(), texture->height()});
  sprite->bytes = std::move(bytes);
  sprite->ownTexture_ = std::move(texture);
  return sprite;
}

Texture2D* Sprite::texture() const { return ResolveAs<Texture2D>(texture_); }

TextureImage::TextureImage(std::string imageBytes, const std::string& what)
    : Texture2D(0, 0), bytes(std::move(imageBytes)) {
  // Reads the member, since imageBytes has already been moved from.
  DecodeImageInto(bytes, what, *this);
}

}  // namespace engine
