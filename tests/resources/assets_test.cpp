#include <gtest/gtest.h>

#include <filesystem>

#include "boot/game_manager.h"
#include "engine/bundles/bundle.h"
#include "engine/bundles/prefab.h"
#include "engine/bundles/scene_loading.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/platform/device.h"
#include "resource_fixture.h"

namespace {

using engine::AssetBundle;
using engine::AssetType;
using restest::Text;

class AssetLoading : public restest::ResourceTest {
 protected:
  // Bundles of the given names, each with a text "t" and a prefab "p", no dependencies.
  void WriteFlat(const std::vector<std::string>& names) {
    std::map<std::string, std::vector<std::string>> deps;
    for (const std::string& n : names) {
      WriteBundle(data, n, {Text("t", n), restest::PrefabAsset("p", R"({"name":"P"})")});
      deps[File(n)] = {};
    }
    WriteManifest(data, deps);
  }
};

// Guards against the root object type missing the scene-object cache entry, a
// repeated load touching the bundle, or a missing asset not being remembered.
TEST_F(AssetLoading, ImmediateLoadsAndTheirCache) {
  WriteFlat({"ui_a"});
  AddManager();
  engine::Object* p = rm->Load("ui/a/p", AssetType::Object);
  ASSERT_TRUE(dynamic_cast<engine::Prefab*>(p));
  EXPECT_EQ(rm->LoadAsset("ui_a", "p", AssetType::GameObject), p);
  EXPECT_EQ(resources::ResourceManager::assetLoadedList["ui_a"].count(AssetType::Object), 0u);
  EXPECT_EQ(rm->Load("ui/a/t", AssetType::Object), nullptr) << "the root type asks for a scene object";
  EXPECT_EQ(rm->Load("ui/a/absent", AssetType::TextAsset), nullptr);
  EXPECT_TRUE(resources::ResourceManager::assetLoadedList["ui_a"][AssetType::TextAsset].count("absent"));
  rm->EntryBundle(File("ui_a"))->Unload(true);  // the bundle goes; cached answers stay
  EXPECT_EQ(rm->Load("ui/a/absent", AssetType::TextAsset), nullptr);
  EXPECT_EQ(rm->hash2abname[File("ui_a")], "ui_a");
  EXPECT_EQ(rm->abname2hash["ui_a"], File("ui_a"));
  EXPECT_THROW(rm->Load("noslash", AssetType::TextAsset), std::invalid_argument);
}

// Guards against the window growing past 2000, dropping more than one name per
// load, or counting loads from bundles that are not cache-class.
TEST_F(AssetLoading, AccountingWindow) {
  WriteFlat({"model_first", "model_hero", "ui_panel"});
  AddManager();
  rm->Load("model/first/t", AssetType::TextAsset);
  rm->Load("model/first/t", AssetType::TextAsset);  // a cache hit counts too
  EXPECT_EQ(rm->AssetRequestCount("model_first"), 2);
  for (int i = 0; i < 1999; ++i) rm->Load("model/hero/t", AssetType::TextAsset);
  EXPECT_EQ(rm->assetRequestCount(), 2000u);
  EXPECT_EQ(rm->AssetRequestCount("model_first"), 1);
  for (int i = 0; i < 10; ++i) rm->Load("ui/panel/t", AssetType::TextAsset);  // trims only when over
  EXPECT_EQ(rm->assetRequestCount(), 2000u);
  EXPECT_EQ(rm->AssetRequestCount("ui_panel"), 0);
  rm->Load("model/hero/t", AssetType::TextAsset);
  EXPECT_EQ(rm->AssetRequestCount("model_first"), 0);
  EXPECT_EQ(rm->AssetRequestCount("model_hero"), 2000);
  EXPECT_TRUE(rm->assetRequestDict.count("model_first")) << "counts stay in the map at zero";
  std::vector<std::string> window = rm->AssetRequestWindow();
  ASSERT_EQ(window.size(), 2000u);
  EXPECT_EQ(window.front(), "model_hero");
}

// Guards against Clear unloading a bundle it must keep, keeping one it must
// unload, leaving the key or the cache entry behind, or invalidating objects
// already handed out; and against the next load not reading the file again.
TEST_F(AssetLoading, ClearUnloadsOnlyIdleCacheClassBundles) {
  WriteFlat({"model_idle", "model_recent", "ui_panel", "effect_dep", "effect_plain", "map_async"});
  WriteManifest(data, {{File("model_idle"), {File("effect_dep")}},
                       {File("model_recent"), {}},
                       {File("ui_panel"), {}},
                       {File("effect_dep"), {}},
                       {File("effect_plain"), {}},
                       {File("map_async"), {}}});
  AddManager();
  engine::Object* idle = rm->Load("model/idle/t", AssetType::TextAsset);
  for (int i = 0; i < 2000; ++i) rm->Load("model/recent/t", AssetType::TextAsset);
  rm->Load("ui/panel/t", AssetType::TextAsset);
  bool plainLoaded = false, asyncDone = false;
  rm->LoadAsync("effect/plain/t", [&](const std::string&) { plainLoaded = true; });
  rm->StartTask(rm->LoadAssetAsync<engine::TextAsset>("map_async", "t", AssetType::TextAsset,
                                                      [&](engine::TextAsset*) { asyncDone = true; }));
  ASSERT_TRUE(RunUntil([&] { return plainLoaded && asyncDone; }));
  engine::ObjectHandle idleHandle = idle->handle();

  rm->Clear();
  struct Case {
    const char* name;
    bool kept;
  } cases[] = {{"model_idle", false}, {"model_recent", true}, {"ui_panel", true},
               {"effect_dep", true},  {"effect_plain", true}, {"map_async", false}};
  for (const Case& c : cases) EXPECT_EQ(rm->IsLoadedAB(File(c.name)), c.kept) << c.name;
  EXPECT_FALSE(resources::ResourceManager::assetLoadedList.count("model_idle"));
  EXPECT_TRUE(resources::ResourceManager::assetLoadedList.count("model_recent"));
  EXPECT_TRUE(engine::Resolve(idleHandle)) << "objects taken out stay usable";
  EXPECT_TRUE(Logged("Clear assetLoadedList.Count="));
  EXPECT_TRUE(Logged("Clear assetRequestQueue.Count=2000"));
  EXPECT_TRUE(Logged("MUS="));

  engine::Object* again = rm->Load("model/idle/t", AssetType::TextAsset);
  ASSERT_TRUE(again);
  EXPECT_NE(again->handle(), idleHandle) << "the bundle was read again";
  EXPECT_TRUE(rm->IsLoadedAB(File("model_idle")));
}

// Guards against a scene switch leaving unloaded bundles listed as loaded, losing
// objects already taken out, logging its lines out of order, or never calling back.
TEST_F(AssetLoading, LoadSceneUnloadsEveryBundleAndKeepsObjects) {
  WriteBundle(data, "scenes_town", {Text("t", "town")},
              {restest::SceneRecord("Town", R"({"roots":[{"name":"Town"}]})")});
  WriteFlat({"ui_panel", "model_kept"});
  WriteManifest(data, {{File("scenes_town"), {}}, {File("ui_panel"), {}}, {File("model_kept"), {}}});
  AddManager();
  rm->LoadAssetBundle(File("scenes_town"));
  engine::Object* text = rm->Load("ui/panel/t", AssetType::TextAsset);
  engine::ObjectHandle textHandle = text->handle();
  for (int i = 0; i < 3; ++i) rm->Load("model/kept/t", AssetType::TextAsset);
  engine::GameObject::Create("OldRoot");
  bool called = false;
  rm->LoadScene("Town", [&] { called = true; });
  EXPECT_EQ(rm->AssetRequestCount("model_kept"), 3) << "a scene switch keeps the accounting window";
  EXPECT_EQ(rm->assetRequestCount(), 3u);
  EXPECT_EQ(rm->hash2abname[File("model_kept")], "model_kept");
  EXPECT_TRUE(rm->abLoadedList.empty());
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_TRUE(rm->manifest()) << "the manifest object outlives its bundle";
  ASSERT_TRUE(RunUntil([&] { return called; }));
  EXPECT_TRUE(engine::GameObject::Find("Town"));
  EXPECT_FALSE(engine::GameObject::Find("OldRoot"));
  EXPECT_TRUE(engine::Resolve(textHandle));
  EXPECT_EQ(rm->Load("ui/panel/t", AssetType::TextAsset), text) << "cached objects stay valid";
  EXPECT_TRUE(rm->LoadAssetBundle(File("ui_panel"))) << "a later load reads the file again";

  std::vector<std::string> order;
  for (const std::string& line : Logs()) {
    if (line.rfind("MUS=", 0) == 0) order.push_back("MUS");
    if (line.rfind("GC.CollectionCount=", 0) == 0) order.push_back("GC");
    if (line.rfind("(2)GC.CollectionCount=", 0) == 0) order.push_back("GC2");
    if (line.rfind("LoadSceneAsync progress=", 0) == 0) order.push_back(line);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"MUS", "GC", "GC2", "LoadSceneAsync progress=0", "LoadSceneAsync progress=0.9"}));

  // A scene that cannot start: nothing is called, nothing waits.
  bool never = false;
  rm->LoadScene("Nowhere", [&] { never = true; });
  Frames(5);
  EXPECT_FALSE(never);
  EXPECT_EQ(engine::tasks::Count(), 1u);
}

