// Image files (PNG, JPEG) decoded to pixels, once, when a texture or sprite is loaded.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/ui/texture.h"

namespace engine {

// The largest width or height accepted, in pixels.
inline constexpr int kMaxImageSide = 8192;

// Decodes `bytes` into `texture` (size and pixels). Throws std::runtime_error
// "failed to decode image '<what>': <reason>" for bytes that are no PNG or JPEG
// image, or an image wider or taller than kMaxImageSide; the texture is unchanged then.
void DecodeImageInto(std::string_view bytes, const std::string& what, Texture2D& texture);

}  // namespace engine
