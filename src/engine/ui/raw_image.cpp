/*
 * Holds the texture by handle and resolves it at each use, so a destroyed texture falls back to
 * white.
 */
#include "engine/ui/raw_image.h"

#include "engine/assets/texture.h"

namespace engine {

Texture2D* RawImage::texture() const { return ResolveAs<Texture2D>(texture_); }

void RawImage::set_texture(Texture2D* texture) {
  texture_ = texture ? texture->handle() : ObjectHandle{};
  SetMaterialDirty();
}

Texture2D* RawImage::mainTexture() const {
  Texture2D* t = texture();
  return t ? t : Texture2D::whiteTexture();
}

}  // namespace engine
