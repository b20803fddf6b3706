// The fonts the UI renderer draws texts in: a main font file and, when there is
// one, a fallback file for characters the main font lacks; a character neither
// has is drawn as a box. Each file is opened once, whatever the sizes drawn.
//
// Glyphs (coverage bitmaps and advances) are kept by font, pixel size, style and
// character; between frames, when they are past the memory budget, they are all
// dropped and `generation` grows, so that holders of glyph pointers lay their texts
// out again.
//
// Thread safety: one set per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

// A glyph: its advance and whether it draws anything, known at once; its bitmap,
// made the first time it is drawn (FontSet::Ink).
struct Glyph {
  int advance = 0;                     // pen movement
  bool ink = false;                    // false: a space, drawing nothing
  std::vector<std::uint8_t> coverage;  // width x height bytes, 0 none to 255 full
  int width = 0, height = 0;
  int left = 0;  // from the pen to the bitmap's left edge
  int top = 0;   // from the baseline up to the bitmap's top edge

 private:
  friend class FontSet;
  TTF_Font* font_ = nullptr;  // none: drawn as a box
  char32_t character_ = 0;
  int pixelSize_ = 0;
  bool bold_ = false;
  bool inked_ = false;
};

// Line metrics of a font at a pixel size.
struct FontMetrics {
  int ascent = 0;    // from the top of a line to the baseline
  int lineSkip = 0;  // from one line's top to the next
};

class FontSet {
 public:
  // Opens `mainFile` and, unless empty or missing, `fallbackFile`. Throws
  // std::runtime_error "font '<file>': <reason>" when the main font does not open.
  FontSet(const std::string& mainFile, const std::string& fallbackFile);
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // The glyph of a character (a Unicode code point) at a pixel size (1..4096), bold
  // or not, without its bitmap; the reference stays valid until Trim drops it.
  const Glyph& Get(char32_t character, int pixelSize, bool bold);
  // The glyph with its bitmap, made now when it has none (`glyph` is one that Get
  // returned since the last Trim).
  const Glyph& Ink(const Glyph& glyph);
  // The main font's line metrics at a pixel size.
  FontMetrics Metrics(int pixelSize);

  // Drops every glyph when they hold more than the budget (call between frames).
  void Trim();
  // Counts the times every glyph was dropped.
  std::uint64_t generation() const { return generation_; }
  // The bytes the glyphs hold.
  std::size_t bytes() const { return bytes_; }
  // Glyphs kept at most before all are dropped.
  static constexpr std::size_t kBudget = 24u << 20;

 private:
  TTF_Font* Sized(TTF_Font* font, int pixelSize, bool bold);
  void Box(Glyph& g);

  TTF_Font* main_ = nullptr;
  TTF_Font* fallback_ = nullptr;
  std::unordered_map<std::uint64_t, std::unique_ptr<Glyph>> glyphs_;
  std::unordered_map<int, FontMetrics> metrics_;
  std::size_t bytes_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace engine
