// Bundle manifests of arbitrary text: no crash, only runtime_error for a bad one,
// no hang on a dependency cycle; every dependency list a good manifest answers
// holds each bundle once, never the bundle itself, and each after its own
// dependencies; the stored form reads back to the same catalogue.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/bundles/bundle_manifest.h"

namespace {

using Manifest = engine::AssetBundleManifest;

void CheckClosure(const Manifest& m, const std::string& bundle) {
  std::vector<std::string> order;
  try {
    order = m.GetAllDependencies(bundle);
  } catch (const std::runtime_error& e) {
    if (std::string_view(e.what()).find("dependency cycle") == std::string_view::npos) std::abort();
    return;
  }
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!at.emplace(order[i], i).second || order[i] == bundle) std::abort();
  for (const std::string& dep : m.GetDirectDependencies(bundle))
    if (!at.count(dep)) std::abort();
  for (const auto& [name, index] : at)
    for (const std::string& dep : m.GetDirectDependencies(name)) {
      auto it = at.find(dep);
      if (it == at.end() || it->second >= index) std::abort();
    }
  // A second ask must agree.
  if (m.GetAllDependencies(bundle) != order) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<Manifest> m;
  try {
    m = Manifest::Parse(text, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (const std::string& bundle : m->GetAllAssetBundles()) CheckClosure(*m, bundle);
  if (!m->GetAllDependencies("not listed").empty()) std::abort();

  std::unique_ptr<Manifest> again = Manifest::Parse(m->Serialize(), "again");
  const auto& x = m->bundles();
  const auto& y = again->bundles();
  if (x.size() != y.size()) std::abort();
  for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
    if (i->first != j->first || i->second.dependencies != j->second.dependencies ||
        i->second.variant != j->second.variant)
      std::abort();
  return 0;
}
