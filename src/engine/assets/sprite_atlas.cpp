/*
 * Builds an atlas in two steps: Parse reads the text into names and rectangles, then SetTexture
 * checks the rectangles against the texture and makes the sprites that GetSprite looks up. Before
 * SetTexture succeeds, GetSprite returns nullptr even for a listed name.
 */
#include <sstream>
#include <stdexcept>

#include "engine/assets/asset_types.h"

namespace engine {

struct SpriteAtlas::Entry {
  std::string name;
  SpriteRect rect;
  std::unique_ptr<Sprite> sprite;  // made once the atlas has its texture
};

SpriteAtlas::SpriteAtlas() = default;
SpriteAtlas::~SpriteAtlas() = default;

std::unique_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string_view text, const std::string& what) {
  auto atlas = std::make_unique<SpriteAtlas>();
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    // getline leaves the '\r' of a CRLF ending, which would keep a blank line from being skipped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    if (name == "texture") {
      fields >> atlas->textureName_;
      continue;
    }
    // A name alone is only listed; "coin 0 0 16 16" also becomes an entry, and a fifth number is
    // an error.
    if (!(fields >> std::ws).eof()) {
      Entry e{name, {}, nullptr};
      if (!(fields >> e.rect.x >> e.rect.y >> e.rect.width >> e.rect.height) || !(fields >> std::ws).eof() ||
          e.rect.x < 0 || e.rect.y < 0 || e.rect.width <= 0 || e.rect.height <= 0)
        throw std::runtime_error("failed to read sprite atlas '" + what + "': line '" + line +
                                 "' is not NAME X Y WIDTH HEIGHT");
      atlas->entries_.push_back(std::move(e));
    }
    atlas->spriteNames.push_back(name);
  }
  return atlas;
}

// Checks every entry before making a sprite, so a misfit leaves the existing sprites untouched.
void SpriteAtlas::SetTexture(Texture2D* texture) {
  for (const Entry& e : entries_)
    // Parse keeps every field non-negative and sizes positive, so the differences cannot overflow.
    if (!texture || e.rect.x > texture->width() - e.rect.width || e.rect.y > texture->height() - e.rect.height)
      throw std::runtime_error("sprite '" + e.name + "' of atlas '" + name() + "' lies outside its texture");
  for (Entry& e : entries_) {
    e.sprite = std::make_unique<Sprite>(texture, e.rect);
    e.sprite->set_name(e.name);
  }
}

// Among duplicate names the first entry wins.
Sprite* SpriteAtlas::GetSprite(std::string_view name) const {
  for (const Entry& e : entries_)
    if (e.name == name) return e.sprite.get();
  return nullptr;
}

}  // namespace engine
