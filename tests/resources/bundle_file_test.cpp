#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/bundles/bundle.h"
#include "engine/bundles/prefab.h"
#include "engine/bundles/scene_loading.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "resource_fixture.h"
#include "support/files.h"
#include "support/png_image.h"

namespace {

using engine::AssetBundle;
using engine::AssetType;
using restest::Text;

class BundleFile : public restest::ResourceTest {
 protected:
  // Returns the full path, so a case table or an expression can write the file and name it in one
  // step.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = root + "/" + name;
    testsupport::WriteFile(path, bytes);
    return path;
  }
  // A zip holding the given entries.
  std::string Zip(const std::string& name, const std::map<std::string, std::string>& entries) {
    std::string path = root + "/" + name;
    int err = 0;
    // ZIP_TRUNCATE drops whatever an archive of the same name held, so the result has just the
    // given entries.
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [entry, bytes] : entries) {
      // The last argument 0 leaves the buffer with the caller: libzip borrows the bytes and reads
      // them in zip_close, so `entries` must stay alive and unchanged until then.
      zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
      zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE);
    }
    // Compression and writing happen here; before this call the entries are only registered.
    zip_close(z);
    return path;
  }
};

// Guards against a broken file crashing the reader, being taken for a bundle, or
// failing silently; a missing file fails without a report.
TEST_F(BundleFile, BrokenFilesGiveNoneAndAReport) {
  // This intact bundle is the source for the first two cases, which damage it by cutting its tail.
  std::string good = WriteBundle(root, "good", {Text("a", std::string(5000, 'x'))});
  std::string bytes = testsupport::ReadFile(root + "/" + good);
  // Left open inside the assets array: a case appends one asset object and closes it with "]}", so
  // the rest of the index stays valid and only that asset is wrong.
  const std::string index = R"({"format":"conch-bundle","version":1,"name":"n","assets":[)";
  // A zip is found through the directory record at its end. Keeping half the bytes loses that
  // record, so the file is no archive at all, while dropping 10 bytes damages only the tail and is
  // reported differently. The unknown-type case does include its payload a/0, so the type is the
  // one thing wrong; the missing-payload case names a/9 and supplies no such entry.
  struct Case {
    std::string what, path, reason;
  } cases[] = {
      {"truncated", Write("truncated.ab", bytes.substr(0, bytes.size() / 2)), "not a bundle archive"},
      {"cut short", Write("short.ab", bytes.substr(0, bytes.size() - 10)), "failed to read bundle"},
      {"not a zip", Write("text.ab", "just some text"), "not a bundle archive"},
      {"empty", Write("empty.ab", ""), "not a bundle archive"},
      {"no index", Zip("noindex.ab", {{"a/0", "x"}}), "no entry 'bundle.json'"},
      {"bad json", Zip("badjson.ab", {{"bundle.json", "{nope"}}), "index is not valid JSON"},
      {"unknown type",
       Zip("type.ab", {{"bundle.json", index + R"({"name":"x","type":"Mesh","entry":"a/0"}]})"}, {"a/0", "x"}}),
       "unknown type 'Mesh'"},
      {"missing payload",
       Zip("payload.ab", {{"bundle.json", index + R"({"name":"x","type":"TextAsset","entry":"a/9"}]})"}}),
       "no entry 'a/9'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AssetBundle::LoadFromFile(c.path), nullptr) << c.what;
    EXPECT_TRUE(Logged(c.reason)) << c.what << ": " << (Logs().empty() ? "" : Logs().back());
  }
  // An absent file is an expected outcome for callers that probe for one, so the log must not
  // grow.
  std::size_t before = Logs().size();
  EXPECT_EQ(AssetBundle::LoadFromFile(root + "/absent.ab"), nullptr);
  EXPECT_EQ(Logs().size(), before);
  // The truncated file again, through the frame-scheduled form: a failure must still finish the
  // request, with a null bundle, and must give back its counted bytes.
  auto request = AssetBundle::LoadFromFileAsync(cases[0].path);
  ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
  EXPECT_EQ(request->assetBundle(), nullptr);
  EXPECT_EQ(AssetBundle::BytesInFlight(), 0u);
}

// Guards against assets of the wrong type answering a load, a second object for the
// same asset, or images and atlases losing their sizes and names.
TEST_F(BundleFile, AssetsByNameAndType) {
  const std::string iconPng = testsupport::EncodePng(testsupport::SolidPicture(64, 32, 200, 10, 10));
  // The sprite and the audio clip share the name "icon", so only the requested type can tell them
  // apart.
  engine::BundleAssetRecord sprite{"icon", AssetType::Sprite, iconPng, 64, 32};
  engine::BundleAssetRecord clip{"icon", AssetType::AudioClip, "RIFF"};
  engine::BundleAssetRecord texture{"bg", AssetType::Texture2D,
                                    testsupport::EncodePng(testsupport::SolidPicture(128, 256, 0, 0, 255)), 128, 256};
  engine::BundleAssetRecord material{"glow", AssetType::Material, "MAT"};
  // The atlas text mixes a CRLF, a plain newline and a blank line. Its names must come out as a,
  // b, c, without a stray carriage return or an empty name.
  WriteBundle(root, "mixed",
              {Text("readme", "hello"), sprite, clip, restest::Atlas("atlas", "a\r\nb\n\nc"), texture, material});
  AssetBundle* b = AssetBundle::LoadFromFile(root + "/" + File("mixed"));
  ASSERT_TRUE(b);
  auto* s = dynamic_cast<engine::Sprite*>(b->LoadAsset("icon", AssetType::Sprite));
  ASSERT_TRUE(s);
  // The encoded PNG is kept as stored, while texture() gives the decoded pixels.
  EXPECT_EQ(s->bytes, iconPng);
  EXPECT_EQ(s->width, 64);
  EXPECT_EQ(s->height, 32);
  ASSERT_TRUE(s->texture());
  // Four bytes a pixel: 64 * 32 * 4 = 8192. The first byte is the red channel, 200 in the solid
  // picture.
  EXPECT_EQ(s->texture()->pixels().size(), 64u * 32 * 4);
  EXPECT_EQ(s->texture()->pixels()[0], 200);
  // A repeated load answers with the same object, so pointer comparison is valid for callers.
  EXPECT_EQ(b->LoadAsset("icon", AssetType::Sprite), s);
  EXPECT_TRUE(dynamic_cast<engine::AudioClip*>(b->LoadAsset("icon", AssetType::AudioClip)));
  EXPECT_EQ(b->LoadAsset("readme", AssetType::Sprite), nullptr);
  // AssetType::Object matches an asset of another type, and still yields the one object that the
  // exact type gives.
  EXPECT_EQ(b->LoadAsset("readme", AssetType::Object), b->LoadAsset("readme", AssetType::TextAsset));
  auto* atlas = dynamic_cast<engine::SpriteAtlas*>(b->LoadAsset("atlas", AssetType::SpriteAtlas));
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->spriteNames, (std::vector<std::string>{"a", "b", "c"}));
  auto* tex = dynamic_cast<engine::Texture2D*>(b->LoadAsset("bg", AssetType::Texture2D));
  ASSERT_TRUE(tex) << "a bundle's texture is an engine texture";
  EXPECT_EQ(tex->width(), 128);
  EXPECT_EQ(tex->height(), 256);
  auto* mat = dynamic_cast<engine::MaterialData*>(b->LoadAsset("glow", AssetType::Material));
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->bytes, "MAT");
  EXPECT_EQ(b->LoadAllAssets(AssetType::Object).size(), 6u);
  // Names come in the order written, and "icon" appears twice because names are listed per asset,
  // not made unique.
  EXPECT_EQ(b->GetAllAssetNames(), (std::vector<std::string>{"readme", "icon", "icon", "atlas", "bg", "glow"}));
  EXPECT_FALSE(b->Contains("nothing"));
}

