// The bundle manifest: the catalogue of every bundle file with its direct
// dependencies and its variant, as the manifest bundle stores it under the asset
// name "AssetBundleManifest".
//
//   {"bundles": {"3f2a...9c.ab": {"dependencies": ["77e0...12.ab"]},
//                "77e0...12.ab": {"dependencies": [], "variant": "hd"}}}
//
// Bundles and dependencies are named by their file names. A bundle with a variant
// is one of several builds of the same content ("base.variant").
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/assets/assets.h"

namespace engine {

class AssetBundleManifest : public Asset {
 public:
  struct BundleInfo {
    std::vector<std::string> dependencies;  // direct, in build order
    std::string variant;                    // empty: no variant
  };

  AssetBundleManifest() = default;
  explicit AssetBundleManifest(std::map<std::string, BundleInfo> bundles);

  // Reads the stored form. Throws std::runtime_error "failed to read manifest
  // '<what>': <reason>" for malformed JSON or a malformed entry.
  static std::unique_ptr<AssetBundleManifest> Parse(std::string_view json, const std::string& what);
  // The stored form.
  std::string Serialize() const;

  // Every bundle the manifest lists, in name order.
  std::vector<std::string> GetAllAssetBundles() const;
  // The bundles that carry a variant, in name order.
  const std::vector<std::string>& GetAllAssetBundlesWithVariant() const { return withVariant_; }
  // The bundles that carry a variant and whose name before its first "." is
  // `base`, in name order (empty when there are none).
  const std::vector<std::string>& VariantBundlesOf(const std::string& base) const;
  // The direct dependencies of `bundle`; empty for a name the manifest lacks.
  std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
  // Every bundle that `bundle` needs, directly or through others, each once and
  // each after the bundles it needs itself; empty for a name the manifest lacks.
  // Takes time linear in the size of the answer's part of the manifest.
  // Throws std::runtime_error "failed to list dependencies of '<bundle>':
  // dependency cycle a -> b -> a" when the bundle's dependencies form a cycle.
  std::vector<std::string> GetAllDependencies(const std::string& bundle) const;
  // Throws what GetAllDependencies throws for the first bundle, in name order,
  // whose dependencies form a cycle; in time linear in the manifest's size.
  void CheckNoCycles() const;

  const std::map<std::string, BundleInfo>& bundles() const { return bundles_; }
  const char* TypeName() const override { return "AssetBundleManifest"; }

 private:
  // Walks depth-first from node `root`, appending each node reached after the
  // nodes it needs to `order` (when given; the root itself is not appended).
  // Nodes already done in walk `walk` are skipped; a cycle throws naming `root`.
  void Walk(std::size_t root, std::uint64_t walk, std::vector<std::string>* order) const;

  std::map<std::string, BundleInfo> bundles_;
  // The dependency graph by node number: the bundles in name order, then the
  // names they depend on that the manifest lacks (which need nothing).
  std::vector<std::string> nodeNames_;
  std::vector<std::vector<std::size_t>> nodeDeps_;
  std::unordered_map<std::string_view, std::size_t> nodeOf_;  // views names held by bundles_
  std::vector<std::string> withVariant_;
  std::map<std::string, std::vector<std::string>> variantsByBase_;
  // Walk stamps: 2 * walk while a node is on the walk's path, 2 * walk + 1 once done.
  mutable std::vector<std::uint64_t> marks_;
  mutable std::uint64_t walks_ = 0;
};

}  // namespace engine
