/*
 * Decodes PNG or JPEG bytes into tightly packed RGBA rows and hands them to a texture. Each
 * failure throws before the last step, the only one that touches the texture.
 */
#include "engine/assets/image_decode.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

namespace engine {

void DecodeImageInto(std::string_view bytes, const std::string& what, Texture2D& texture) {
  auto fail = [&](const std::string& reason) {
    return std::runtime_error("failed to decode image '" + what + "': " + reason);
  };
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw fail("file too large");
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) throw fail(SDL_GetError());
  // The argument 1 makes IMG_Load_RW close rw itself, also when decoding fails.
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> decoded(IMG_Load_RW(rw, 1), SDL_FreeSurface);
  if (!decoded) throw fail(IMG_GetError());
  if (decoded->w > kMaxImageSide || decoded->h > kMaxImageSide)
    throw fail("larger than " + std::to_string(kMaxImageSide) + " pixels a side");
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> rgba(
      SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
  if (!rgba) throw fail(SDL_GetError());
  const int w = rgba->w, h = rgba->h;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
  const auto* src = static_cast<const std::uint8_t*>(rgba->pixels);
  // SDL may pad rows, so pitch can exceed w * 4. Copying row by row drops the padding: with w = 3,
  // row 2 starts at byte 24 of pixels whatever the pitch.
  for (int y = 0; y < h; ++y)
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * w * 4, src + y * rgba->pitch, w * 4);
  texture.SetPixels(w, h, std::move(pixels));
}

}  // namespace engine