// Guards against unloading destroying objects it should keep (or keeping ones it
// should destroy), a second copy of a loaded bundle, or kept objects living forever.
TEST_F(BundleFile, UnloadWithAndWithoutObjects) {
  std::string file = WriteBundle(root, "keep", {Text("a", "A"), Text("b", "B")});
  std::string path = root + "/" + file;
  AssetBundle* b = AssetBundle::LoadFromFile(path);
  ASSERT_TRUE(b);
  // The refusal goes by the bundle's name: while 'keep' is loaded, a second load gives null and a
  // report.
  EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
  EXPECT_TRUE(Logged("a bundle named 'keep' is already loaded"));
  // Handles are held instead of pointers because the objects may be destroyed below; Resolve then
  // gives null where a pointer would dangle.
  engine::ObjectHandle a = b->LoadAsset("a", AssetType::TextAsset)->handle();
  engine::ObjectHandle bb = b->LoadAsset("b", AssetType::TextAsset)->handle();
  // Retaining only the first object sets up the difference that UnloadUnusedAssets must see.
  AssetBundle::Retain(engine::Resolve(a));
  // With false the bundle goes but its objects stay, so both handles still resolve although no
  // bundle is loaded.
  b->Unload(false);
  EXPECT_TRUE(engine::Resolve(a));
  EXPECT_TRUE(engine::Resolve(bb));
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
  EXPECT_EQ(AssetBundle::UnloadUnusedAssets(), 1u);  // b: nothing retains it
  EXPECT_TRUE(engine::Resolve(a));
  EXPECT_FALSE(engine::Resolve(bb));

  AssetBundle* again = AssetBundle::LoadFromFile(path);
  ASSERT_TRUE(again);
  engine::ObjectHandle a2 = again->LoadAsset("a", AssetType::TextAsset)->handle();
  // The reloaded bundle knows nothing of the kept object and makes a new one, so two objects for
  // asset "a" exist at this point.
  EXPECT_NE(a2, a);
  again->Unload(true);
  EXPECT_FALSE(engine::Resolve(a2));
  EXPECT_TRUE(engine::Resolve(a)) << "objects of an earlier copy are not the new copy's";

  // Works because the unload above freed the name; two bundles are now open for
  // UnloadAllAssetBundles to close.
  AssetBundle::LoadFromFile(path);
  WriteBundle(root, "other", {});
  AssetBundle::LoadFromFile(root + "/" + File("other"));
  AssetBundle::UnloadAllAssetBundles(false);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// Guards against a small frame-scheduled read costing idle frames, a large one
// blocking the main thread or leaving its bytes counted, the reads at once of one
// frame taking more than their share of its time, and a second read of a file in
// flight (frame-scheduled or at once) reading it again.
TEST_F(BundleFile, FrameScheduledReads) {
  WriteBundle(root, "small", {Text("t", "small")});
  auto small = AssetBundle::LoadFromFileAsync(root + "/" + File("small"));
  ASSERT_TRUE(small->isDone()) << "a small file is read when asked for";
  ASSERT_TRUE(small->assetBundle());
  EXPECT_EQ(small->progress(), 1.0f);
  auto missing = AssetBundle::LoadFromFileAsync(root + "/absent.ab");
  EXPECT_TRUE(missing->isDone());
  EXPECT_FALSE(missing->assetBundle());

  WriteBundle(root, "large", {{"blob", AssetType::AudioClip, restest::Noise(3u << 20)}});
  const std::string large = root + "/" + File("large");
  auto held = std::make_optional<restest::HeldReads>();
  auto request = AssetBundle::LoadFromFileAsync(large);
  EXPECT_FALSE(request->isDone()) << "a large file is read on a worker";
  EXPECT_EQ(AssetBundle::BytesInFlight(), testsupport::ReadFile(large).size());
  EXPECT_EQ(AssetBundle::LoadFromFileAsync(large), request);
  held.reset();
  ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
  ASSERT_TRUE(request->assetBundle());
  EXPECT_EQ(AssetBundle::BytesInFlight(), 0u);
  auto load = request->assetBundle()->LoadAssetAsync("blob", AssetType::AudioClip);
  Frames(1);
  ASSERT_TRUE(load->isDone());
  EXPECT_EQ(dynamic_cast<engine::AudioClip*>(load->asset())->bytes.size(), 3u << 20);
  request->assetBundle()->Unload(true);

  // A read at once while the worker runs takes the worker's bundle.
  held.emplace();
  auto again = AssetBundle::LoadFromFileAsync(large);
  ASSERT_FALSE(again->isDone());
  AssetBundle* now = AssetBundle::LoadFromFile(large);
  held.reset();
  ASSERT_TRUE(now);
  EXPECT_TRUE(again->isDone());
  EXPECT_EQ(again->assetBundle(), now);
  EXPECT_FALSE(Logged("already loaded"));
  EXPECT_EQ(AssetBundle::BytesInFlight(), 0u);

  // Files just under a slice are read at once until the frame's share of time is
  // spent (some milliseconds; each read here takes a fraction of one), then on a
  // worker; the next frame reads at once again. The batch starts in a frame of its
  // own, so the reads above have not spent its share.
  Frames(1);
  std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> batch;
  Frames(1);  // a frame whose share nothing took yet
  for (int i = 0; i < 40 && (batch.empty() || batch.back()->isDone()); ++i) {
    std::string name = "part" + std::to_string(i);
    WriteBundle(root, name, {{"blob", AssetType::AudioClip, restest::Noise(900u << 10)}});
    batch.push_back(AssetBundle::LoadFromFileAsync(root + "/" + File(name)));
  }
  ASSERT_FALSE(batch.back()->isDone()) << "all " << batch.size() << " were read at once";
  EXPECT_GT(batch.size(), 1u);
  ASSERT_TRUE(RunUntil([&] { return batch.back()->isDone(); }));
  EXPECT_TRUE(batch.back()->assetBundle());
  WriteBundle(root, "next", {{"blob", AssetType::AudioClip, restest::Noise(900u << 10)}});
  Frames(1);  // a frame whose share nothing took yet
  EXPECT_TRUE(AssetBundle::LoadFromFileAsync(root + "/" + File("next"))->isDone());
}

// Guards against a virtual-time run depending on how long worker reads take in
// real time: the frame after a read began waits for it, however large.
TEST_F(BundleFile, UnderAVirtualClockTheNextFrameHasTheReadsBegun) {
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "virtual" + std::to_string(i);
    WriteBundle(root, name, {{"blob", AssetType::AudioClip, restest::Noise(6u << 20)}});
    files.push_back(root + "/" + File(name));
  }
  engine::Clock().virtualTime = true;
  std::vector<std::shared_ptr<engine::AssetBundleCreateRequest>> requests;
  for (const std::string& file : files) requests.push_back(AssetBundle::LoadFromFileAsync(file));
  for (const auto& r : requests) EXPECT_FALSE(r->isDone());
  Frames(1);
  engine::Clock().virtualTime = false;
  for (const auto& r : requests) {
    EXPECT_TRUE(r->isDone());
    EXPECT_TRUE(r->assetBundle());
  }
  EXPECT_EQ(AssetBundle::BytesInFlight(), 0u);
}

