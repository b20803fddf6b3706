/*
 * Draws the object trees of root canvases into one RGBA surface in memory. Two paths write to it:
 * PixelCanvas for images and text, and an SDL software renderer for meshes. Render clears the
 * picture, walks each tree with parents before children, greys the result if the main camera asks
 * for it, then drops cached entries that went unused. World coordinates have y upwards and the
 * picture has y downwards, so ToScreen and DrawMesh flip it. The canvas's clip is shared state:
 * DrawTree narrows it for a scroll view's children and puts it back afterwards, and meshes copy
 * it.
 */
#include "engine/ui/ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <SDL.h>

#include "engine/assets/asset_types.h"
#include "engine/assets/texture.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/status.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/font_set.h"
#include "engine/ui/pixel_canvas.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/text_layout.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

// Index and generation together make the key, so an object that takes over an index with a new
// generation does not find its predecessor's cached entry.
std::uint64_t Key(ObjectHandle h) { return (static_cast<std::uint64_t>(h.index) << 32) | h.generation; }

// Throws the error of a renderer that cannot start.
[[noreturn]] void StartFailure(std::string_view reason) { Fail("start", "renderer", reason); }

// One NaN or infinite corner spoils the whole rectangle, so DrawImage and DrawText give up before
// computing pixels from it.
bool Finite(const ScreenRect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// A texture's pixels to sample, or no pixels for a texture drawn white.
TextureView View(const Texture2D* t) {
  // Callers test the view's `pixels`: null means a plain colour fill. Otherwise the view points
  // into the texture's own memory and holds no copy.
  if (!t || t->pixels().empty() || t == Texture2D::whiteTexture()) return {};
  return {t->pixels().data(), t->width(), t->height(), {}};
}

// The part of a rectangle a radial fill covers, in fractions of the rectangle.
class RadialMask : public PixelMask {
 public:
  RadialMask(FillMethod method, int origin, float amount, bool clockwise) : clockwise_(clockwise) {
    // Keeps the table lookups in range by wrapping: 5 becomes 1 and -1 becomes 3.
    origin &= 3;
    if (method == FillMethod::Radial90) {
      // Round the corner, over the quarter that faces into the rectangle.
      static const float corners[4][3] = {{0, 0, 45}, {0, 1, -45}, {1, 1, -135}, {1, 0, 135}};
      cx_ = corners[origin][0];
      cy_ = corners[origin][1];
      Sweep(corners[origin][2], 90, amount);
    } else if (method == FillMethod::Radial180) {
      // Round the middle of an edge, over the half that faces into the rectangle.
      static const float edges[4][3] = {{0.5f, 0, 90}, {0, 0.5f, 0}, {0.5f, 1, -90}, {1, 0.5f, 180}};
      cx_ = edges[origin][0];
      cy_ = edges[origin][1];
      Sweep(edges[origin][2], 180, amount);
    } else {
      // Round the centre, from the direction of the origin.
      static const float starts[4] = {-90, 0, 90, 180};
      cx_ = cy_ = 0.5f;
      start_ = starts[origin];
      sweep_ = 360 * amount;
    }
  }
  bool Covers(float fx, float fy) const override {
    if (sweep_ >= 360) return true;
    const float angle = std::atan2(fy - cy_, fx - cx_) * 57.29578f;
    // The angle travelled from the start in the sweep's direction. fmod keeps the sign, so a
    // result of -90 becomes 270 on the next line.
    float turned = std::fmod(clockwise_ ? start_ - angle : angle - start_, 360.0f);
    if (turned < 0) turned += 360;
    return turned <= sweep_;
  }

 private:
  // A sweep of `range` degrees about the direction `facing`, from the side that
  // the direction of the sweep starts on.
  void Sweep(float facing, float range, float amount) {
    // For the lower-left corner (facing 45, range 90) a clockwise sweep starts at 90. With amount
    // 0.5 it spans 45 degrees, so a point at 76 degrees is covered (14 turned) and one at 14
    // degrees is not (76 turned).
    start_ = clockwise_ ? facing + range / 2 : facing - range / 2;
    sweep_ = range * amount;
    // A full fill covers everything without an angle test; otherwise a point on the start edge,
    // rounded to just before it, would count as turned almost 360 and be left out.
    if (amount >= 1) sweep_ = 360;
  }
  bool clockwise_;
  float cx_ = 0.5f, cy_ = 0.5f, start_ = 0, sweep_ = 360;
};

// What the renderer keeps of a text between frames.
struct KeptText {
  std::string text;
  TextLayout layout;
  std::uint64_t frame = 0;  // the last frame that drew it
};

// What a mesh's texture was uploaded as.
struct UploadedTexture {
  SDL_Texture* texture = nullptr;
  // Compared as an address and not read through, since the memory belongs to the Texture2D.
  const std::uint8_t* pixels = nullptr;  // what was uploaded, to see a change
  int width = 0;
  int height = 0;
  std::uint64_t frame = 0;
};

}  // namespace

