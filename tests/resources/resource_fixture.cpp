#include "resource_fixture.h"

#include "engine/bundles/bundle_read_pool.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "boot/game_manager.h"
#include "engine/bundles/bundle.h"
#include "engine/bundles/bundle_manifest.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/platform/device.h"
#include "net/http_downloader.h"
#include "support/files.h"
#include "support/random_bytes.h"
#include "support/wait.h"
#include "util/helper_manager.h"

namespace restest {

namespace fs = std::filesystem;

engine::BundleAssetRecord Text(const std::string& name, const std::string& text) {
  return {name, engine::AssetType::TextAsset, text};
}
engine::BundleAssetRecord Atlas(const std::string& name, const std::string& lines) {
  return {name, engine::AssetType::SpriteAtlas, lines};
}
engine::BundleAssetRecord PrefabAsset(const std::string& name, const std::string& json) {
  return {name, engine::AssetType::GameObject, json};
}
engine::BundleSceneRecord SceneRecord(const std::string& name, const std::string& json) { return {name, json}; }

std::string Noise(std::size_t n) { return testsupport::RandomBytes(n, 1); }

void UseFolders(const std::string& data, const std::string& package, const std::string& webServer) {
  fs::create_directories(data);
  fs::create_directories(package);
  // These facts are process-wide, so setting them for each test also undoes a platform or path
  // changed by an earlier one.
  engine::DeviceFacts& d = engine::Device();
  d.platform = engine::PlatformKind::Editor;
  d.persistentDataPath = data;
  d.streamingAssetsPath = package;
  d.dataPath = package;
  boot::GameManager::externalStorage = data;
  boot::GameManager::webServer = webServer;
}

HeldReads::HeldReads() { engine::HoldBundleReads(true); }
HeldReads::~HeldReads() { engine::HoldBundleReads(false); }

void ResourceTest::SetUp() {
  root = testsupport::ScratchDir();
  data = root + "/data";
  package = root + "/package";
  UseFolders(data, package, noServer_.Url());
  log_.Clear();
}

void ResourceTest::TearDown() {
  engine::Scene::DestroyAll();
  testsupport::WaitFor([] { return net::HttpDownloader::ActiveCount() == 0; });
}

std::string ResourceTest::File(const std::string& name) { return util::HelperManager::md5hexdigest(name) + ".ab"; }

std::string ResourceTest::WriteBundle(const std::string& dir, const std::string& name,
                                      std::vector<engine::BundleAssetRecord> assets,
                                      std::vector<engine::BundleSceneRecord> scenes, const std::string& fileName) {
  engine::BundleContents c;
  c.name = name;
  c.assets = std::move(assets);
  c.scenes = std::move(scenes);
  std::string file = fileName.empty() ? File(name) : fileName;
  fs::create_directories(dir);
  engine::WriteBundleFile(c, dir + "/" + file);
  return file;
}

void ResourceTest::WriteManifest(const std::string& dir, const std::map<std::string, std::vector<std::string>>& deps,
                                 const std::map<std::string, std::string>& variants) {
  std::map<std::string, engine::AssetBundleManifest::BundleInfo> bundles;
  for (const auto& [file, list] : deps) bundles[file].dependencies = list;
  for (const auto& [file, variant] : variants) bundles[file].variant = variant;
  engine::BundleContents c;
  c.name = "ABWorld";
  c.assets.push_back({"AssetBundleManifest", engine::AssetType::AssetBundleManifest,
                      engine::AssetBundleManifest(bundles).Serialize()});
  engine::WriteBundleFile(c, dir + "/ABWorld");
}

resources::ResourceManager* ResourceTest::AddManager(bool init) {
  engine::GameObject* go = engine::GameObject::Create("GameManager");
  go->DontDestroyOnLoad();
  rm = go->AddComponent<resources::ResourceManager>();
  if (init) rm->Init();
  return rm;
}

void ResourceTest::Frames(int n) {
  for (int i = 0; i < n; ++i) engine::Application::RunFrame(1.0 / 30);
}

std::vector<std::string> ResourceTest::Logs() { return log_.Texts(); }

bool ResourceTest::Logged(const std::string& part) { return CountLogged(part) > 0; }

// Counts matching lines, not occurrences: a line holding the text twice adds one.
int ResourceTest::CountLogged(const std::string& part) {
  int n = 0;
  for (const std::string& line : Logs())
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

}  // namespace restest