// Guards against the in-package form reading the wrong entry, a missing entry
// being reported, or a package that is no archive crashing.
TEST_F(BundleFile, ReadFromInsideAnApplicationPackage) {
  std::string file = WriteBundle(root, "packed", {Text("t", "from the package")});
  // A zip within a zip: the package entry holds the complete bytes of a bundle archive.
  std::string apk =
      Zip("base.apk", {{"assets/" + file, testsupport::ReadFile(root + "/" + file)}, {"assets/Lua/Main.lua", "x"}});
  // Both spellings, with and without a slash after the '!', must reach the same entry.
  for (const std::string& form : {apk + "!assets/" + file, apk + "!/assets/" + file}) {
    AssetBundle* b = AssetBundle::LoadFromFile(form);
    ASSERT_TRUE(b) << form;
    EXPECT_EQ(dynamic_cast<engine::TextAsset*>(b->LoadAsset("t", AssetType::TextAsset))->bytes, "from the package");
    // Both forms open a bundle of the same name, so it has to go before the next round.
    b->Unload(true);
  }
  auto request = AssetBundle::LoadFromFileAsync(apk + "!assets/" + file);
  ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
  EXPECT_TRUE(request->assetBundle());
  // A missing entry and a missing package both count as absent files: null, and no new log line.
  std::size_t before = Logs().size();
  EXPECT_EQ(AssetBundle::LoadFromFile(apk + "!assets/absent.ab"), nullptr);
  EXPECT_EQ(AssetBundle::LoadFromFile(root + "/none.apk!assets/" + file), nullptr);
  EXPECT_EQ(Logs().size(), before);
  // This package exists but cannot be opened as an archive, which is reported, unlike the absent
  // one.
  EXPECT_EQ(AssetBundle::LoadFromFile(Write("bad.apk", "not a zip") + "!assets/" + file), nullptr);
  EXPECT_TRUE(Logged("cannot open package"));
}

