#include "support/png_image.h"

#include <cstring>

#include <SDL.h>
#include <SDL_image.h>
#include <zlib.h>

namespace testsupport {
namespace {

// The surface points into p.rgba without copying, so p must outlive it and hold width * height * 4
// bytes.
SDL_Surface* SurfaceOf(const Picture& p) {
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(p.rgba.data()), p.width, p.height, 32,
                                            p.width * 4, SDL_PIXELFORMAT_RGBA32);
}

// The bytes `save` writes for the picture's surface; empty when it fails.
template <class Save>
std::string Encode(const Picture& picture, Save save) {
  SDL_Surface* s = SurfaceOf(picture);
  std::string out;
  if (!s) return out;
  std::vector<char> buffer(1 << 22);
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  if (save(s, rw) == 0) out.assign(buffer.data(), static_cast<std::size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return out;
}

}  // namespace

std::string EncodePng(const Picture& picture) {
  return Encode(picture, [](SDL_Surface* s, SDL_RWops* rw) { return IMG_SavePNG_RW(s, rw, 0); });
}

std::string EncodeJpeg(const Picture& picture) {
  return Encode(picture, [](SDL_Surface* s, SDL_RWops* rw) { return IMG_SaveJPG_RW(s, rw, 0, 90); });
}

std::string ClaimImageSize(std::string bytes, std::uint32_t width, std::uint32_t height) {
  auto put = [&](std::size_t at, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
  };
  if (bytes.compare(0, 4, "\x89PNG") == 0) {  // IHDR: length, type, width, height, ..., CRC at 29
    put(16, width, 4);
    put(20, height, 4);
    put(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17)), 4);
    return bytes;
  }
  for (std::size_t at = 2; at + 9 < bytes.size();
       at += 2 + ((static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]))) {
    unsigned char marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker >= 0xC0 && marker <= 0xC2) {  // a frame header: length, precision, height, width
      put(at + 5, height, 2);
      put(at + 7, width, 2);
      break;
    }
  }
  return bytes;
}

Picture SolidPicture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = r;
    p.rgba[i + 1] = g;
    p.rgba[i + 2] = b;
    p.rgba[i + 3] = a;
  }
  return p;
}

Picture ReadPng(const std::string& path) {
  Picture p;
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (!loaded) return p;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) return p;
  p.width = s->w;
  p.height = s->h;
  p.rgba.resize(static_cast<std::size_t>(s->w) * s->h * 4);
  // Rows are copied one at a time because a surface's pitch may be larger than w * 4, while rgba
  // has no padding.
  for (int y = 0; y < s->h; ++y)
    std::memcpy(p.rgba.data() + static_cast<std::size_t>(y) * s->w * 4,
                static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, s->w * 4);
  SDL_FreeSurface(s);
  return p;
}

bool WritePng(const std::string& path, const Picture& picture) {
  SDL_Surface* s = SurfaceOf(picture);
  if (!s) return false;
  bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace testsupport
