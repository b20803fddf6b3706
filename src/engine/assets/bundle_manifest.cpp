/*
 * Reads and writes the bundle catalogue as JSON and answers questions about it. Parse builds the
 * name-to-info map that the queries look up, and Serialize turns that map back into the form Parse
 * accepts. GetAllDependencies walks the map and keeps each finished answer in closures_, so a
 * const call can still change the object.
 */
#include "engine/assets/bundle_manifest.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/core/json_text.h"
#include "engine/core/status.h"

namespace engine {
namespace {

using Json = nlohmann::json;

// GetAllDependencies returns a reference, so its empty answer needs an object that outlives the
// call.
const std::vector<std::string>& NoBundles() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace

// The whole reading runs inside the try block, so JSON library errors, such as a dependency that
// is not a string, get the same "failed to read manifest" message as the checks made here.
std::unique_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view json, const std::string& what) {
  std::map<std::string, BundleInfo> bundles;
  try {
    Json doc = ParseJson(json);
    if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_object())
      throw engine::Error("no \"bundles\" object");
    for (const auto& [name, entry] : doc["bundles"].items()) {
      if (!entry.is_object()) throw engine::Error("the entry of '" + name + "' is not an object");
      BundleInfo info;
      for (const Json& dep : ListMember(entry, "dependencies")) info.dependencies.push_back(dep.get<std::string>());
      info.variant = entry.value("variant", std::string());
      bundles[name] = std::move(info);
    }
  } catch (const std::exception& e) {
    throw engine::Error("failed to read manifest '" + what + "': " + e.what());
  }
  auto manifest = std::make_unique<AssetBundleManifest>(std::move(bundles));
  manifest->set_name("AssetBundleManifest");
  return manifest;
}

std::string AssetBundleManifest::Serialize() const {
  Json bundles = Json::object();
  for (const auto& [name, info] : bundles_) {
    Json entry = {{"dependencies", info.dependencies}};
    // An empty variant is left out; Parse gives an absent one back as empty.
    if (!info.variant.empty()) entry["variant"] = info.variant;
    bundles[name] = std::move(entry);
  }
  return Json{{"bundles", std::move(bundles)}}.dump(1);
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  for (const auto& [name, info] : bundles_) out.push_back(name);
  return out;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundlesWithVariant() const {
  std::vector<std::string> out;
  for (const auto& [name, info] : bundles_)
    if (!info.variant.empty()) out.push_back(name);
  return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
  auto it = bundles_.find(bundle);
  return it == bundles_.end() ? std::vector<std::string>{} : it->second.dependencies;
}

// If a needs b and c, and b needs c, the walk enters a, b, c and emits c, then b; back at a, c is
// already done, so the answer is c, b. An unknown name is not cached. The returned reference stays
// valid when later answers are added, because a std::map does not move its elements.
const std::vector<std::string>& AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
  if (auto it = closures_.find(bundle); it != closures_.end()) return it->second;
  if (!bundles_.count(bundle)) return NoBundles();
  // Depth-first without recursion, emitting each bundle after its own
  // dependencies; `path` is the chain being walked, so meeting one of its members
  // again is a cycle.
  std::vector<std::string> order;
  std::set<std::string> done;
  struct Frame {
    // Points at a key or a dependency string inside bundles_, never at the caller's argument, so
    // it holds while the path grows and shrinks.
    const std::string* name;
    const std::vector<std::string>* deps;  // null for a name the manifest lacks
    std::size_t next = 0;
  };
  std::vector<Frame> path;
  std::set<std::string> onPath;
  auto enter = [&](const std::string& name) {
    auto it = bundles_.find(name);
    path.push_back({&name, it == bundles_.end() ? nullptr : &it->second.dependencies});
    onPath.insert(name);
  };
  enter(bundles_.find(bundle)->first);
  while (!path.empty()) {
    Frame& top = path.back();
    if (top.deps && top.next < top.deps->size()) {
      // Advances before descending, so the frame resumes at its next dependency. `top` must not be
      // used after enter(), which may reallocate `path`.
      const std::string& dep = (*top.deps)[top.next++];
      if (done.count(dep)) continue;
      if (onPath.count(dep)) {
        std::string cycle;
        // The message starts at the repeated bundle: with a, b, c on the path and b met again, it
        // reads b -> c -> b.
        auto at = std::find_if(path.begin(), path.end(), [&](const Frame& f) { return *f.name == dep; });
        for (; at != path.end(); ++at) cycle += *at->name + " -> ";
        throw engine::Error("failed to list dependencies of '" + bundle + "': dependency cycle " + cycle + dep);
      }
      enter(dep);
      continue;
    }
    const std::string& name = *top.name;
    onPath.erase(name);
    done.insert(name);
    // The bundle asked about is not its own dependency; a name the manifest lacks is still listed
    // when something depends on it.
    if (name != bundle) order.push_back(name);
    path.pop_back();
  }
  // Reached only without a cycle, so a failed walk caches nothing and a repeated call throws
  // again.
  return closures_[bundle] = std::move(order);
}

}  // namespace engine
