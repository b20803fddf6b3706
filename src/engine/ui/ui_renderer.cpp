/*
 * Draws the scene's canvases with SDL's software renderer into a surface in memory. Render clears
 * the picture, sends each root with an enabled canvas through DrawTree, which picks a draw method
 * by component type, and greys the finished pixels last if asked. Layout coordinates count y
 * upward from the bottom while SDL counts downward from the top, so positions and texture
 * coordinates are flipped on the way. Uploaded textures and rendered texts are kept by object
 * handle and made again when the inputs recorded with them differ.
 */
#include "engine/ui/ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/assets/asset_types.h"
#include "engine/core/camera.h"
#include "engine/core/camera_effects.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/texture.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

// Puts the index in the high 32 bits and the generation in the low ones, so handles that share an
// index but differ in generation get different keys. Index 2 with generation 5 gives 0x200000005.
std::uint64_t Key(ObjectHandle h) { return (static_cast<std::uint64_t>(h.index) << 32) | h.generation; }

std::runtime_error StartFailure(const std::string& reason) {
  return std::runtime_error("failed to start the renderer: " + reason);
}

SDL_Color ToSdl(const Color& c) {
  // Clamping comes first, because a value above 1 would otherwise wrap in the 8-bit cast. 0.5
  // becomes 127.5 and rounds to 128.
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

struct UploadedTexture {
  SDL_Texture* texture = nullptr;
  // Compared as an address only and not read through, as the texture's pixels may be gone by then.
  const std::uint8_t* pixels = nullptr;  // what was uploaded, to see a change
  int width = 0;
  int height = 0;
};

// A rendered text with the inputs that shaped it. The colour is not among them, because the text
// is rendered white and tinted when drawn, so a colour change keeps the texture.
struct RenderedText {
  std::string text;
  int pixelSize = 0;
  int wrapWidth = 0;
  TextAnchor alignment = TextAnchor::UpperLeft;
  SDL_Texture* texture = nullptr;
  int width = 0;
  int height = 0;
};

// A rectangle in screen pixels from the top left.
struct ScreenRect {
  float x0, y0, x1, y1;
};

}  // namespace

struct UiRenderer::Impl {
  int width = 0;
  int height = 0;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::string fontFile;
  std::unordered_map<int, TTF_Font*> fonts;  // by pixel size
  std::unordered_map<std::uint64_t, UploadedTexture> textures;
  std::unordered_map<std::uint64_t, RenderedText> texts;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;

