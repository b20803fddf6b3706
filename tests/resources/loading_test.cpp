#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <optional>

#include "boot/manifest_tables.h"
#include "engine/bundles/bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "resource_fixture.h"
#include "support/files.h"

namespace {

using engine::AssetBundle;
using engine::AssetType;
using restest::Text;

class BundleLoading : public restest::ResourceTest {
 protected:
  // A diamond: top -> left, right; left, right -> base; each holds one text.
  void WriteDiamond() {
    for (const char* n : {"top", "left", "right", "base"}) WriteBundle(data, n, {Text("t", n)});
    WriteManifest(data, {{File("top"), {File("left"), File("right")}},
                         {File("left"), {File("base")}},
                         {File("right"), {File("base")}},
                         {File("base"), {}}});
  }
  // Calls `check` after every frame until `done`; fails when it is not within
  // 10 s. Frames are a millisecond apart, so that reads on the read threads make
  // progress.
  template <class Check, class Done>
  void EachFrameUntil(Check check, Done done) {
    ASSERT_TRUE(RunUntil([&] {
      check();
      return done();
    }));
  }
};

// Guards against a loaded bundle's request waiting a frame or being queued.
TEST_F(BundleLoading, LoadedBundleCallsBackAtOnce) {
  WriteBundle(data, "ui_a", {Text("x", "1")});
  WriteManifest(data, {{File("ui_a"), {}}});
  AddManager();
  rm->LoadAssetBundle(File("ui_a"));
  std::vector<std::string> called;
  rm->LoadAsync("ui/a/x", [&](const std::string& p) { called.push_back(p); });
  EXPECT_EQ(called, std::vector<std::string>{"ui/a/x"});
  EXPECT_TRUE(rm->abRequestQueue.empty());
  EXPECT_TRUE(rm->downloadingList.empty());
  EXPECT_THROW(rm->LoadAsync("noslash", nullptr), std::invalid_argument);
}

// Guards against a bundle entering the table before a bundle it needs, in the
// immediate and in the frame-scheduled loaders alike (a diamond of dependencies).
TEST_F(BundleLoading, DependenciesArePresentFirst) {
  WriteDiamond();
  AddManager();
  ASSERT_TRUE(rm->LoadAssetBundle(File("top")));
  for (const char* n : {"left", "right", "base"}) EXPECT_TRUE(rm->IsLoadedAB(File(n))) << n;
  engine::Scene::DestroyAll();
  AssetBundle::UnloadAllAssetBundles(true);

  AddManager();
  bool done = false;
  rm->LoadAsync("top/t", [&](const std::string&) { done = true; });
  auto deps = [&](const std::string& n) -> std::vector<std::string> {
    if (n == "top") return {"left", "right", "base"};
    if (n == "left" || n == "right") return {"base"};
    return {};
  };
  EachFrameUntil(
      [&] {
        for (const char* n : {"top", "left", "right", "base"})
          if (rm->IsLoadedAB(File(n))) {
            for (const std::string& d : deps(n)) EXPECT_TRUE(rm->IsLoadedAB(File(d))) << n << " before " << d;
          }
      },
      [&] { return done; });
  for (const char* n : {"top", "left", "right", "base"}) EXPECT_TRUE(rm->EntryBundle(File(n))) << n;
  EXPECT_FALSE(Logged("already loaded"));
}

// Guards against the variant build that replaces a dependency loading before
// the bundles it needs itself (which the plain build does not need), or the
// plain build loading as well.
TEST_F(BundleLoading, VariantBuildLoadsAfterItsOwnDependencies) {
  WriteBundle(data, "top", {Text("t", "top")});
  WriteBundle(data, "hero_sd", {Text("t", "sd")}, {}, "hero.sd");
  WriteBundle(data, "hero_hd", {Text("t", "hd")}, {}, "hero.hd");
  WriteBundle(data, "extra", {Text("t", "extra")}, {}, "extra.ab");
  WriteManifest(data, {{File("top"), {"hero.sd"}}, {"hero.sd", {}}, {"hero.hd", {"extra.ab"}}, {"extra.ab", {}}},
                {{"hero.sd", "sd"}, {"hero.hd", "hd"}});
  AddManager();
  rm->m_Variants = {"hd"};
  bool done = false;
  rm->LoadAsync("top/t", [&](const std::string&) { done = true; });
  EachFrameUntil(
      [&] {
        if (rm->IsLoadedAB("hero.hd")) {
          EXPECT_TRUE(rm->IsLoadedAB("extra.ab"));
        }
        if (rm->IsLoadedAB(File("top"))) {
          EXPECT_TRUE(rm->IsLoadedAB("hero.hd"));
        }
      },
      [&] { return done; });
  EXPECT_TRUE(rm->EntryBundle("hero.hd"));
  EXPECT_TRUE(rm->EntryBundle("extra.ab"));
  EXPECT_FALSE(rm->IsLoadedAB("hero.sd"));
}

// Guards against two loads of one bundle at once reading it twice (the second read
// fails and must not replace the first), and against a failed read replacing a live
// bundle.
TEST_F(BundleLoading, OneReadPerBundleKey) {
  WriteDiamond();
  AddManager();
  int calls = 0;
  rm->LoadAsync("top/t", [&](const std::string&) { ++calls; });
  rm->LoadAsync("left/t", [&](const std::string&) { ++calls; });
  engine::Object* atlasSeen = nullptr;
  bool generic = false;
  rm->StartTask(rm->LoadAssetAsync<engine::TextAsset>("BASE", "t", AssetType::TextAsset, [&](engine::TextAsset* t) {
    generic = true;
    atlasSeen = t;
  }));
  ASSERT_TRUE(RunUntil([&] { return calls == 2 && generic; }));
  ASSERT_TRUE(atlasSeen);
  EXPECT_FALSE(Logged("already loaded"));
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 5u);  // four and the manifest bundle
}

