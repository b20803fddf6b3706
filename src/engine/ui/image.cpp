/*
 * Holds the sprite by handle, so an image whose sprite is destroyed or has no texture falls back
 * to the white texture.
 */
#include "engine/assets/asset_types.h"
#include "engine/ui/ui.h"

namespace engine {

Sprite* Image::sprite() const { return ResolveAs<Sprite>(sprite_); }

void Image::set_sprite(Sprite* sprite) {
  sprite_ = sprite ? sprite->handle() : ObjectHandle{};
  SetAllDirty();
}

Texture2D* Image::mainTexture() const {
  const Sprite* s = sprite();
  Texture2D* t = s ? s->texture() : nullptr;
  return t ? t : Texture2D::whiteTexture();
}

}  // namespace engine
