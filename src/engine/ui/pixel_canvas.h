// The pixel canvas: the UI renderer's drawing of axis-aligned rectangles into a
// picture of 8-bit red, green, blue and alpha bytes, rows from the top.
//
// Rectangles arrive in screen pixels as floats; their edges round to the nearest
// pixel edge, so rectangles that abut leave no seam and one that reaches the
// picture's edge fills its last column. A rectangle with an edge that is not a
// finite number draws nothing. Everything is cut to the clip rectangle. Colours
// that are opaque are copied, others blended ("source over"); texture pixels are
// sampled nearest, and texture coordinates outside 0..1 repeat the region.
//
// Thread safety: one canvas per thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/color.h"

namespace engine {

// A rectangle of whole pixels: [x0, x1) x [y0, y1), from the top left.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// A rectangle in screen pixels from the top left, as floats.
struct ScreenRect {
  float x0, y0, x1, y1;
};

// A colour as bytes.
struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Rgba&) const = default;
};

// A widget's colour as bytes: each channel clamped to 0..1 (NaN as 0) and rounded.
Rgba ToRgba(const Color& colour);

// Pixels to sample from: `width` x `height` RGBA bytes, rows from the top, and the
// region of them that texture coordinates 0..1 cover.
struct TextureView {
  const std::uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  PixelRect region;  // within the texture; the whole texture when empty
};

// Where in the region a rectangle's corners sample: s across, t up (0 at the
// region's bottom), in fractions of the region.
struct TexCoords {
  float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

// Accepts a pixel of the rectangle being drawn, by its place in the rectangle
// (fractions from its lower left); used for radial fills.
class PixelMask {
 public:
  virtual ~PixelMask() = default;
  virtual bool Covers(float fx, float fy) const = 0;
};

class PixelCanvas {
 public:
  // A canvas over `pixels` (width x height x 4 bytes, kept by the caller).
  PixelCanvas(std::uint8_t* pixels, int width, int height);

  // The pixels covered by the rectangle: rounded, or empty when not finite.
  static PixelRect Snap(const ScreenRect& r);

  // Cuts every following draw to `clip` within the picture (the whole picture
  // when `clip` is null).
  void SetClip(const PixelRect* clip);
  const PixelRect& clip() const { return clip_; }

  void Clear(Rgba colour);
  // Fills the rectangle with the colour (blended unless opaque).
  void Fill(const ScreenRect& r, Rgba colour, const PixelMask* mask = nullptr);
  // Draws the texture's region over the rectangle, tinted by the colour.
  void Draw(const ScreenRect& r, const TextureView& texture, const TexCoords& coords, Rgba tint,
            const PixelMask* mask = nullptr);
  // Blends the colour through a coverage mask of `width` x `height` bytes (0 none,
  // 255 full) whose top left lands on the pixel (x, y).
  void Coverage(int x, int y, const std::uint8_t* mask, int width, int height, Rgba colour);

 private:
  std::uint8_t* pixels_;
  int width_, height_;
  PixelRect clip_;
  std::vector<int> columns_;  // texel column of each pixel column, reused between draws
};

}  // namespace engine
