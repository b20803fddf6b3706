/*
 * Loads files from the resource folder as assets and keeps them in one cache. The four loaders
 * follow the same path: look up the cache, find the file by its name without extension, read it
 * whole, decode it, then store the asset and return a raw pointer that the cache owns. Failures
 * are not cached, so a later call tries the file again. All state sits in one object that a run
 * reset replaces with an empty one.
 */
#include "engine/bundles/resources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/run_state.h"

namespace engine {
namespace {

struct ResourceState {
  std::string root;
  std::map<std::string, std::unique_ptr<Asset>> cache;
  bool playerUnloaded = false;
};

ResourceState& State() {
  static ResourceState s;
  // The static makes the registration happen once, on first use, however often State is called.
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { s = ResourceState{}; });
  return s;
}

// Finds the file for a path without extension; empty when none.
std::filesystem::path Locate(const std::string& path) {
  namespace fs = std::filesystem;
  // Two dots anywhere in the path, even inside a name such as "a..b", make it count as not found.
  if (State().root.empty() || path.empty() || path.find("..") != std::string::npos) return {};
  fs::path base = fs::path(State().root) / path;
  std::error_code ec;
  fs::path dir = base.parent_path();
  if (!fs::is_directory(dir, ec)) return {};
  // The stem drops just the last extension: "UI/LogView" matches LogView.json in UI, while
  // "UI/LogView.json" does not. The first match in directory order is taken, so files in one
  // folder that are loaded by path need different stems.
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().stem() == base.filename()) return entry.path();
  return {};
}

// Leaves `*out` alone when the file cannot be opened. An empty file succeeds with an empty string.
bool ReadAll(const std::filesystem::path& p, std::string* out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

void Resources::SetRoot(std::string folder) { State().root = std::move(folder); }

TextAsset* Resources::LoadText(const std::string& path) {
  auto& cache = State().cache;
  // The prefix keeps kinds apart, so one path can be cached both as text and as a sprite. The
  // static_cast below relies on it: an entry under "text:" is always a TextAsset.
  std::string key = "text:" + path;
  if (auto it = cache.find(key); it != cache.end()) return static_cast<TextAsset*>(it->second.get());
  auto file = Locate(path);
  if (file.empty()) return nullptr;
  auto asset = std::make_unique<TextAsset>();
  if (!ReadAll(file, &asset->bytes)) return nullptr;
  asset->set_name(file.stem().string());
  TextAsset* raw = asset.get();
  cache[key] = std::move(asset);
  return raw;
}

SpriteAtlas* Resources::LoadSpriteAtlas(const std::string& path) {
  auto& cache = State().cache;
  std::string key = "atlas:" + path;
  if (auto it = cache.find(key); it != cache.end()) return static_cast<SpriteAtlas*>(it->second.get());
  auto file = Locate(path);
  std::string text;
  if (file.empty() || !ReadAll(file, &text)) return nullptr;
  std::unique_ptr<SpriteAtlas> atlas;
  try {
    atlas = SpriteAtlas::Parse(text, path);
    atlas->set_name(file.stem().string());
    if (!atlas->textureName().empty()) {
      // Keeps the folder with its slash: "UI/Icons" gives "UI/". Without a slash, npos + 1 wraps
      // to 0 and the folder is empty.
      std::string folder = path.substr(0, path.find_last_of('/') + 1);
      Sprite* image = LoadSprite(folder + atlas->textureName());
      // Thrown to reach the handler below, so a missing texture is logged and gives nullptr just
      // as a broken atlas text does.
      if (!image) throw std::runtime_error("no texture '" + atlas->textureName() + "' beside atlas '" + path + "'");
      atlas->SetTexture(image->texture());
    }
  } catch (const std::runtime_error& e) {
    LogError(e.what());
    return nullptr;
  }
  // Taken before the move, which leaves `atlas` null.
  SpriteAtlas* raw = atlas.get();
  cache[key] = std::move(atlas);
  return raw;
}

Sprite* Resources::LoadSprite(const std::string& path) {
  auto& cache = State().cache;
  std::string key = "sprite:" + path;
  if (auto it = cache.find(key); it != cache.end()) return static_cast<Sprite*>(it->second.get());
  auto file = Locate(path);
  std::string bytes;
  if (file.empty() || !ReadAll(file, &bytes)) return nullptr;
  std::unique_ptr<Sprite> sprite;
  try {
    sprite = Sprite::FromImage(std::move(bytes), path);
  } catch (const std::runtime_error& e) {
    LogError(e.what());
    return nullptr;
  }
  // The asset is named after the file alone, without folder or extension, while its cache key
  // holds the full path.
  sprite->set_name(file.stem().string());
  Sprite* raw = sprite.get();
  cache[key] = std::move(sprite);
  return raw;
}

Prefab* Resources::LoadPrefab(const std::string& path) {
  auto& cache = State().cache;
  std::string key = "prefab:" + path;
  if (auto it = cache.find(key); it != cache.end()) return static_cast<Prefab*>(it->second.get());
  auto file = Locate(path);
  std::string text;
  if (file.empty() || !ReadAll(file, &text)) return nullptr;
  std::unique_ptr<Prefab> prefab;
  try {
    // The whole tree is checked here, so component types from AddTemplateComponent must be
    // registered before the prefab is loaded.
    prefab = std::make_unique<Prefab>(ParsePrefabNode(text, path));
  } catch (const std::runtime_error& e) {
    LogError(e.what());
    return nullptr;
  }
  prefab->set_name(file.stem().string());
  Prefab* raw = prefab.get();
  cache[key] = std::move(prefab);
  return raw;
}

// Destroys every asset the cache owns, which ends the raw pointers the loaders returned; the next
// load reads the file again.
void Resources::UnloadUnusedAssets() { State().cache.clear(); }

// Sets a flag and frees nothing; the cache stays as it is.
void Resources::UnloadPlayer() { State().playerUnloaded = true; }
bool Resources::playerUnloaded() { return State().playerUnloaded; }

}  // namespace engine