struct UiRenderer::Impl {
  int width = 0;
  int height = 0;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;  // for meshes
  std::unique_ptr<PixelCanvas> canvas;
  std::unique_ptr<FontSet> fonts;
  std::uint64_t frame = 0;
  std::unordered_map<std::uint64_t, UploadedTexture> textures;
  std::unordered_map<std::uint64_t, KeptText> texts;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;

  // Textures belong to the renderer and the renderer draws on the surface, so they go in that
  // order. The null checks matter when the constructor throws half way, because this destructor
  // still runs then.
  ~Impl() {
    for (auto& [k, t] : textures) SDL_DestroyTexture(t.texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }

  // Flipping swaps the roles of the corners: in a picture 600 high, world y from 100 to 250
  // becomes y0 = 350 and y1 = 500.
  ScreenRect ToScreen(const RectTransform& rt) const {
    Vector2 lo = rt.min(), hi = rt.max();
    return {lo.x, static_cast<float>(height) - hi.y, hi.x, static_cast<float>(height) - lo.y};
  }

  // Draws the texture (or the colour alone, for a texture drawn white) over `r`.
  void Quad(const TextureView& view, const ScreenRect& r, const TexCoords& coords, Rgba colour) {
    if (view.pixels)
      canvas->Draw(r, view, coords, colour);
    else
      canvas->Fill(r, colour);
  }

  // Nine slices: the corners at the border's size, the edges stretched along, the
  // middle both ways; borders wider than the rectangle shrink to fit it.
  void DrawSliced(const TextureView& view, const Sprite::Border& b, const ScreenRect& r, float scale, Rgba colour) {
    const int rw = view.region.x1 - view.region.x0, rh = view.region.y1 - view.region.y0;
    // The right border gets at most what the left one leaves, and the bottom what the top leaves,
    // so the cuts cannot cross inside the sprite.
    const int bl = std::clamp(b.left, 0, rw), br = std::clamp(b.right, 0, rw - bl);
    const int bt = std::clamp(b.top, 0, rh), bb = std::clamp(b.bottom, 0, rh - bt);
    float l = static_cast<float>(bl) * scale, rr = static_cast<float>(br) * scale;
    float t = static_cast<float>(bt) * scale, bo = static_cast<float>(bb) * scale;
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    if (l + rr > w && l + rr > 0) {
      // Both borders shrink by the same factor and so keep their proportion: 20 and 40 in a width
      // of 30 become 10 and 20.
      const float k = w / (l + rr);
      l *= k;
      rr *= k;
    }
    if (t + bo > h && t + bo > 0) {
      const float k = h / (t + bo);
      t *= k;
      bo *= k;
    }
    // The cuts on the screen (xs, ys) pair index by index with the cuts in the texture (us, vs);
    // slice (row, col) lies between entries col and col + 1, row and row + 1.
    const float xs[4] = {r.x0, r.x0 + l, r.x1 - rr, r.x1}, ys[4] = {r.y0, r.y0 + t, r.y1 - bo, r.y1};
    const int us[4] = {view.region.x0, view.region.x0 + bl, view.region.x1 - br, view.region.x1};
    const int vs[4] = {view.region.y0, view.region.y0 + bt, view.region.y1 - bb, view.region.y1};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        TextureView slice = view;
        slice.region = {us[col], vs[row], us[col + 1], vs[row + 1]};
        // A border of zero gives slices without texels, which have nothing to sample.
        if (slice.region.empty()) continue;
        canvas->Draw({xs[col], ys[row], xs[col + 1], ys[row + 1]}, slice, {}, colour);
      }
  }