// Guards against prefab objects missing their widgets or values, components seeing
// a half-built tree, or a broken prefab giving an object.
TEST_F(BundleFile, PrefabRootBecomesASceneObject) {
  // A component is either a bare type name or an object whose "type" sits beside the values to
  // set.
  const char* json = R"({"name":"Panel","components":["Canvas",{"type":"CanvasScaler","matchWidthOrHeight":1}],
    "children":[{"name":"Title","components":[{"type":"Text","text":"hello"}]},
                {"name":"Bar","active":false,"components":[{"type":"Image","fillAmount":0.25}]}]})";
  // "Broken" lacks a name. It shares the bundle with the good prefab to show that one bad prefab
  // stops neither the bundle nor its neighbour from loading.
  WriteBundle(root, "ui",
              {restest::PrefabAsset("Panel", json), restest::PrefabAsset("Broken", R"({"components":[]})")});
  AssetBundle* b = AssetBundle::LoadFromFile(root + "/" + File("ui"));
  ASSERT_TRUE(b);
  auto* prefab = dynamic_cast<engine::Prefab*>(b->LoadAsset("Panel", AssetType::GameObject));
  ASSERT_TRUE(prefab);
  engine::GameObject* go = prefab->Instantiate();
  EXPECT_EQ(engine::GameObject::Find("Panel"), go);
  EXPECT_TRUE(go->GetComponent<engine::Canvas>());
  // The JSON holds the integer 1, which must arrive in the float field.
  EXPECT_EQ(go->GetComponent<engine::CanvasScaler>()->matchWidthOrHeight, 1.0f);
  EXPECT_EQ(go->FindChild("Title")->GetComponent<engine::Text>()->text, "hello");
  // The inactive child can still be found through its parent.
  EXPECT_FALSE(go->FindChild("Bar")->activeSelf());
  // 0.25 is exact in binary, so comparing for equality is sound.
  EXPECT_EQ(go->FindChild("Bar")->GetComponent<engine::Image>()->fillAmount, 0.25f);
  EXPECT_NE(prefab->Instantiate(go), go);
  EXPECT_EQ(b->LoadAsset("Broken", AssetType::GameObject), nullptr);
  EXPECT_TRUE(Logged("every object needs a \"name\" text"));
}