// Guards against a frame-scheduled load in flight during a scene switch crashing,
// hanging, or leaving a dead bundle in the table.
TEST_F(AssetLoading, LoadInFlightAcrossASceneSwitch) {
  WriteBundle(data, "ui_big", {{"blob", AssetType::AudioClip, restest::Noise(3u << 20)}});
  WriteBundle(data, "scenes_s", {}, {restest::SceneRecord("S", R"({"roots":[]})")});
  WriteManifest(data, {{File("ui_big"), {}}, {File("scenes_s"), {}}});
  AddManager();
  rm->LoadAssetBundle(File("scenes_s"));
  bool loaded = false, scene = false;
  rm->LoadAsync("ui/big/blob", [&](const std::string&) { loaded = true; });
  Frames(1);  // the pump has started the read
  rm->LoadScene("S", [&] { scene = true; });
  ASSERT_TRUE(RunUntil([&] { return loaded && scene; }));
  ASSERT_TRUE(rm->EntryBundle(File("ui_big")));
  EXPECT_TRUE(rm->Load("ui/big/blob", AssetType::AudioClip));
}

// Guards against the typed load hashing its bundle name, accepting a path without
// "/", calling back for a bundle it cannot read, or caching what it loads.
TEST_F(AssetLoading, TypedFrameScheduledLoadUsesPlainNames) {
  WriteBundle(data, "x_y", {Text("z", "plain")}, {}, "x_y.ab");
  WriteManifest(data, {{"x_y.ab", {}}});
  AddManager();
  engine::Object* got = nullptr;
  int calls = 0;
  rm->LoadAsync("X/y/z", AssetType::TextAsset, [&](engine::Object* o) {
    got = o;
    ++calls;
  });
  ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
  ASSERT_TRUE(dynamic_cast<engine::TextAsset*>(got));
  EXPECT_TRUE(rm->IsLoadedAB("x_y.ab"));
  EXPECT_TRUE(resources::ResourceManager::assetLoadedList.empty());
  EXPECT_EQ(rm->assetRequestCount(), 0u);

  rm->LoadAsync("x/y.ab/z", AssetType::TextAsset,
                [&](engine::Object* o) { calls += o ? 1 : 1000; });  // no second ".ab"
  rm->LoadAsync("absent/z", AssetType::TextAsset, [&](engine::Object*) { ++calls; });
  rm->LoadAsync("x/y/missing", AssetType::TextAsset, [&](engine::Object* o) { calls += o ? 100 : 10; });
  Frames(10);
  EXPECT_EQ(calls, 1 + 1 + 10);
  EXPECT_TRUE(rm->IsLoadedAB("absent.ab"));
  EXPECT_THROW(rm->LoadAsync("noslash", AssetType::TextAsset, nullptr), std::invalid_argument);
  EXPECT_EQ(engine::tasks::Count(), 1u);
}