  void DrawImage(const Image& image, const RectTransform& rt, float scale) {
    ScreenRect r = ToScreen(rt);
    if (!Finite(r)) return;
    const Sprite* sprite = image.sprite();
    TextureView view = View(sprite ? sprite->texture() : nullptr);
    if (view.pixels) {
      // The sprite cannot be null here, since the view has pixels only when they came from its
      // texture. The region limits drawing to the sprite's own part of that texture.
      const SpriteRect& s = sprite->rect();
      view.region = {s.x, s.y, s.x + s.width, s.y + s.height};
    }
    TexCoords tc;
    if (view.pixels && image.type == ImageType::Sliced) {
      DrawSliced(view, sprite->border, r, scale, ToRgba(image.color));
      return;
    }
    if (view.pixels && image.type == ImageType::Tiled && scale > 0) {
      // The sprite at its size in canvas units, repeated from the lower left.
      const float tw = static_cast<float>(view.region.x1 - view.region.x0) * scale;
      const float th = static_cast<float>(view.region.y1 - view.region.y0) * scale;
      // Coordinates count repeats: a rectangle 100 wide with a sprite 32 wide at scale 1 runs from
      // 0 to 3.125.
      if (tw > 0 && th > 0) tc = {0, 0, (r.x1 - r.x0) / tw, (r.y1 - r.y0) / th};
    }
    // Relies on the order of FillMethod, in which the radial methods come after Horizontal and
    // Vertical. The rectangle stays whole and the mask picks the pixels.
    if (image.type == ImageType::Filled && image.fillMethod >= FillMethod::Radial90) {
      // std::clamp lets NaN through, so NaN is made 0 first and draws nothing.
      const float f = std::clamp(std::isnan(image.fillAmount) ? 0.0f : image.fillAmount, 0.0f, 1.0f);
      if (f <= 0) return;
      const RadialMask mask(image.fillMethod, image.fillOrigin, f, image.fillClockwise);
      if (view.pixels)
        canvas->Draw(r, view, tc, ToRgba(image.color), &mask);
      else
        canvas->Fill(r, ToRgba(image.color), &mask);
      return;
    }
    if (image.type == ImageType::Filled) {
      const float f = std::clamp(std::isnan(image.fillAmount) ? 0.0f : image.fillAmount, 0.0f, 1.0f);
      if (image.fillMethod == FillMethod::Horizontal) {
        // Rectangle and texture coordinates are cut by the same fraction, so the picture is
        // uncovered and not squeezed. For x from 100 to 300 and f = 0.25, a left origin gives 100
        // to 150 with s1 = 0.25, a right origin 250 to 300 with s0 = 0.75.
        const float cut = (r.x1 - r.x0) * f;
        if (image.fillOrigin == 0) {
          r.x1 = r.x0 + cut;
          tc.s1 = f;
        } else {
          r.x0 = r.x1 - cut;
          tc.s0 = 1 - f;
        }
      } else {
        const float cut = (r.y1 - r.y0) * f;
        if (image.fillOrigin == 0) {
          // Screen y runs downwards while t counts from the bottom, so filling from the bottom
          // keeps y1 and raises y0 towards the top.
          r.y0 = r.y1 - cut;
          tc.t1 = f;
        } else {
          r.y1 = r.y0 + cut;
          tc.t0 = 1 - f;
        }
      }
    }
    Quad(view, r, tc, ToRgba(image.color));
  }

  void DrawRawImage(const RawImage& raw, const RectTransform& rt) {
    const UVRect& uv = raw.uvRect;
    // uvRect is a corner and a size, while TexCoords takes two corners: x 0.25 with width 0.5
    // becomes 0.25 to 0.75.
    Quad(View(raw.texture()), ToScreen(rt), {uv.x, uv.y, uv.x + uv.width, uv.y + uv.height}, ToRgba(raw.color));
  }

