#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <time.h>

#include "engine/bundles/bundle.h"
#include "engine/bundles/bundle_manifest.h"
#include "resource_fixture.h"
#include "resources/bundle_builder.h"
#include "support/files.h"
#include "support/png_image.h"

namespace {

using engine::AssetType;
using resources::BundleFileName;

class BundleBuilder : public restest::ResourceTest {
 protected:
  void Put(const std::string& path, const std::string& bytes) { testsupport::WriteFile(root + "/src/" + path, bytes); }
  engine::AssetBundle* Open(const std::string& file) {
    return engine::AssetBundle::LoadFromFile(root + "/out/" + file);
  }
};

// Guards against a bundle written under a name the shell never asks for: hashed,
// plain (the typed load's "x_y.ab") or a variant build.
TEST_F(BundleBuilder, FileNames) {
  EXPECT_EQ(BundleFileName("ui_login", false, ""), File("ui_login"));
  EXPECT_EQ(BundleFileName("x_y", true, ""), "x_y.ab");
  EXPECT_EQ(BundleFileName("x_y.ab", true, ""), "x_y.ab");
  EXPECT_EQ(BundleFileName("hero", false, "hd"), File("hero").substr(0, 32) + ".hd");
}

// Guards against the manifest naming dependencies by bundle name instead of file
// name, scripts losing their folder in the module name, or an image its size.
TEST_F(BundleBuilder, BundlesManifestAndScripts) {
  std::string png = testsupport::EncodePng(testsupport::SolidPicture(64, 32, 1, 2, 3));
  Put("common.bundle.json", R"({"name":"common","assets":[{"name":"icon","type":"Sprite","file":"icon.png"}]})");
  Put("icon.png", png);
  Put("x/plain.bundle.json", R"({"name":"x_y","plainName":true,"dependencies":["common"],
                                 "assets":[{"name":"z","type":"TextAsset","text":"zz"}]})");
  Put("lua/lua.bundle.json", R"({"name":"lua","scripts":"."})");
  Put("lua/Main.lua", "return 1");
  Put("lua/net/socket.lua", "return 2");
  Put("lua/notes.txt", "not a script");
  auto built = resources::BuildBundles(root + "/src", root + "/out");
  ASSERT_EQ(built.size(), 3u);
  engine::AssetBundle* world = Open("ABWorld");
  ASSERT_TRUE(world);
  auto* m = dynamic_cast<engine::AssetBundleManifest*>(
      world->LoadAsset("AssetBundleManifest", AssetType::AssetBundleManifest));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetAllAssetBundles(), (std::vector<std::string>{File("common"), File("lua"), "x_y.ab"}));
  EXPECT_EQ(m->GetAllDependencies("x_y.ab"), std::vector<std::string>{File("common")});
  auto* icon = dynamic_cast<engine::Sprite*>(Open(File("common"))->LoadAsset("icon", AssetType::Sprite));
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 64);
  EXPECT_EQ(icon->height, 32);
  EXPECT_EQ(Open(File("lua"))->GetAllAssetNames(), (std::vector<std::string>{"Main", "net/socket"}));
  EXPECT_TRUE(Open("x_y.ab")->Contains("z"));
}

// Guards against a rebuild of unchanged sources changing a bundle's bytes (every
// player would download every bundle again): not the clock, nor the time zone, nor
// the order files are found in may show in the output.
TEST_F(BundleBuilder, RebuildsAreByteForByteTheSame) {
  Put("common.bundle.json", R"({"name":"common","assets":[{"name":"icon","type":"Sprite","file":"icon.png"},
      {"name":"hint","type":"TextAsset","text":"hi"}],"scripts":"lua"})");
  Put("icon.png", testsupport::EncodePng(testsupport::SolidPicture(4, 4, 1, 2, 3)));
  for (const char* script : {"lua/b.lua", "lua/a.lua", "lua/net/c.lua"})
    Put(script, std::string("return '") + script + "'");
  Put("ui.bundle.json", R"({"name":"ui","dependencies":["common"]})");
  resources::BuildBundles(root + "/src", root + "/first");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // zip times count in 2 s steps
  const char* zone = std::getenv("TZ");
  std::string saved = zone ? zone : "";
  ::setenv("TZ", "Asia/Shanghai", 1);
  ::tzset();
  resources::BuildBundles(root + "/src", root + "/second");
  zone ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/first")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(testsupport::ReadFile(entry.path().string()), testsupport::ReadFile(root + "/second/" + name)) << name;
    ++files;
  }
  EXPECT_EQ(files, 3u);  // two bundles and the manifest bundle
}