// Guards against a scene load taking effect at once, an additive load clearing the
// open scene, a scene outliving its bundle's unload with objects, or a broken scene
// starting.
TEST_F(BundleFile, ScenesLoadReplacingOrAdded) {
  // The empty list is the assets; the scenes are a separate argument.
  WriteBundle(root, "scenes", {},
              {restest::SceneRecord("Town", R"({"roots":[{"name":"TownRoot"}]})"),
               restest::SceneRecord("Hud", R"({"roots":[{"name":"HudRoot"}]})"),
               restest::SceneRecord("Broken", R"({"roots":[{"nameless":1}]})")});
  AssetBundle* b = AssetBundle::LoadFromFile(root + "/" + File("scenes"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetAllScenePaths(), (std::vector<std::string>{"Town", "Hud", "Broken"}));
  // One ordinary object and one marked to persist, to tell what a Single load clears.
  engine::GameObject::Create("Doomed");
  engine::GameObject::Create("Survivor")->DontDestroyOnLoad();
  auto town = engine::SceneLoader::LoadSceneAsync("Town", engine::LoadSceneMode::Single);
  ASSERT_TRUE(town);
  EXPECT_EQ(town->progress(), 0.0f);
  EXPECT_FALSE(town->isDone());
  // Asking for the load changes nothing yet: the old scene's object is still there.
  EXPECT_TRUE(engine::GameObject::Find("Doomed"));
  Frames(1);  // takes effect at the end of the next frame
  EXPECT_TRUE(town->isDone());
  EXPECT_EQ(town->progress(), 1.0f);
  EXPECT_TRUE(engine::GameObject::Find("TownRoot"));
  EXPECT_TRUE(engine::GameObject::Find("Survivor"));
  EXPECT_FALSE(engine::GameObject::Find("Doomed"));
  auto hud = engine::SceneLoader::LoadSceneAsync("Hud", engine::LoadSceneMode::Additive);
  ASSERT_TRUE(RunUntil([&] { return hud->isDone(); }));
  EXPECT_TRUE(engine::GameObject::Find("TownRoot"));
  EXPECT_EQ(engine::SceneLoader::OpenScenes(), (std::vector<std::string>{"Town", "Hud"}));
  // A broken or unknown scene is refused when asked for, with no request to wait on.
  EXPECT_EQ(engine::SceneLoader::LoadSceneAsync("Broken", engine::LoadSceneMode::Single), nullptr);
  EXPECT_EQ(engine::SceneLoader::LoadSceneAsync("Nowhere", engine::LoadSceneMode::Single), nullptr);
  // Without its objects' destruction, the unload leaves the bundle's scenes available to load.
  b->Unload(false);
  EXPECT_TRUE(engine::SceneLoader::HasScene("Town"));
  // The earlier unload freed the name, so the file loads again; unloading with true withdraws its
  // scenes.
  AssetBundle::LoadFromFile(root + "/" + File("scenes"))->Unload(true);
  EXPECT_FALSE(engine::SceneLoader::HasScene("Town"));
}

}  // namespace
