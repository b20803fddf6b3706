#include <gtest/gtest.h>

#include <filesystem>

#include "boot/manifest_tables.h"
#include "engine/bundles/bundle.h"
#include "engine/bundles/bundle_manifest.h"
#include "engine/platform/device.h"
#include "resource_fixture.h"
#include "util/digest.h"

namespace {

using resources::ResourceManager;
using restest::Text;

std::string Md5(const std::string& s) { return util::HexDigest(util::DigestKind::Md5, s); }

// Guards against a path split at the wrong slash, a lost or extra lower-casing, or a
// file name that is not the digest of the bundle name.
TEST(ResourcePaths, SplitIntoBundleAssetAndFileName) {
  struct Case {
    std::string path, abname, assetname;
  } cases[] = {
      {"a/B/c", "a_b", "c"},
      {"UI/Login/LoginPanel", "ui_login", "LoginPanel"},
      {"x/", "x", ""},
      {"/only", "", "only"},
      {"Model/Hero/Hero_01.Prefab", "model_hero", "Hero_01.Prefab"},
  };
  for (const Case& c : cases) {
    const resources::ABPath& p = ResourceManager::GetABPath(c.path);
    EXPECT_EQ(p.abname, c.abname) << c.path;
    EXPECT_EQ(p.assetname, c.assetname) << c.path;
    EXPECT_EQ(p.abnameHash, Md5(c.abname) + ".ab") << c.path;
  }
  EXPECT_EQ(&ResourceManager::GetABPath("a/B/c"), &ResourceManager::GetABPath("a/B/c"));
  EXPECT_NE(&ResourceManager::GetABPath("a/b/c"), &ResourceManager::GetABPath("a/B/c"));
  EXPECT_EQ(ResourceManager::GetABPath("A/b/c").abname, ResourceManager::GetABPath("a/b/c").abname);
  EXPECT_EQ(ResourceManager::GetABNameHash("Mixed"), Md5("Mixed") + ".ab");
  EXPECT_THROW(ResourceManager::GetABPath("noslash"), std::invalid_argument);
  EXPECT_THROW(ResourceManager::GetABPath("noslash"), std::invalid_argument);  // nothing was stored
}

// Guards against the cache class matching a prefix anywhere but at the start, or
// ignoring case, and against names that could leave the bundle folder.
TEST(ResourcePaths, CacheClassAndPlainNames) {
  struct Case {
    std::string name;
    bool cache;
  } cache[] = {{"model_x", true}, {"effect_x", true}, {"ui_effect_x", true}, {"map_1", true}, {"audio_bgm", true},
               {"ui_x", false},   {"Model_x", false}, {"x_model_", false},   {"", false}};
  for (const Case& c : cache) EXPECT_EQ(ResourceManager::IsCacheAB(c.name), c.cache) << c.name;
  struct Plain {
    std::string name;
    bool plain;
  } plain[] = {{"0a1b.ab", true}, {"ABWorld", true},  {"x_y.ab", true},  {"", false},        {".", false},
               {"..", false},     {"../x.ab", false}, {"a/b.ab", false}, {"a\\b.ab", false}, {"/etc/passwd", false}};
  for (const Plain& p : plain) EXPECT_EQ(ResourceManager::IsPlainFileName(p.name), p.plain) << p.name;
}

class ResourceLocation : public restest::ResourceTest {};

// Guards against the package copy winning over a downloaded one, a missing copy in
// one place hiding the other, or the in-package form being used off Android.
TEST_F(ResourceLocation, DataDirectoryFirstThenPackage) {
  std::string both = WriteBundle(data, "both", {Text("t", "data copy")});
  WriteBundle(package, "both_pkg", {Text("t", "package copy")}, {}, both);
  std::string pkgOnly = WriteBundle(package, "pkg_only", {Text("t", "package only")});
  EXPECT_EQ(ResourceManager::BundleLocation(both), data + "/" + both);
  EXPECT_EQ(ResourceManager::BundleLocation(pkgOnly), package + "/" + pkgOnly);
  engine::AssetBundle* b = ResourceManager::ReadAB(both);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name(), "both");
  EXPECT_TRUE(ResourceManager::ReadAB(pkgOnly));
  EXPECT_FALSE(ResourceManager::ReadAB(File("nowhere")));
  EXPECT_FALSE(Logged("failed to read bundle")) << "a missing file is not reported by the reader";

  engine::Device().platform = engine::PlatformKind::Android;
  engine::Device().dataPath = "jar:file://" + root + "/base.apk!/assets";
  EXPECT_EQ(ResourceManager::BundleLocation(pkgOnly), root + "/base.apk!assets/" + pkgOnly);
  EXPECT_EQ(ResourceManager::BundleLocation(both), data + "/" + both);
}

