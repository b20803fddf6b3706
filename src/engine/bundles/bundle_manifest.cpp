/*
 * Holds the bundle catalogue and answers dependency questions from a graph built once in the
 * constructor. Names become node numbers, and a depth-first walk over those numbers lists
 * dependencies or finds cycles. Walks share one array of stamps, so the const queries still write
 * to the object. Parsing and serializing convert between the JSON form and the same map the graph
 * is built from.
 */
#include "engine/bundles/bundle_manifest.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/json_text.h"
#include "engine/core/status.h"

namespace engine {
namespace {

using Json = nlohmann::json;

const std::vector<std::string>& NoBundles() {
  static const std::vector<std::string> none;
  return none;
}

}  // namespace

AssetBundleManifest::AssetBundleManifest(std::map<std::string, BundleInfo> bundles) : bundles_(std::move(bundles)) {
  for (const auto& [name, info] : bundles_) {
    // Listed bundles are numbered first, so a number below bundles_.size() means a listed bundle.
    // If a needs x, b needs a and x is unlisted, then a, b, x get 0, 1, 2 and the edges are {2},
    // {0}, {}.
    nodeOf_.emplace(name, nodeNames_.size());
    nodeNames_.push_back(name);
  }
  nodeDeps_.resize(nodeNames_.size());
  std::size_t bundle = 0;
  for (const auto& [name, info] : bundles_) {
    for (const std::string& dep : info.dependencies) {
      auto [it, added] = nodeOf_.emplace(dep, nodeNames_.size());
      if (added) nodeNames_.push_back(dep);
      nodeDeps_[bundle].push_back(it->second);
    }
    if (!info.variant.empty()) {
      withVariant_.push_back(name);
      // "ui.hd" is filed under "ui"; a name without a dot is filed whole, since find() then gives
      // npos.
      variantsByBase_[name.substr(0, name.find('.'))].push_back(name);
    }
    ++bundle;
  }
  nodeDeps_.resize(nodeNames_.size());
  marks_.assign(nodeNames_.size(), 0);
}

std::unique_ptr<AssetBundleManifest> AssetBundleManifest::Parse(std::string_view json, const std::string& what) {
  std::map<std::string, BundleInfo> bundles;
  try {
    Json doc = ParseJson(json);
    if (!doc.is_object() || !doc.contains("bundles") || !doc["bundles"].is_object())
      throw engine::Error("no \"bundles\" object");
    for (const auto& [name, entry] : doc["bundles"].items()) {
      if (!entry.is_object()) throw engine::Error("the entry of '" + name + "' is not an object");
      BundleInfo info;
      // A dependency that is not a text makes get() throw, and the handler below rewraps that with
      // the manifest's name.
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

const std::vector<std::string>& AssetBundleManifest::VariantBundlesOf(const std::string& base) const {
  auto it = variantsByBase_.find(base);
  return it == variantsByBase_.end() ? NoBundles() : it->second;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
  auto it = bundles_.find(bundle);
  return it == bundles_.end() ? std::vector<std::string>{} : it->second.dependencies;
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
  auto it = nodeOf_.find(bundle);
  // Names known just as someone's dependency have numbers past the listed bundles and give an
  // empty answer.
  if (it == nodeOf_.end() || it->second >= bundles_.size()) return {};
  std::vector<std::string> order;
  Walk(it->second, ++walks_, &order);
  return order;
}

void AssetBundleManifest::CheckNoCycles() const {
  // One walk number serves all roots, so nodes finished under an earlier root are skipped and the
  // total stays linear.
  const std::uint64_t walk = ++walks_;
  for (std::size_t root = 0; root < bundles_.size(); ++root) Walk(root, walk, nullptr);
}

void AssetBundleManifest::Walk(std::size_t root, std::uint64_t walk, std::vector<std::string>* order) const {
  // Walk 3 uses stamps 6 and 7, so smaller ones from earlier walks count as unvisited and need no
  // clearing, even after a walk that threw. Numbering starts at 1, so the initial zeros never
  // match.
  const std::uint64_t onPath = 2 * walk, done = 2 * walk + 1;
  if (marks_[root] == done) return;
  // Depth-first without recursion; `path` is the chain being walked, so meeting
  // one of its members again is a cycle.
  struct Frame {
    std::size_t node;
    std::size_t next = 0;
  };
  std::vector<Frame> path{{root}};
  marks_[root] = onPath;
  while (!path.empty()) {
    Frame& top = path.back();
    const std::vector<std::size_t>& deps = nodeDeps_[top.node];
    if (top.next < deps.size()) {
      // The index advances before the push below, which may reallocate `path` and leave `top`
      // dangling.
      const std::size_t dep = deps[top.next++];
      if (marks_[dep] == done) continue;
      if (marks_[dep] == onPath) {
        std::string cycle;
        auto at = std::find_if(path.begin(), path.end(), [&](const Frame& f) { return f.node == dep; });
        // The text starts at the repeated node, not the root: a path r, a, b that meets a again
        // gives "a -> b -> a".
        for (; at != path.end(); ++at) cycle += nodeNames_[at->node] + " -> ";
        throw engine::Error("failed to list dependencies of '" + nodeNames_[root] + "': dependency cycle " + cycle +
                            nodeNames_[dep]);
      }
      marks_[dep] = onPath;
      path.push_back({dep});
      continue;
    }
    marks_[top.node] = done;
    if (order && top.node != root) order->push_back(nodeNames_[top.node]);
    path.pop_back();
  }
}

}  // namespace engine
