// The readers behind the bundle archive, fed directly so that no CRC stands in
// the way: the input is an index text and then the payloads, in the order the
// index names them, each after a NUL byte. No crash, only runtime_error for a bad
// index or payload; what is read keeps to the bundle's bounds, and every asset
// record either becomes its asset or fails with a reason.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundles/bundle_asset.h"
#include "engine/bundles/bundle_format.h"
#include "engine/bundles/prefab.h"

namespace {

std::vector<std::string_view> Split(std::string_view bytes) {
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    std::size_t nul = bytes.find('\0', at);
    parts.push_back(bytes.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos) return parts;
    at = nul + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> parts = Split(std::string_view(reinterpret_cast<const char*>(data), size));
  engine::BundleContents contents;
  try {
    engine::BundleIndex index = engine::ParseBundleIndex(parts[0], "fuzz");
    std::size_t next = 1;
    auto read = [&](const std::string& entry, std::size_t limit) {
      if (next >= parts.size()) throw std::runtime_error("no entry '" + entry + "'");
      std::string_view payload = parts[next++];
      if (payload.size() > limit) throw std::runtime_error("entry '" + entry + "' is too large");
      return std::string(payload);
    };
    auto undeclared = [](const std::string&) { return std::uint64_t{0}; };  // the reads bound each entry
    contents = engine::ReadBundlePayloads(std::move(index), parts[0].size(), undeclared, read, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  std::size_t total = 0;
  for (const auto& a : contents.assets) {
    if (a.width < 0 || a.height < 0) std::abort();
    if (engine::IsStructuredPayload(a.type) && a.payload.size() > engine::kMaxBundleTextBytes) std::abort();
    total += a.payload.size();
  }
  for (const auto& s : contents.scenes) total += s.payload.size();
  if (total > engine::kMaxBundleBytes) std::abort();

  for (engine::BundleAssetRecord& record : contents.assets) {
    try {
      auto asset = engine::MakeBundleAsset(record, contents.name);
      if (!asset || asset->name() != record.name || !record.payload.empty()) std::abort();
    } catch (const std::runtime_error&) {
    }
  }
  for (const engine::BundleSceneRecord& scene : contents.scenes) {
    try {
      engine::ParsePrefabRoots(scene.payload, scene.name);
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