  SDL_Texture* Upload(const Texture2D* t) {
    if (!t || t->pixels().empty()) t = Texture2D::whiteTexture();
    UploadedTexture& u = textures[Key(t->handle())];
    // Stamped before the early return, or Prune would destroy a texture that was reused this
    // frame.
    u.frame = frame;
    if (u.texture && u.pixels == t->pixels().data() && u.width == t->width() && u.height == t->height())
      return u.texture;
    if (u.texture) SDL_DestroyTexture(u.texture);
    u.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t->width(), t->height());
    u.pixels = t->pixels().data();
    u.width = t->width();
    u.height = t->height();
    // The entry stays with a null texture, so the next call tries to create it again.
    if (!u.texture) return nullptr;
    SDL_UpdateTexture(u.texture, nullptr, t->pixels().data(), t->width() * 4);
    SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_BLEND);
    return u.texture;
  }

  void DrawMesh(const Graphic& g, const CanvasRenderer& cr, const RectTransform& rt, float scale) {
    const auto& pos = cr.vertices();
    const auto& uv = cr.uv();
    // Vertices in the rectangle's units span it from its centre; others are canvas
    // units from the object's position.
    const bool spansRect = g.meshSpansRect();
    // For a mesh spanning a rectangle of 200 by 100, the vertex (-0.5, 0.5) lies 100 left of the
    // centre and 50 above it, the upper-left corner.
    const Vector2 centre = spansRect ? (rt.min() + rt.max()) * 0.5f : rt.position;
    const Vector2 unit = spansRect ? rt.size : Vector2{scale, scale};
    vertices.clear();
    for (std::size_t i = 0; i < pos.size(); ++i) {
      const Vector2 t = i < uv.size() ? uv[i] : Vector2{};
      const float x = centre.x + pos[i].x * unit.x, y = static_cast<float>(height) - (centre.y + pos[i].y * unit.y);
      // One vertex that is not finite or is far outside drops the whole mesh, as indices refer to
      // vertices by position and a gap would shift them.
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) return;
      // White vertices leave the texture's colours as they are. The second texture coordinate is
      // flipped because SDL counts it from the top.
      vertices.push_back({{x, y}, {255, 255, 255, 255}, {t.x, 1 - t.y}});
    }
    indices.clear();
    for (int i : cr.triangles())
      if (i >= 0 && static_cast<std::size_t>(i) < vertices.size()) indices.push_back(i);
    // SDL_RenderGeometry takes whole triangles, so a leftover of one or two indices is cut: 7
    // become 6.
    indices.resize(indices.size() / 3 * 3);
    const Texture2D* tex = cr.texture();
    if (!tex) tex = g.mainTexture();
    if (vertices.empty() || indices.empty()) return;
    // SDL knows nothing of the canvas's clip, so it is handed over for each mesh; without this,
    // meshes would spill out of scroll views.
    const PixelRect& c = canvas->clip();
    const SDL_Rect clip{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
    SDL_RenderSetClipRect(renderer, &clip);
    SDL_RenderGeometry(renderer, Upload(tex), vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
    SDL_RenderFlush(renderer);  // into the picture before the canvas draws over it
  }

  void DrawText(const Text& text, const RectTransform& rt, float scale) {
    if (text.text.empty()) return;
    const ScreenRect r = ToScreen(rt);
    if (!Finite(r) || !std::isfinite(scale)) return;
    // These are the ranges TextLayout::Build clamps to. If they differed, the stored style would
    // not match the new one and the text would be laid out again each frame.
    const TextStyle style{scale, static_cast<int>(std::clamp(std::lround(text.fontSize * scale), 1L, 4096L)),
                          static_cast<int>(std::clamp(std::lround(r.x1 - r.x0), 1L, 1L << 20))};
    KeptText& kept = texts[Key(text.handle())];
    kept.frame = frame;
    const TextStyle& was = kept.layout.style();
    // An empty kept text marks an entry just created, with no layout to reuse. A new font
    // generation also forces a full Build.
    const bool sameStyle = kept.layout.generation() == fonts->generation() && !kept.text.empty() &&
                           was.scale == style.scale && was.pixelSize == style.pixelSize &&
                           was.wrapWidth == style.wrapWidth;
    if (!sameStyle || kept.text != text.text) {
      // Append needs the old text as an exact prefix: "ab" to "abc" qualifies, while "ab" to "xbc"
      // is built anew.
      if (sameStyle && text.text.size() > kept.text.size() && text.text.starts_with(kept.text)) {
        kept.layout.Append(*fonts, text.text);
      } else {
        kept.layout.Build(*fonts, text.text, style);
      }
      kept.text = text.text;
    }
    const TextLayout& layout = kept.layout;
    // TextAnchor lists three columns for each of three rows, so MiddleRight, number 5, gives
    // column 2 and row 1.
    const int column = static_cast<int>(text.alignment) % 3, row = static_cast<int>(text.alignment) / 3;
    const float h = static_cast<float>(layout.height());
    const int top = static_cast<int>(std::lround(row == 0 ? r.y0 : row == 1 ? (r.y0 + r.y1 - h) / 2 : r.y1 - h));
    const Rgba colour = ToRgba(text.color);
    const PixelRect& clip = canvas->clip();
    const auto& lines = layout.lines();
    // Lines lie in order from top to bottom, so a binary search finds the first one reaching below
    // the clip's top. The loop ends at the clip's bottom, so a long log draws just its visible
    // lines.
    auto line = std::partition_point(lines.begin(), lines.end(),
                                     [&](const TextLine& l) { return top + l.top + l.height <= clip.y0; });
    for (; line != lines.end() && top + line->top < clip.y1; ++line) {
      const float left = column == 0 ? r.x0 : column == 1 ? (r.x0 + r.x1 - line->width) / 2 : r.x1 - line->width;
      for (std::size_t i = line->first; i < line->end; ++i) {
        const PlacedGlyph& p = layout.glyphs()[i];
        if (!p.glyph->ink) continue;
        const Glyph& g = fonts->Ink(*p.glyph);
        if (g.coverage.empty()) continue;
        Rgba c = colour;
        if (p.ownColour)
          c = {p.colour.r, p.colour.g, p.colour.b, static_cast<std::uint8_t>(p.colour.a * colour.a / 255)};
        canvas->Coverage(static_cast<int>(std::lround(left + p.x)) + g.left, top + line->top + p.baseline - g.top,
                         g.coverage.data(), g.width, g.height, c);
      }
    }
  }

  void DrawTree(const GameObject& go, float scale) {
    // An inactive object hides its whole subtree, while one without a RectTransform still has its
    // children visited.
    if (!go.activeSelf()) return;
    const auto* rt = go.GetComponent<RectTransform>();
    if (rt) {
      for (const auto& c : go.components()) {
        if (!c->enabled()) continue;
        // Image and RawImage have drawing of their own, so they are tested before the general
        // Graphic case, which needs a mesh in a CanvasRenderer.
        if (const auto* image = dynamic_cast<const Image*>(c.get())) {
          DrawImage(*image, *rt, scale);
        } else if (const auto* raw = dynamic_cast<const RawImage*>(c.get())) {
          DrawRawImage(*raw, *rt);
        } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
          DrawText(*text, *rt, scale);
        } else if (const auto* g = dynamic_cast<const Graphic*>(c.get())) {
          if (const auto* cr = go.GetComponent<CanvasRenderer>(); cr && cr->hasMesh() && !cr->cull)
            DrawMesh(*g, *cr, *rt, scale);
        }
      }
    }
    // Copied by value because SetClip changes the canvas's clip, and this one has to be put back.
    // The object's own components are already drawn by now, so a scroll view clips its children
    // and not itself.
    const PixelRect outer = canvas->clip();
    const bool clips = rt && go.GetComponent<ScrollRect>();
    if (clips) {
      const PixelRect view = PixelCanvas::Snap(ToScreen(*rt));
      // Intersecting with the outer clip keeps a nested view from drawing outside its parent: 50
      // to 150 within 0 to 100 leaves 50 to 100.
      const PixelRect inner{std::max(view.x0, outer.x0), std::max(view.y0, outer.y0), std::min(view.x1, outer.x1),
                            std::min(view.y1, outer.y1)};
      canvas->SetClip(&inner);
      if (canvas->clip().empty()) {
        // The early return must restore the clip as well, or the siblings drawn next would inherit
        // the empty one.
        canvas->SetClip(&outer);
        return;
      }
    }
    for (const auto& child : go.children()) DrawTree(*child, scale);
    if (clips) canvas->SetClip(&outer);
  }

  void Grey() {
    auto* p = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
      // Rows are found through the pitch, since SDL may pad them beyond width * 4 bytes.
      std::uint8_t* row = p + y * surface->pitch;
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = row + x * 4;
        // The weights add up to 256, so the shift divides by their sum, and 128 rounds to nearest.
        // White stays 255 and pure red becomes 77. Alpha is left alone.
        const auto grey = static_cast<std::uint8_t>((px[0] * 77 + px[1] * 150 + px[2] * 29 + 128) >> 8);
        px[0] = px[1] = px[2] = grey;
      }
    }
  }

  // Lets go of what no object drew this frame: destroyed or hidden texts, and
  // textures no mesh drew with.
  void Prune() {
    std::erase_if(texts, [&](const auto& e) { return e.second.frame != frame; });
    std::erase_if(textures, [&](const auto& e) {
      if (e.second.frame == frame) return false;
      // The map holds a bare SDL pointer, so erasing the entry alone would leak the texture.
      SDL_DestroyTexture(e.second.texture);
      return true;
    });
    fonts->Trim();
  }
};