// Guards against an immediate load while a frame-scheduled read of the same bundle
// runs reading the file a second time (the copy logs "already loaded"), and the
// table or the request's callback losing the live bundle. The read in flight is
// the bundle's own, or one of a dependency it waits for.
TEST_F(BundleLoading, ImmediateLoadDuringAFrameScheduledRead) {
  struct Case {
    const char* what;
    std::size_t topBytes, depBytes;
  } cases[] = {
      {"the bundle's own read", 3u << 20, 10},
      {"a dependency's read", 10, 3u << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBundle(data, "big", {{"t", AssetType::TextAsset, restest::Noise(c.topBytes)}});
    WriteBundle(data, "dep", {{"t", AssetType::TextAsset, restest::Noise(c.depBytes)}});
    WriteManifest(data, {{File("big"), {File("dep")}}, {File("dep"), {}}});
    AddManager();
    std::size_t logged = CountLogged("failed to");
    int calls = 0;
    rm->LoadAsync("big/t", [&](const std::string&) { ++calls; });
    auto hold = std::make_optional<restest::HeldReads>();
    Frames(1);  // the pump has started the chain; a read is in flight
    ASSERT_FALSE(rm->IsLoadedAB(File("big")));
    engine::Object* now = rm->Load("big/t", AssetType::TextAsset);
    hold.reset();
    ASSERT_TRUE(now);
    AssetBundle* live = rm->EntryBundle(File("big"));
    ASSERT_TRUE(live);
    ASSERT_TRUE(rm->EntryBundle(File("dep")));
    ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
    EXPECT_EQ(rm->EntryBundle(File("big")), live);
    EXPECT_EQ(live->LoadAsset("t", AssetType::TextAsset), now);
    EXPECT_EQ(CountLogged("failed to"), logged);
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 3u);  // two and the manifest bundle
    EXPECT_EQ(AssetBundle::BytesInFlight(), 0u);
    engine::Scene::DestroyAll();
    AssetBundle::UnloadAllAssetBundles(true);
    resources::ResourceManager::assetLoadedList.clear();
  }
}

// Guards against frame-scheduled loads costing idle frames or changing order:
// small bundles are read when the pump reaches them, dependencies one after
// another before the bundle, requests one at a time in queue order.
TEST_F(BundleLoading, RequestsLoadInOrderWithoutIdleFrames) {
  WriteDiamond();
  for (const char* n : {"c1", "c2"}) WriteBundle(data, n, {Text("t", n)});
  WriteManifest(data, {{File("top"), {File("left"), File("right")}},
                       {File("left"), {File("base")}},
                       {File("right"), {File("base")}},
                       {File("base"), {}},
                       {File("c1"), {File("c2")}},
                       {File("c2"), {}}});
  AddManager();
  std::vector<std::string> called;
  for (const char* path : {"top/t", "c1/t", "left/t"})
    rm->LoadAsync(path, [&](const std::string& p) { called.push_back(p); });
  // Under a virtual clock the frame's shares of time do not depend on the machine.
  engine::Clock().virtualTime = true;
  Frames(1);
  engine::Clock().virtualTime = false;
  EXPECT_EQ(called, (std::vector<std::string>{"top/t", "c1/t", "left/t"}));
  std::vector<std::string> order;
  for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
    if (b->name() != "ABWorld") order.push_back(b->name());
  EXPECT_EQ(order, (std::vector<std::string>{"base", "left", "right", "top", "c2", "c1"}));
}

