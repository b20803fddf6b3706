/*
 * Loads glyphs in two steps: Get measures a character and caches it, which is enough to lay out
 * text, and Ink renders its bitmap the first time it is drawn. The two open fonts are shared by
 * all sizes and styles, so Sized must be called before each measurement or rendering. Both steps
 * add to `bytes_`, which Trim compares with the budget.
 */
#include "engine/ui/font_set.h"

#include <algorithm>
#include <stdexcept>

#include <SDL.h>
#include <SDL_ttf.h>

namespace engine {
namespace {

// Bit 0 holds bold, the bits from 1 the size and those from 16 the character. A size of at most
// 4096 needs 13 bits, so the parts do not overlap; a bold 'A' (65) at size 14 gives 65 * 65536 +
// 28 + 1 = 4259869.
std::uint64_t GlyphKey(char32_t c, int size, bool bold) {
  return (static_cast<std::uint64_t>(c) << 16) | (static_cast<std::uint64_t>(size) << 1) | (bold ? 1u : 0u);
}

}  // namespace

FontSet::FontSet(const std::string& mainFile, const std::string& fallbackFile) {
  if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("fonts: ") + TTF_GetError());
  main_ = TTF_OpenFont(mainFile.c_str(), 14);
  if (!main_) throw std::runtime_error("font '" + mainFile + "': " + TTF_GetError());
  // A fallback that does not open leaves a null pointer, which Get checks before using it.
  if (!fallbackFile.empty()) fallback_ = TTF_OpenFont(fallbackFile.c_str(), 14);
}

FontSet::~FontSet() {
  if (fallback_) TTF_CloseFont(fallback_);
  if (main_) TTF_CloseFont(main_);
}

TTF_Font* FontSet::Sized(TTF_Font* font, int pixelSize, bool bold) {
  TTF_SetFontSize(font, pixelSize);
  TTF_SetFontStyle(font, bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
  return font;
}

FontMetrics FontSet::Metrics(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, 4096);
  if (auto it = metrics_.find(pixelSize); it != metrics_.end()) return it->second;
  TTF_Font* f = Sized(main_, pixelSize, false);
  const FontMetrics m{TTF_FontAscent(f), std::max(1, TTF_FontLineSkip(f))};
  metrics_.emplace(pixelSize, m);
  return m;
}

void FontSet::Box(Glyph& g) {
  const int pixelSize = g.pixelSize_;
  const FontMetrics m = Metrics(pixelSize);
  // At pixel size 14 the box is 7 wide, starts 1 right of the pen and has a stroke of 1. Get works
  // out the advance from the same formulas, 7 + 2 * 1 = 9, so the two must be changed together.
  g.width = std::max(3, pixelSize / 2);
  g.height = std::max(3, m.ascent * 3 / 4);
  g.left = std::max(1, pixelSize / 10);
  g.top = g.height;
  const int stroke = std::max(1, pixelSize / 14);
  g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (x < stroke || y < stroke || x >= g.width - stroke || y >= g.height - stroke)
        g.coverage[static_cast<std::size_t>(y) * g.width + x] = 255;
}

void FontSet::Trim() {
  if (bytes_ <= kBudget) return;
  glyphs_.clear();
  metrics_.clear();
  bytes_ = 0;
  ++generation_;
}

const Glyph& FontSet::Get(char32_t c, int pixelSize, bool bold) {
  pixelSize = std::clamp(pixelSize, 1, 4096);
  const std::uint64_t key = GlyphKey(c, pixelSize, bold);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return *it->second;
  auto g = std::make_unique<Glyph>();
  g->character_ = c;
  g->pixelSize_ = pixelSize;
  g->bold_ = bold;
  const bool blank = c == U' ' || c == U'\u3000' || c == U'\u00a0';
  // A blank that both fonts lack still takes the main font, as it would otherwise be drawn as a
  // box.
  g->font_ = TTF_GlyphIsProvided32(main_, c)                    ? main_
             : fallback_ && TTF_GlyphIsProvided32(fallback_, c) ? fallback_
             : blank                                            ? main_
                                                                : nullptr;
  if (!g->font_) {
    g->ink = true;
    g->advance = std::max(3, pixelSize / 2) + 2 * std::max(1, pixelSize / 10);  // the box's
  } else {
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    TTF_GlyphMetrics32(Sized(g->font_, pixelSize, bold), c, &minx, &maxx, &miny, &maxy, &advance);
    g->advance = advance;
    g->ink = !blank && maxx > minx && maxy > miny;
  }
  // Counts the glyph without its bitmap, whose size Ink adds once it is known.
  bytes_ += sizeof(Glyph) + 32;
  return *glyphs_.emplace(key, std::move(g)).first->second;
}

const Glyph& FontSet::Ink(const Glyph& glyph) {
  // Every glyph is made by Get and owned here; only its bitmap is filled in.
  auto& g = const_cast<Glyph&>(glyph);
  if (g.inked_) return g;
  // Set before rendering, so a glyph that fails to render stays empty and is not tried again at
  // each draw.
  g.inked_ = true;
  if (!g.ink) return g;
  if (!g.font_) {
    Box(g);
    bytes_ += g.coverage.size();
    return g;
  }
  TTF_Font* font = Sized(g.font_, g.pixelSize_, g.bold_);
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  TTF_GlyphMetrics32(font, g.character_, &minx, &maxx, &miny, &maxy, &advance);
  SDL_Surface* s = TTF_RenderGlyph32_Blended(font, g.character_, {255, 255, 255, 255});
  if (s && SDL_LockSurface(s) == 0) {
    // The bitmap cut to its ink; the surface has the baseline at the font's ascent.
    const auto alpha = [&](int x, int y) {
      return static_cast<const std::uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3];  // ARGB8888
    };
    // The bounds start inverted, so a surface with no ink fails the check below. The far bounds
    // are exclusive: ink in columns 2 to 5 gives x0 = 2, x1 = 6 and a width of 4.
    int x0 = s->w, y0 = s->h, x1 = 0, y1 = 0;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x)
        if (alpha(x, y)) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x + 1);
          y1 = std::max(y1, y + 1);
        }
    if (x1 > x0 && y1 > y0) {
      g.width = x1 - x0;
      g.height = y1 - y0;
      // For a glyph reaching left of the pen, the surface starts at the negative minx and not at
      // the pen.
      g.left = x0 + std::min(0, minx);
      // With an ascent of 11 and the first ink in row 3, the top edge is 8 above the baseline.
      g.top = TTF_FontAscent(font) - y0;
      // Keeps a tall fallback glyph from rising above the top of a line measured by the main font.
      // Metrics resizes only the main font, so `font` keeps its size.
      if (font != main_) g.top = std::min(g.top, Metrics(g.pixelSize_).ascent);
      g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
      for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) g.coverage[static_cast<std::size_t>(y) * g.width + x] = alpha(x0 + x, y0 + y);
    }
    SDL_UnlockSurface(s);
  }
  if (s) SDL_FreeSurface(s);
  bytes_ += g.coverage.size();
  return g;
}

}  // namespace engine
