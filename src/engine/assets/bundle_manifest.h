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

#include <map>
#include <memory>
#include <string>
#include <string_view>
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
  explicit AssetBundleManifest(std::map<std::string, BundleInfo> bundles) : bundles_(std::move(bundles)) {}

  // Reads the stored form. Throws std::runtime_error "failed to read manifest
  // '<what>': <reason>" for malformed JSON or a malformed entry.
  static std::unique_ptr<AssetBundleManifest> Parse(std::string_view json, const std::string& what);
  // The stored form.
  std::string Serialize() const;

  // Every bundle the manifest lists, in name order.
  std::vector<std::string> GetAllAssetBundles() const;
  // The bundles that carry a variant, in name order.
  std::vector<std::string> GetAllAssetBundlesWithVariant() const;
  // The direct dependencies of `bundle`; empty for a name the manifest lacks.
  std::vector<std::string> GetDirectDependencies(const std::string& bundle) const;
  // Every bundle that `bundle` needs, directly or through others, each once and
  // each after the bundles it needs itself; empty for a name the manifest lacks.
  // Throws std::runtime_error "failed to list dependencies of '<bundle>':
  // dependency cycle a -> b -> a" when the bundle's dependencies form a cycle.
  const std::vector<std::string>& GetAllDependencies(const std::string& bundle) const;

  const std::map<std::string, BundleInfo>& bundles() const { return bundles_; }
  const char* TypeName() const override { return "AssetBundleManifest"; }

 private:
  std::map<std::string, BundleInfo> bundles_;
  mutable std::map<std::string, std::vector<std::string>> closures_;  // answers of GetAllDependencies
};

}  // namespace engine
