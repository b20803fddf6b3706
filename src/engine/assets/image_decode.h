// Image files (PNG, JPEG) decoded to pixels, once, when a texture or sprite is loaded.
// The format is told by the file's signature, and the size by its header, which is
// checked before any pixel memory is taken: decoding holds one RGBA copy of the
// image beside the file's bytes.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/assets/texture.h"

namespace engine {

// The largest width or height accepted, in pixels.
inline constexpr int kMaxImageSide = 8192;

enum class ImageFormat { Png, Jpeg };

struct ImageHeader {
  ImageFormat format = ImageFormat::Png;
  int width = 0;
  int height = 0;
};

// The format and size of the image in `bytes`, read from its header without
// decoding pixels. Throws engine::Error "failed to decode image '<what>':
// <reason>" for bytes that are no PNG or JPEG by their signature, a malformed
// header, or a claimed width or height of 0 or above kMaxImageSide.
ImageHeader ReadImageHeader(std::string_view bytes, const std::string& what);

// Decodes `bytes` into `texture` (size and pixels). Throws engine::Error as
// ReadImageHeader does, and for pixel data that does not decode; the texture is
// unchanged then.
void DecodeImageInto(std::string_view bytes, const std::string& what, Texture2D& texture);

}  // namespace engine