// Guards against a bundle listed by the package manifest counting as absent, or a
// data-directory file of another name counting as present.
TEST_F(ResourceLocation, PresenceTests) {
  AddManager(false);
  WriteBundle(data, "in_data", {});
  (*boot::Manifests().packageHash)[File("shipped")] = std::make_shared<boot::FileHash>();
  EXPECT_TRUE(rm->ExistsAB("in_data"));
  EXPECT_TRUE(rm->ExistsDownloadAB("in_data"));
  EXPECT_TRUE(rm->ExistsAB("shipped"));
  EXPECT_FALSE(rm->ExistsDownloadAB("shipped"));
  EXPECT_FALSE(rm->ExistsAB("elsewhere"));
  boot::Manifests().packageHash = nullptr;  // scripts may replace the table with nothing
  EXPECT_FALSE(rm->ExistsAB("shipped"));
}

// Guards against a variant being chosen by list order instead of preference, or a
// name outside the variant list being changed.
TEST_F(ResourceLocation, VariantRemapping) {
  std::map<std::string, engine::AssetBundleManifest::BundleInfo> bundles;
  bundles["hero.sd"].variant = "sd";
  bundles["hero.hd"].variant = "hd";
  bundles["villain.ld"].variant = "ld";
  bundles["villain.sd"].variant = "sd";
  bundles["plain.ab"] = {};
  engine::BundleContents world;
  world.name = "ABWorld";
  world.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest,
                          engine::AssetBundleManifest(bundles).Serialize()});
  engine::WriteBundleFile(world, data + "/ABWorld");
  AddManager();
  EXPECT_EQ(rm->RemapVariantName("hero.sd"), "hero.sd");  // no preference: unchanged
  rm->m_Variants = {"hd", "sd"};
  EXPECT_EQ(rm->RemapVariantName("hero.sd"), "hero.hd");
  EXPECT_EQ(rm->RemapVariantName("villain.ld"), "villain.sd");  // only builds of the same base compete
  EXPECT_EQ(rm->RemapVariantName("plain.ab"), "plain.ab");
  EXPECT_EQ(rm->RemapVariantName("unknown.ab"), "unknown.ab");
}

// Guards against a dependency list with a bundle before its own dependencies, one
// listed twice, the bundle itself, or a cycle that never ends.
TEST(ResourceManifest, AllDependenciesInLoadOrder) {
  using Info = engine::AssetBundleManifest::BundleInfo;
  std::map<std::string, Info> bundles = {
      {"top", {{"left", "right"}, ""}},
      {"left", {{"base"}, ""}},
      {"right", {{"base"}, ""}},
      {"base", {{}, ""}},
      {"a", {{"b"}, ""}},
      {"b", {{"c"}, ""}},
      {"c", {{"a"}, ""}},
      {"uses_cycle", {{"a"}, ""}},
      {"needs_missing", {{"left", "missing", "base"}, ""}},
  };
  engine::AssetBundleManifest m(bundles);
  EXPECT_EQ(m.GetAllDependencies("top"), (std::vector<std::string>{"base", "left", "right"}));
  EXPECT_EQ(m.GetAllDependencies("needs_missing"), (std::vector<std::string>{"base", "left", "missing"}));
  EXPECT_EQ(m.GetAllDependencies("missing"), std::vector<std::string>{});  // not listed itself
  EXPECT_EQ(m.GetAllDependencies("base"), std::vector<std::string>{});
  EXPECT_EQ(m.GetAllDependencies("unknown"), std::vector<std::string>{});
  EXPECT_EQ(m.GetDirectDependencies("top"), (std::vector<std::string>{"left", "right"}));
  for (const char* name : {"a", "uses_cycle", "(any)"}) {
    try {
      name[0] == '(' ? m.CheckNoCycles() : void(m.GetAllDependencies(name));
      ADD_FAILURE() << name << ": a cycle was not reported";
    } catch (const std::runtime_error& e) {
      const std::string first = name[0] == '(' ? "a" : name;  // the first cyclic bundle in name order
      EXPECT_EQ(std::string(e.what()),
                "failed to list dependencies of '" + first + "': dependency cycle a -> b -> c -> a");
    }
  }
  EXPECT_EQ(m.GetAllDependencies("top"), (std::vector<std::string>{"base", "left", "right"}));  // after the throws
  bundles.erase("c");
  EXPECT_NO_THROW(engine::AssetBundleManifest(bundles).CheckNoCycles());
  auto parsed = engine::AssetBundleManifest::Parse(m.Serialize(), "round trip");
  EXPECT_EQ(parsed->GetAllDependencies("top"), m.GetAllDependencies("top"));
  EXPECT_THROW(engine::AssetBundleManifest::Parse("{\"bundles\": 3}", "bad"), std::runtime_error);
}

}  // namespace
