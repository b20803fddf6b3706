// Bundle files of arbitrary bytes: no crash, no leak, only runtime_error for a bad
// file; what a good file yields stays within the unpack bound and survives being
// written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../fuzz_scratch.h"
#include "engine/assets/bundle_format.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Scratch() { return FuzzScratchDir("fuzz_bundle"); }

// Compares by position, so a round trip that reorders assets or scenes counts as a change. The
// size checks come first because the loops index both sides with x's count.
bool Same(const engine::BundleContents& x, const engine::BundleContents& y) {
  if (x.name != y.name || x.assets.size() != y.assets.size() || x.scenes.size() != y.scenes.size()) return false;
  for (std::size_t i = 0; i < x.assets.size(); ++i) {
    const engine::BundleAssetRecord& a = x.assets[i];
    const engine::BundleAssetRecord& b = y.assets[i];
    if (a.name != b.name || a.type != b.type || a.payload != b.payload) return false;
    // Width and height count only for these two types; a difference on another type is let
    // through.
    bool image = a.type == engine::AssetType::Sprite || a.type == engine::AssetType::Texture2D;
    if (image && (a.width != b.width || a.height != b.height)) return false;
  }
  for (std::size_t i = 0; i < x.scenes.size(); ++i)
    if (x.scenes[i].name != y.scenes[i].name || x.scenes[i].payload != y.scenes[i].payload) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  engine::BundleContents contents;
  try {
    // Only this parse may throw. The write and the second parse below sit outside the try, so an
    // exception there goes uncaught and ends the run as a finding.
    contents = engine::ParseBundle(bytes, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::size_t total = 0;
  for (const auto& a : contents.assets) {
    if (a.width < 0 || a.height < 0) std::abort();
    total += a.payload.size();
  }
  // Scenes add to the same sum as assets, so the bound covers the whole bundle and not each part.
  for (const auto& s : contents.scenes) total += s.payload.size();
  if (total > engine::kMaxBundleBytes) std::abort();

  std::string path = (Scratch() / "again.ab").string();
  engine::WriteBundleFile(contents, path);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!Same(contents, engine::ParseBundle(written, path))) std::abort();
  return 0;
}
