/*
 * Draws rectangles, textures and coverage masks into the caller's byte buffer. Each draw cuts its
 * pixel rectangle to clip_ and loops over what is left, but measures texel and mask positions
 * against the uncut rectangle, so clipping hides pixels without shifting the picture. SetClip
 * keeps clip_ inside the buffer, and the loops rely on that instead of testing each pixel. Blend
 * takes partial alpha only, so its callers deal with 0 and 255 first.
 */
#include "engine/ui/pixel_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Far beyond any picture, near enough that rounding stays in an int.
constexpr float kFar = 1e7f;

int Edge(float v) { return static_cast<int>(std::lround(std::clamp(v, -kFar, kFar))); }

// Rectangles that don't overlap give reversed edges, which empty() reports, so callers must test
// it before using the result.
PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

int Wrap(int i, int n) {
  // The remainder keeps the sign of i: with n = 4, -1 stays -1 and becomes 3 below, the last
  // texel.
  i %= n;
  return i < 0 ? i + n : i;
}

inline std::uint32_t Pack(Rgba c) {
  std::uint32_t v;
  const std::uint8_t b[4] = {c.r, c.g, c.b, c.a};
  // Copying the bytes keeps red first in memory whatever the machine's byte order.
  std::memcpy(&v, b, 4);
  return v;
}

// (a * b) / 255, rounded.
inline unsigned Mul(unsigned a, unsigned b) {
  // Divides by 255 without a division: 255 * 255 gives t = 65153, then (65153 + 254) >> 8 = 255,
  // so full times full stays full.
  const unsigned t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// Blends (r, g, b) at alpha `a` (1..254) over the pixel.
inline void Blend(std::uint8_t* d, unsigned r, unsigned g, unsigned b, unsigned a) {
  // The weights add up to 255, so the two rounded terms can't overflow a byte: with both channels
  // at 255 they are a and 255 - a.
  const unsigned k = 255 - a;
  d[0] = static_cast<std::uint8_t>(Mul(r, a) + Mul(d[0], k));
  d[1] = static_cast<std::uint8_t>(Mul(g, a) + Mul(d[1], k));
  d[2] = static_cast<std::uint8_t>(Mul(b, a) + Mul(d[2], k));
  d[3] = static_cast<std::uint8_t>(a + Mul(d[3], k));
}

}  // namespace

Rgba ToRgba(const Color& c) {
  auto byte = [](float v) {
    // NaN is replaced first because clamp would let it through to lround, which has no defined
    // result for it.
    return static_cast<std::uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f));
  };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

PixelCanvas::PixelCanvas(std::uint8_t* pixels, int width, int height)
    : pixels_(pixels), width_(width), height_(height), clip_{0, 0, width, height} {}

PixelRect PixelCanvas::Snap(const ScreenRect& r) {
  if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) return {};
  return {Edge(r.x0), Edge(r.y0), Edge(r.x1), Edge(r.y1)};
}

void PixelCanvas::SetClip(const PixelRect* clip) {
  const PixelRect whole{0, 0, width_, height_};
  clip_ = clip ? Intersect(*clip, whole) : whole;
}

// Ignores the clip and overwrites the whole picture.
void PixelCanvas::Clear(Rgba colour) {
  const std::uint32_t v = Pack(colour);
  auto* p = reinterpret_cast<std::uint32_t*>(pixels_);
  std::fill(p, p + static_cast<std::size_t>(width_) * height_, v);
}

void PixelCanvas::Fill(const ScreenRect& r, Rgba c, const PixelMask* mask) {
  const PixelRect full = Snap(r);
  const PixelRect d = Intersect(full, clip_);
  if (full.empty() || d.empty() || c.a == 0) return;
  const float fw = static_cast<float>(full.x1 - full.x0), fh = static_cast<float>(full.y1 - full.y0);
  const std::uint32_t packed = Pack(c);
  for (int y = d.y0; y < d.y1; ++y) {
    std::uint8_t* row = pixels_ + (static_cast<std::size_t>(y) * width_) * 4;
    // Pixel rows count down but mask fractions count up, so this measures from the bottom edge to
    // the pixel's centre: in a rectangle 4 high, the top row is at 0.875.
    const float fy = (static_cast<float>(full.y1 - y) - 0.5f) / fh;
    // With no mask and no blending, the whole row can be written in one go.
    if (!mask && c.a == 255) {
      std::fill_n(reinterpret_cast<std::uint32_t*>(row) + d.x0, d.x1 - d.x0, packed);
      continue;
    }
    for (int x = d.x0; x < d.x1; ++x) {
      if (mask && !mask->Covers((static_cast<float>(x - full.x0) + 0.5f) / fw, fy)) continue;
      std::uint8_t* px = row + x * 4;
      if (c.a == 255)
        std::memcpy(px, &packed, 4);
      else
        Blend(px, c.r, c.g, c.b, c.a);
    }
  }
}

