// Shared pieces of the resource tests: a World, a data directory and a package
// folder of their own, bundle files written in the bundle format, a resource manager on a
// scene object, frames, and the log lines of the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/world.h"
#include "engine/bundles/bundle_format.h"
#include "resources/resource_manager.h"
#include "support/closed_port.h"
#include "support/log_capture.h"

namespace restest {

engine::BundleAssetRecord Text(const std::string& name, const std::string& text);
engine::BundleAssetRecord Atlas(const std::string& name, const std::string& lines);
engine::BundleAssetRecord PrefabAsset(const std::string& name, const std::string& json);
engine::BundleSceneRecord SceneRecord(const std::string& name, const std::string& json);
// Bytes that do not compress, so that the bundle file is as large as its payload.
std::string Noise(std::size_t n);
// Makes `data` the data directory and `package` the package folder of an editor run
// whose content server is `webServer`, creating both folders.
void UseFolders(const std::string& data, const std::string& package, const std::string& webServer);

// Keeps the bundle read threads from starting reads while it lives, so that
// frame-scheduled reads stay in flight (the main thread may still take them).
struct HeldReads {
  HeldReads();
  ~HeldReads();
  HeldReads(const HeldReads&) = delete;
  HeldReads& operator=(const HeldReads&) = delete;
};

class ResourceTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Writes the bundle `name` under its hashed file name (or `fileName`) into `dir`
  // and returns the file name.
  std::string WriteBundle(const std::string& dir, const std::string& name,
                          std::vector<engine::BundleAssetRecord> assets,
                          std::vector<engine::BundleSceneRecord> scenes = {}, const std::string& fileName = "");
  // Writes "ABWorld" into `dir` with the manifest: file name -> dependency file
  // names, and file name -> variant for the bundles that have one.
  void WriteManifest(const std::string& dir, const std::map<std::string, std::vector<std::string>>& deps,
                     const std::map<std::string, std::string>& variants = {});
  // Hashed file name of a bundle name.
  static std::string File(const std::string& name);

  resources::ResourceManager* AddManager(bool init = true);
  void Frames(int n);
  // Runs frames until `done` answers true; false after 10 s. Frames are a
  // millisecond apart, so that downloads and worker reads make progress.
  template <class Fn>
  bool RunUntil(Fn done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frames(1);
    }
    return true;
  }
  // The log lines so far (any type), in order.
  std::vector<std::string> Logs();
  bool Logged(const std::string& part);
  int CountLogged(const std::string& part);

  app::World world;
  std::string root, data, package;
  resources::ResourceManager* rm = nullptr;

 private:
  testsupport::LogCapture log_;
  testsupport::ClosedPort noServer_;  // the web server address: nothing answers there
};

}  // namespace restest