// Guards against a missing bundle that is listed by the package (so never
// downloaded) leaving its request unanswered, and against its entry then counting
// as not loaded.
TEST_F(BundleLoading, MissingEverywhereStillCallsBack) {
  WriteManifest(data, {});
  (*boot::Manifests().packageHash)[File("ghost")] = std::make_shared<boot::FileHash>();
  AddManager();
  bool called = false;
  rm->LoadAsync("ghost/x", [&](const std::string&) { called = true; });
  EXPECT_TRUE(rm->downloadingList.empty());
  ASSERT_TRUE(RunUntil([&] { return called; }));
  EXPECT_TRUE(rm->IsLoaded("ghost/x"));
  EXPECT_EQ(rm->EntryBundle(File("ghost")), nullptr);
  EXPECT_THROW(rm->Load("ghost/x", AssetType::TextAsset), std::runtime_error);
}

// Guards against a script error in one callback ending the request pump, and a
// request without a callback stopping it.
TEST_F(BundleLoading, ACallbackFailureEndsOnlyItsCall) {
  for (const char* n : {"one", "two"}) WriteBundle(data, n, {Text("t", n)});
  WriteManifest(data, {{File("one"), {}}, {File("two"), {}}});
  AddManager();
  bool second = false;
  rm->LoadAsync("one/t", [](const std::string&) { throw std::runtime_error("boom"); });
  rm->LoadAsync("one/u", nullptr);
  rm->LoadAsync("two/t", [&](const std::string&) { second = true; });
  ASSERT_TRUE(RunUntil([&] { return second; }));
  EXPECT_TRUE(Logged("boom"));
}