// Guards against images the loader refuses being built into bundles: other formats,
// and headers claiming more than the side limit (which once took gigabytes to refuse
// when loaded); and against a JPEG's size being lost.
TEST_F(BundleBuilder, ImagesAreCheckedFromTheirHeader) {
  std::string jpeg = testsupport::EncodeJpeg(testsupport::SolidPicture(24, 8, 1, 2, 3));
  Put("pic.jpg", jpeg);
  Put("a.bundle.json", R"({"name":"a","assets":[{"name":"p","type":"Texture2D","file":"pic.jpg"}]})");
  resources::BuildBundles(root + "/src", root + "/out");
  auto* texture = dynamic_cast<engine::Texture2D*>(Open(File("a"))->LoadAsset("p", AssetType::Texture2D));
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 24);
  std::filesystem::remove_all(root + "/out");
  const std::pair<std::string, std::string> cases[] = {
      {testsupport::ClaimImageSize(testsupport::EncodePng(testsupport::SolidPicture(4, 4, 0, 0, 0)), 30000, 30000),
       "larger than 8192 pixels a side"},
      {testsupport::ClaimImageSize(jpeg, 46000, 46000), "larger than 8192 pixels a side"},
      {"GIF89a\x01\x00\x01\x00", "not a PNG or JPEG image"},
      {jpeg, "is 24x8 pixels, not the \"width\" and \"height\" given"},
  };
  for (const auto& [bytes, error] : cases) {
    Put("pic.jpg", bytes);
    Put("a.bundle.json", R"({"name":"a","assets":[{"name":"p","type":"Sprite","file":"pic.jpg","width":8}]})");
    try {
      resources::BuildBundles(root + "/src", root + "/out");
      ADD_FAILURE() << "built " << error;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/out"));
  }
}

// Guards against two descriptions of one bundle, or of two bundles that would share
// a file, being built.
TEST_F(BundleBuilder, RefusesClashes) {
  Put("a.bundle.json", R"({"name":"a"})");
  Put("b/a.bundle.json", R"({"name":"a"})");
  EXPECT_THROW(resources::BuildBundles(root + "/src", root + "/out"), std::runtime_error);
  std::filesystem::remove(root + "/src/b/a.bundle.json");
  std::filesystem::remove(root + "/src/a.bundle.json");
  Put("c.bundle.json", R"({"name":"a.ab","plainName":true})");
  Put("d.bundle.json", R"({"name":"a","plainName":true})");
  try {
    resources::BuildBundles(root + "/src", root + "/out");
    ADD_FAILURE() << "two bundles written as a.ab";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("which another file takes"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/out"));
}

// Guards against a deeply nested description, or prefab it names, crashing the
// builder instead of failing with the reason.
TEST_F(BundleBuilder, RefusesDeepDescriptions) {
  std::string deepPrefab;
  for (int i = 0; i < 100000; ++i) deepPrefab += R"({"name":"n","children":[)";
  for (int i = 0; i < 100000; ++i) deepPrefab += "]}";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"name":"deep","assets":[{"name":"p","type":"GameObject","file":"deep.json"}]})", deepPrefab},
      {R"({"name":"deep","dependencies":)" + std::string(100000, '[') + std::string(100000, ']') + "}", ""},
  };
  for (const auto& [description, prefab] : cases) {
    Put("deep.bundle.json", description);
    Put("deep.json", prefab);
    try {
      resources::BuildBundles(root + "/src", root + "/out");
      ADD_FAILURE() << "built " << description.substr(0, 60);
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("JSON nested deeper than 256 levels"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