  // Textures go before the renderer that made them, and the surface goes last because the renderer
  // draws into it. The null checks cover a UiRenderer constructor that threw halfway.
  ~Impl() {
    for (auto& [k, t] : textures) SDL_DestroyTexture(t.texture);
    for (auto& [k, t] : texts)
      if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [k, f] : fonts) TTF_CloseFont(f);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }

  ScreenRect ToScreen(const RectTransform& rt) const {
    Vector2 lo = rt.min(), hi = rt.max();
    // The upper edge in layout space becomes the smaller y on screen: with height 600, a rectangle
    // from y 100 to 150 gives y0 450 and y1 500.
    return {lo.x, static_cast<float>(height) - hi.y, hi.x, static_cast<float>(height) - lo.y};
  }

  SDL_Texture* Upload(const Texture2D* t) {
    if (!t || t->pixels().empty()) t = Texture2D::whiteTexture();
    // The first use of a texture inserts an empty entry here, which then fails the test below and
    // is filled.
    UploadedTexture& u = textures[Key(t->handle())];
    if (u.texture && u.pixels == t->pixels().data() && u.width == t->width() && u.height == t->height())
      return u.texture;
    if (u.texture) SDL_DestroyTexture(u.texture);
    u = {SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t->width(), t->height()),
         t->pixels().data(), t->width(), t->height()};
    // The entry stays behind with a null texture, so the next call tries again.
    if (!u.texture) return nullptr;
    // The last argument is the length of a source row: four bytes a pixel with no padding.
    SDL_UpdateTexture(u.texture, nullptr, t->pixels().data(), t->width() * 4);
    SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_BLEND);
    return u.texture;
  }

  // Draws a quad over `r` showing texture coordinates u0..u1, v0..v1 (from the
  // lower left of the texture), or filled with the colour when it has no texture.
  void Quad(const Texture2D* texture, const ScreenRect& r, float u0, float v0, float u1, float v1, SDL_Color c) {
    // An image filled to 0 ends here too, since its cut leaves a rectangle without width or
    // height.
    if (r.x1 <= r.x0 || r.y1 <= r.y0 || c.a == 0) return;
    if (!texture || texture->pixels().empty() || texture == Texture2D::whiteTexture()) {
      const SDL_FRect fill{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(renderer, &fill);
      return;
    }
    SDL_Texture* tex = Upload(texture);
    if (!tex) return;
    // Corners run clockwise from the upper left. SDL's v counts from the top, so the upper edge
    // takes 1 - v1; for a whole texture that is 0.
    const SDL_Vertex quad[4] = {{{r.x0, r.y0}, c, {u0, 1 - v1}},
                                {{r.x1, r.y0}, c, {u1, 1 - v1}},
                                {{r.x1, r.y1}, c, {u1, 1 - v0}},
                                {{r.x0, r.y1}, c, {u0, 1 - v0}}};
    static const int kIndices[6] = {0, 1, 2, 2, 3, 0};
    SDL_RenderGeometry(renderer, tex, quad, 4, kIndices, 6);
  }

  void DrawImage(const Image& image, const RectTransform& rt) {
    ScreenRect r = ToScreen(rt);
    const Sprite* sprite = image.sprite();
    const Texture2D* tex = sprite ? sprite->texture() : nullptr;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (tex && tex->width() > 0 && tex->height() > 0) {
      const SpriteRect& s = sprite->rect();
      const float w = static_cast<float>(tex->width()), h = static_cast<float>(tex->height());
      // The sprite's y counts from the top of the texture. In a texture 100 high, a sprite at y 20
      // with height 30 gets v1 = 0.8 and v0 = 0.5, which Quad flips back to 0.2 and 0.5.
      u0 = s.x / w;
      u1 = (s.x + s.width) / w;
      v1 = 1 - s.y / h;
      v0 = 1 - (s.y + s.height) / h;
    }
    if (image.type == ImageType::Filled) {
      // NaN is replaced first because std::clamp passes it through, and it would then spread into
      // the rectangle's edges.
      const float f = std::clamp(std::isnan(image.fillAmount) ? 0.0f : image.fillAmount, 0.0f, 1.0f);
      if (image.fillMethod == FillMethod::Horizontal) {
        // The rectangle and its texture range shrink by the same fraction, so the picture is cut
        // and not squeezed. From x 10 to 110 at 0.25 the cut is 25: origin 0 keeps 10 to 35,
        // another origin keeps 85 to 110.
        const float cut = (r.x1 - r.x0) * f, ucut = (u1 - u0) * f;
        if (image.fillOrigin == 0) {
          r.x1 = r.x0 + cut;
          u1 = u0 + ucut;
        } else {
          r.x0 = r.x1 - cut;
          u0 = u1 - ucut;
        }
      } else {
        // Methods other than Horizontal are cut vertically. Screen y grows downward, so origin 0
        // keeps the bottom part by moving y0, and lowers v1 to match.
        const float cut = (r.y1 - r.y0) * f, vcut = (v1 - v0) * f;
        if (image.fillOrigin == 0) {
          r.y0 = r.y1 - cut;
          v1 = v0 + vcut;
        } else {
          r.y1 = r.y0 + cut;
          v0 = v1 - vcut;
        }
      }
    }
    Quad(tex, r, u0, v0, u1, v1, ToSdl(image.color));
  }

  void DrawRawImage(const RawImage& raw, const RectTransform& rt) {
    const UVRect& uv = raw.uvRect;
    Quad(raw.texture(), ToScreen(rt), uv.x, uv.y, uv.x + uv.width, uv.y + uv.height, ToSdl(raw.color));
  }

  void DrawMesh(const Graphic& g, const CanvasRenderer& cr, const RectTransform& rt, float scale) {
    const auto& pos = cr.vertices();
    const auto& uv = cr.uv();
    // The two buffers are members, so their capacity carries over from one mesh and frame to the
    // next.
    vertices.clear();
    for (std::size_t i = 0; i < pos.size(); ++i) {
      // A mesh with fewer texture coordinates than vertices gets a default Vector2 for the rest.
      const Vector2 t = i < uv.size() ? uv[i] : Vector2{};
      vertices.push_back(
          {{rt.position.x + pos[i].x * scale, static_cast<float>(height) - (rt.position.y + pos[i].y * scale)},
           {255, 255, 255, 255},
           {t.x, 1 - t.y}});
    }
    indices.assign(cr.triangles().begin(), cr.triangles().end());
    // The canvas renderer's own texture wins over the graphic's, and Upload replaces a null one
    // with the shared white texture.
    const Texture2D* tex = cr.texture();
    if (!tex) tex = g.mainTexture();
    if (!vertices.empty() && !indices.empty())
      SDL_RenderGeometry(renderer, Upload(tex), vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                         static_cast<int>(indices.size()));
  }

  TTF_Font* Font(int pixelSize) {
    auto it = fonts.find(pixelSize);
    if (it != fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(fontFile.c_str(), pixelSize);
    // A failed open is stored as null too, so that size is not tried again and its texts are
    // skipped.
    fonts[pixelSize] = f;
    return f;
  }

  void DrawText(const Text& text, const RectTransform& rt, float scale) {
    if (text.text.empty()) return;
    const ScreenRect r = ToScreen(rt);
    const int pixelSize = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
    const int wrap = std::max(1, static_cast<int>(std::lround(r.x1 - r.x0)));
    RenderedText& cached = texts[Key(text.handle())];
    // The missing-texture test makes a text whose rendering failed try again on its next draw.
    if (!cached.texture || cached.text != text.text || cached.pixelSize != pixelSize || cached.wrapWidth != wrap ||
        cached.alignment != text.alignment) {
      if (cached.texture) SDL_DestroyTexture(cached.texture);
      cached = {text.text, pixelSize, wrap, text.alignment, nullptr, 0, 0};
      TTF_Font* font = Font(pixelSize);
      if (!font) return;
      // This aligns the lines with each other inside the rendered block; the block itself is
      // placed in the rectangle further down.
      const int column = static_cast<int>(text.alignment) % 3;
      TTF_SetFontWrappedAlign(font, column == 0   ? TTF_WRAPPED_ALIGN_LEFT
                                    : column == 1 ? TTF_WRAPPED_ALIGN_CENTER
                                                  : TTF_WRAPPED_ALIGN_RIGHT);
      // White is the neutral colour for the tint applied below, which multiplies each channel.
      SDL_Surface* s =
          TTF_RenderUTF8_Blended_Wrapped(font, text.text.c_str(), {255, 255, 255, 255}, static_cast<Uint32>(wrap));
      if (!s) return;
      cached.texture = SDL_CreateTextureFromSurface(renderer, s);
      cached.width = s->w;
      cached.height = s->h;
      SDL_FreeSurface(s);
      if (!cached.texture) return;
      SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
    }
    // The alignment value counts three columns to a row, so 5 means column 2 and row 1: right,
    // halfway down.
    const int column = static_cast<int>(text.alignment) % 3, row = static_cast<int>(text.alignment) / 3;
    const float w = static_cast<float>(cached.width), h = static_cast<float>(cached.height);
    // A text 80 wide centred between 100 and 300 starts at 160. One wider than its rectangle
    // sticks out, on both sides when centred.
    const float x = column == 0 ? r.x0 : column == 1 ? (r.x0 + r.x1 - w) / 2 : r.x1 - w;
    const float y = row == 0 ? r.y0 : row == 1 ? (r.y0 + r.y1 - h) / 2 : r.y1 - h;
    const SDL_Color c = ToSdl(text.color);
    SDL_SetTextureColorMod(cached.texture, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(cached.texture, c.a);
    // Whole-pixel positions keep the glyphs from being blurred or shifted between pixels.
    const SDL_FRect dst{std::round(x), std::round(y), w, h};
    SDL_RenderCopyF(renderer, cached.texture, nullptr, &dst);
  }

  void SetClip(const ScreenRect* clip) {
    if (!clip) {
      SDL_RenderSetClipRect(renderer, nullptr);
      return;
    }
    // Rounding outward keeps partly covered edge pixels: 10.4 to 20.2 becomes x 10 with width 11.
    // An intersection turned inside out gets size 0, not a negative one.
    const int x0 = static_cast<int>(std::floor(clip->x0)), y0 = static_cast<int>(std::floor(clip->y0));
    const SDL_Rect r{x0, y0, std::max(0, static_cast<int>(std::ceil(clip->x1)) - x0),
                     std::max(0, static_cast<int>(std::ceil(clip->y1)) - y0)};
    SDL_RenderSetClipRect(renderer, &r);
  }

  // An object's own components are drawn before its children, so children appear on top. An
  // inactive object ends the walk for its whole subtree, and `scale` is the root canvas's factor
  // all the way down.
  void DrawTree(const GameObject& go, const ScreenRect* clip, float scale) {
    if (!go.activeSelf()) return;
    const auto* rt = go.GetComponent<RectTransform>();
    if (rt) {
      for (const auto& c : go.components()) {
        if (!c->enabled()) continue;
        if (const auto* image = dynamic_cast<const Image*>(c.get())) {
          DrawImage(*image, *rt);
        } else if (const auto* raw = dynamic_cast<const RawImage*>(c.get())) {
          DrawRawImage(*raw, *rt);
        } else if (const auto* text = dynamic_cast<const Text*>(c.get())) {
          // The Graphic case must stay last: a component that is also one of the types above would
          // otherwise be drawn as a mesh.
          DrawText(*text, *rt, scale);
        } else if (const auto* g = dynamic_cast<const Graphic*>(c.get())) {
          if (const auto* cr = go.GetComponent<CanvasRenderer>(); cr && cr->hasMesh() && !cr->cull)
            DrawMesh(*g, *cr, *rt, scale);
        }
      }
    }
    ScreenRect inner;
    const ScreenRect* childClip = clip;
    // The clip is set after the scroll view's own components are drawn, so it limits only the
    // children. `inner` lives in this call, which outlasts the recursion that points to it.
    if (rt && go.GetComponent<ScrollRect>()) {
      inner = ToScreen(*rt);
      if (clip)
        inner = {std::max(inner.x0, clip->x0), std::max(inner.y0, clip->y0), std::min(inner.x1, clip->x1),
                 std::min(inner.y1, clip->y1)};
      childClip = &inner;
      SetClip(childClip);
    }
    for (const auto& child : go.children()) DrawTree(*child, childClip, scale);
    // Siblings drawn after this object must see the outer clip again.
    if (childClip != clip) SetClip(clip);
  }

  void Grey() {
    auto* p = static_cast<std::uint8_t*>(surface->pixels);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = p + y * surface->pitch;
      for (int x = 0; x < width; ++x) {
        std::uint8_t* px = row + x * 4;
        // The weights add up to 256, so the shift divides by their sum and 128 rounds. Pure red
        // gives 77, white stays 255, and alpha is left alone.
        const auto grey = static_cast<std::uint8_t>((px[0] * 77 + px[1] * 150 + px[2] * 29 + 128) >> 8);
        px[0] = px[1] = px[2] = grey;
      }
    }
  }
};

UiRenderer::UiRenderer(int width, int height, const std::string& fontFile) : impl_(std::make_unique<Impl>()) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384)
    throw StartFailure("a picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  if (!TTF_WasInit() && TTF_Init() != 0) throw StartFailure(TTF_GetError());
  impl_->width = width;
  impl_->height = height;
  impl_->fontFile = fontFile;
  impl_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!impl_->surface) throw StartFailure(SDL_GetError());
  impl_->renderer = SDL_CreateSoftwareRenderer(impl_->surface);
  if (!impl_->renderer) throw StartFailure(SDL_GetError());
  // Opening one size now makes a bad font file fail here and not at the first text; the font stays
  // in the cache.
  if (!impl_->Font(14)) throw StartFailure("font '" + fontFile + "': " + TTF_GetError());
}

// Defined here because unique_ptr needs the complete Impl to delete it.
UiRenderer::~UiRenderer() = default;

void UiRenderer::Render() {
  Impl& m = *impl_;
  SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
  SDL_RenderSetClipRect(m.renderer, nullptr);
  SDL_RenderClear(m.renderer);
  for (const auto& root : Scene::Roots()) {
    const auto* canvas = root->GetComponent<Canvas>();
    if (canvas && canvas->enabled()) m.DrawTree(*root, nullptr, canvas->scaleFactor);
  }
  // SDL may hold draw commands back until this call, so it must come before Grey, which works
  // directly on the surface's bytes.
  SDL_RenderPresent(m.renderer);
  if (const Camera* cam = Camera::main())
    if (const auto* grey = cam->gameObject()->GetComponent<Grayscale>(); grey && grey->enabled()) m.Grey();
}

int UiRenderer::width() const { return impl_->width; }
int UiRenderer::height() const { return impl_->height; }
const std::uint8_t* UiRenderer::pixels() const { return static_cast<const std::uint8_t*>(impl_->surface->pixels); }

}  // namespace engine