// Guards against each failure of the manifest giving a crash, a hang, or a result
// other than the member's own: no manifest, a broken manifest file, a cycle.
TEST_F(BundleLoading, ManifestFailures) {
  struct Case {
    std::string what;
    std::function<void(BundleLoading&)> write;
    std::string logged;
  } cases[] = {
      {"missing", [](BundleLoading&) {}, "no bundle manifest was read"},
      {"not a bundle", [](BundleLoading& t) { testsupport::WriteFile(t.data + "/ABWorld", "garbage"); },
       "no bundle manifest was read"},
      {"cycle",
       [](BundleLoading& t) {
         t.WriteManifest(t.data, {{File("a"), {File("b")}}, {File("b"), {File("a")}}});
       },
       "dependency cycle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Scene::DestroyAll();
    AssetBundle::UnloadAllAssetBundles(true);
    std::filesystem::remove(data + "/ABWorld");
    c.write(*this);
    for (const char* n : {"a", "b"}) WriteBundle(data, n, {Text("t", n)});
    AddManager();
    EXPECT_EQ(c.what == "cycle", rm->manifest() != nullptr);
    if (!rm->manifest()) {
      EXPECT_TRUE(Logged("[ERROR] ResourceManager.Initialize"));
    }
    EXPECT_THROW(rm->LoadAssetBundle(File("a")), std::runtime_error);
    EXPECT_THROW(rm->Load("a/t", AssetType::TextAsset), std::runtime_error);
    bool called = false, generic = false;
    rm->LoadAsync("a/t", [&](const std::string&) { called = true; });
    rm->StartTask(rm->LoadAssetAsync<engine::TextAsset>("b", "t", AssetType::TextAsset,
                                                        [&](engine::TextAsset*) { generic = true; }));
    ASSERT_TRUE(RunUntil([&] { return called; }));
    Frames(5);
    EXPECT_FALSE(generic) << "a failed bundle ends the generic load without a callback";
    EXPECT_TRUE(rm->IsLoaded("a/t"));
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_EQ(engine::tasks::Count(), 1u) << "only the request pump is left";
  }
}

// Guards against a bundle file that is truncated or no bundle at all giving a crash,
// a hang or a result other than the member's own: a callback for bundle requests,
// an error for immediate loads, silence for frame-scheduled asset loads.
TEST_F(BundleLoading, BrokenBundleFileFailures) {
  // In the package: a broken copy in the data directory is fetched again instead.
  std::string file = WriteBundle(package, "ui_cut", {Text("t", restest::Noise(50000))});
  const std::string bytes = testsupport::ReadFile(package + "/" + file);
  testsupport::WriteFile(package + "/" + file, bytes.substr(0, bytes.size() / 3));
  testsupport::WriteFile(package + "/ui_junk.ab", "junk");
  for (const std::string& name : {file, std::string("ui_junk.ab")})
    (*boot::Manifests().packageHash)[name] = std::make_shared<boot::FileHash>();
  WriteManifest(data, {{file, {}}, {"ui_junk.ab", {}}});
  AddManager();
  bool called = false;
  int assets = 0;
  rm->LoadAsync("ui/cut/t", [&](const std::string&) { called = true; });
  rm->LoadAsync("ui/junk/t", AssetType::TextAsset, [&](engine::Object*) { ++assets; });
  rm->StartTask(rm->LoadAssetAsync<engine::TextAsset>("ui_cut", "t", AssetType::TextAsset,
                                                      [&](engine::TextAsset*) { ++assets; }));
  ASSERT_TRUE(RunUntil([&] { return called; }));
  Frames(5);
  EXPECT_EQ(assets, 0);
  EXPECT_TRUE(rm->IsLoaded("ui/cut/t"));
  EXPECT_TRUE(rm->IsLoadedAB("ui_junk.ab"));
  EXPECT_THROW(rm->Load("ui/cut/t", AssetType::TextAsset), std::runtime_error);
  EXPECT_EQ(rm->LoadAssetBundle(file), nullptr);
  EXPECT_EQ(engine::tasks::Count(), 1u);
  EXPECT_TRUE(Logged("failed to read bundle"));
}

// Guards against manifest dependency names reaching other folders.
TEST_F(BundleLoading, NonPlainDependencyNamesCountAsMissing) {
  WriteBundle(root, "outside", {Text("t", "secret")}, {}, "outside.ab");
  WriteBundle(data, "top", {Text("t", "top")});
  WriteManifest(data, {{File("top"), {"../outside.ab", root + "/outside.ab", "sub/x.ab"}}});
  AddManager();
  ASSERT_TRUE(rm->LoadAssetBundle(File("top")));
  for (const std::string& bad : {std::string("../outside.ab"), root + "/outside.ab", std::string("sub/x.ab")}) {
    EXPECT_TRUE(rm->IsLoadedAB(bad));
    EXPECT_EQ(rm->EntryBundle(bad), nullptr) << bad;
  }
  EXPECT_EQ(CountLogged("not a plain file name, counted as missing"), 3);
}

// Guards against a manager added after the first was destroyed (a restart or a
// log-out) finding the manifest bundle and the bundles loaded before it
// "already loaded" and failing every load.
TEST_F(BundleLoading, ReplacementManagerTakesOverTheLoadedBundles) {
  WriteDiamond();
  AddManager();
  ASSERT_TRUE(rm->LoadAssetBundle(File("left")));
  engine::GameObject::DestroyImmediate(rm->gameObject());
  AddManager();
  EXPECT_TRUE(rm->manifest());
  EXPECT_EQ(resources::ResourceManager::instance(), rm);
  EXPECT_TRUE(rm->LoadAssetBundle(File("top")));
  bool called = false;
  rm->LoadAsync("right/t", [&](const std::string&) { called = true; });
  EXPECT_TRUE(called);
  for (const char* n : {"top", "left", "right", "base"}) EXPECT_TRUE(rm->EntryBundle(File(n))) << n;
  EXPECT_FALSE(Logged("already loaded"));
  EXPECT_FALSE(Logged("ResourceManager.Initialize"));
}

// Guards against destruction leaving the instance usable, or its log line missing.
TEST_F(BundleLoading, DestructionDropsTheInstance) {
  WriteManifest(data, {});
  AddManager();
  EXPECT_EQ(resources::ResourceManager::instance(), rm);
  engine::GameObject::DestroyImmediate(rm->gameObject());
  EXPECT_EQ(resources::ResourceManager::instance(), nullptr);
  EXPECT_TRUE(Logged("~ResourceManager was destroy!"));
}

}  // namespace