void PixelCanvas::Draw(const ScreenRect& r, const TextureView& t, const TexCoords& tc, Rgba tint,
                       const PixelMask* mask) {
  const PixelRect full = Snap(r);
  const PixelRect d = Intersect(full, clip_);
  if (full.empty() || d.empty() || tint.a == 0 || !t.pixels || t.width <= 0 || t.height <= 0) return;
  if (!std::isfinite(tc.s0) || !std::isfinite(tc.s1) || !std::isfinite(tc.t0) || !std::isfinite(tc.t1)) return;
  PixelRect region =
      t.region.empty() ? PixelRect{0, 0, t.width, t.height} : Intersect(t.region, {0, 0, t.width, t.height});
  if (region.empty()) return;
  const int rw = region.x1 - region.x0, rh = region.y1 - region.y0;
  const double fw = full.x1 - full.x0, fh = full.y1 - full.y0;
  // Texel column of each pixel column, and texel row of each pixel row, at the pixel's centre.
  columns_.resize(static_cast<std::size_t>(d.x1 - d.x0));
  // The column lookup is the same for every row, so it is worked out once. A rectangle 4 wide over
  // 2 texels samples at 0.25, 0.75, 1.25 and 1.75, giving columns 0, 0, 1, 1.
  for (int x = d.x0; x < d.x1; ++x) {
    const double s = tc.s0 + (x - full.x0 + 0.5) / fw * (static_cast<double>(tc.s1) - tc.s0);
    // The clamp keeps the value within an int before the cast, since converting a larger one is
    // undefined.
    columns_[static_cast<std::size_t>(x - d.x0)] =
        region.x0 + Wrap(static_cast<int>(std::floor(std::clamp(s * rw, -1e9, 1e9))), rw);
  }
  // The default Rgba is opaque white, a tint that changes nothing, so texels can be used as they
  // are.
  const bool plain = tint == Rgba{} && !mask;
  for (int y = d.y0; y < d.y1; ++y) {
    const double tv = tc.t1 - (y - full.y0 + 0.5) / fh * (static_cast<double>(tc.t1) - tc.t0);
    // Texture coordinates go up while rows go down, hence the flip: with rh = 4 and tv = 0.875,
    // the floor is 3 and the row is 0, the top one.
    const int texRow = region.y0 + Wrap(rh - 1 - static_cast<int>(std::floor(std::clamp(tv * rh, -1e9, 1e9))), rh);
    const std::uint8_t* src = t.pixels + static_cast<std::size_t>(texRow) * t.width * 4;
    std::uint8_t* row = pixels_ + (static_cast<std::size_t>(y) * width_) * 4;
    const float fy = static_cast<float>((full.y1 - y - 0.5) / fh);
    for (int x = d.x0; x < d.x1; ++x) {
      const std::uint8_t* s = src + columns_[static_cast<std::size_t>(x - d.x0)] * 4;
      std::uint8_t* px = row + x * 4;
      if (plain) {
        if (s[3] == 255) {
          std::memcpy(px, s, 4);
        } else if (s[3] != 0) {
          Blend(px, s[0], s[1], s[2], s[3]);
        }
        continue;
      }
      if (mask && !mask->Covers(static_cast<float>((x - full.x0 + 0.5) / fw), fy)) continue;
      // Mul gives 255 only when both alphas are 255, so the copy below is exact and Blend gets 1
      // to 254.
      const unsigned a = Mul(s[3], tint.a);
      if (a == 0) continue;
      const unsigned cr = Mul(s[0], tint.r), cg = Mul(s[1], tint.g), cb = Mul(s[2], tint.b);
      if (a == 255) {
        px[0] = static_cast<std::uint8_t>(cr);
        px[1] = static_cast<std::uint8_t>(cg);
        px[2] = static_cast<std::uint8_t>(cb);
        px[3] = 255;
      } else {
        Blend(px, cr, cg, cb, a);
      }
    }
  }
}

void PixelCanvas::Coverage(int x, int y, const std::uint8_t* mask, int w, int h, Rgba c) {
  const PixelRect d = Intersect({x, y, x + w, y + h}, clip_);
  if (d.empty() || c.a == 0) return;
  for (int py = d.y0; py < d.y1; ++py) {
    // Offsets count from the mask's own corner, so a mask that starts left of or above the clip is
    // read from its first visible byte.
    const std::uint8_t* m = mask + static_cast<std::size_t>(py - y) * w;
    std::uint8_t* row = pixels_ + (static_cast<std::size_t>(py) * width_) * 4;
    for (int px = d.x0; px < d.x1; ++px) {
      const unsigned a = Mul(m[px - x], c.a);
      if (a == 0) continue;
      std::uint8_t* p = row + px * 4;
      if (a == 255) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
      } else {
        Blend(p, c.r, c.g, c.b, a);
      }
    }
  }
}

}  // namespace engine