UiRenderer::UiRenderer(int width, int height, const std::string& fontFile, const std::string& fallbackFontFile)
    : impl_(std::make_unique<Impl>()) {
  // The upper limit also keeps byte offsets within int: 16384 x 16384 x 4 is 2^30.
  if (width < 1 || height < 1 || width > 16384 || height > 16384)
    StartFailure("a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  impl_->width = width;
  impl_->height = height;
  try {
    impl_->fonts = std::make_unique<FontSet>(fontFile, fallbackFontFile);
  } catch (const std::runtime_error& e) {
    StartFailure(e.what());
  }
  impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!impl_->surface) StartFailure(SDL_GetError());
  impl_->renderer = SDL_CreateSoftwareRenderer(impl_->surface);
  if (!impl_->renderer) StartFailure(SDL_GetError());
  // The canvas writes straight into the surface's memory, which is also what the SDL renderer
  // draws on and `pixels` returns, so the surface has to exist first and stay in place.
  impl_->canvas = std::make_unique<PixelCanvas>(static_cast<std::uint8_t*>(impl_->surface->pixels), width, height);
}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
UiRenderer::~UiRenderer() = default;

void UiRenderer::Render() {
  Impl& m = *impl_;
  // Raised before drawing, so that entries stamped in this frame differ from the older ones Prune
  // removes.
  ++m.frame;
  m.canvas->SetClip(nullptr);
  m.canvas->Clear({0, 0, 0, 255});
  for (const auto& root : Scene::Roots()) {
    const auto* canvas = root->GetComponent<Canvas>();
    // The root canvas's factor is passed down its whole tree; a Canvas further down does not
    // change it.
    if (canvas && canvas->enabled()) m.DrawTree(*root, canvas->scaleFactor);
  }
  // Works on finished pixels, so it has to follow the last root.
  if (const Camera* cam = Camera::main())
    if (const auto* grey = cam->gameObject()->GetComponent<Grayscale>(); grey && grey->enabled()) m.Grey();
  m.Prune();
}

int UiRenderer::width() const { return impl_->width; }
int UiRenderer::height() const { return impl_->height; }
// Points into the live surface, which the next Render overwrites; a caller that wants to keep a
// picture has to copy it.
const std::uint8_t* UiRenderer::pixels() const { return static_cast<const std::uint8_t*>(impl_->surface->pixels); }
std::size_t UiRenderer::keptTexts() const { return impl_->texts.size(); }
std::size_t UiRenderer::keptTextures() const { return impl_->textures.size(); }
std::size_t UiRenderer::glyphBytes() const { return impl_->fonts->bytes(); }

}  // namespace engine