// Guards against the added scene replacing the open one or its callback being
// required.
TEST_F(AssetLoading, AdditiveScene) {
  WriteBundle(data, "scenes_hud", {}, {restest::SceneRecord("Hud", R"({"roots":[{"name":"Hud"}]})")});
  WriteManifest(data, {{File("scenes_hud"), {}}});
  AddManager();
  rm->LoadAssetBundle(File("scenes_hud"));
  engine::GameObject::Create("Open");
  bool called = false;
  rm->LoadSceneAdditive("Hud", [&] { called = true; });
  ASSERT_TRUE(RunUntil([&] { return called; }));
  EXPECT_TRUE(engine::GameObject::Find("Open"));
  EXPECT_TRUE(engine::GameObject::Find("Hud"));
  rm->LoadSceneAdditive("Hud", nullptr);
  rm->LoadSceneAdditive("Nowhere", [&] { called = false; });
  Frames(5);
  EXPECT_TRUE(called);
  EXPECT_FALSE(Logged("no function was given"));
}

// Guards against the sprite-atlas hook using the tag's case for the bundle name,
// changing the asset name, or letting a failed bundle's error reach the engine.
TEST_F(AssetLoading, SpriteAtlasHookAsksTheResourceManager) {
  WriteBundle(data, "spriteatlas_mainui", {restest::Atlas("MainUI", "btn_ok\nbtn_cancel")});
  WriteManifest(data, {{File("spriteatlas_mainui"), {}}});
  AddManager();
  engine::Device().platform = engine::PlatformKind::WindowsPlayer;  // bundles in use
  boot::GameManager::Setup setup;
  setup.services = &world;
  boot::GameManager gm(setup);
  engine::SpriteAtlas* handed = nullptr;
  gm.AtlasRequestedCallback("MainUI", [&](engine::SpriteAtlas* a) { handed = a; });
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->spriteNames, (std::vector<std::string>{"btn_ok", "btn_cancel"}));
  EXPECT_TRUE(resources::ResourceManager::assetLoadedList.count("spriteatlas_mainui"));
  EXPECT_EQ(rm->LoadSpriteAtlas("SpriteAtlas/MainUI/MainUI"), handed);

  bool answered = false;
  std::filesystem::remove(data + "/ABWorld");
  rm->Init();  // no manifest now: the load raises, the hook hands over none
  gm.AtlasRequestedCallback("Other", [&](engine::SpriteAtlas* a) { answered = a == nullptr; });
  EXPECT_TRUE(answered);
  engine::Device().platform = engine::PlatformKind::Editor;
}

}  // namespace
