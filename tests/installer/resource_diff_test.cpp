#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/world.h"
#include "boot/file_hash.h"
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "installer/installer.h"
#include "support/files.h"
#include "util/digest.h"

namespace {

namespace fs = std::filesystem;

std::string Md5(const std::string& text) { return util::HexDigest(util::DigestKind::Md5, text); }

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class ResourceDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = testsupport::ScratchDir();  // each test's own: ctest runs them at once
    boot::GameManager::externalStorage = data_.string();
    go_ = engine::GameObject::Create("diff");
    installer_ = go_->AddComponent<installer::Installer>();
  }
  void TearDown() override {
    engine::GameObject::DestroyImmediate(go_);
    fs::remove_all(data_);
  }

  // A server entry `name` with content `server`; `local` is written to the data
  // directory and `package` listed in the package's manifest when given.
  void Entry(const std::string& name, const std::string& server, const char* local, const char* package = nullptr) {
    (*boot::Manifests().webserverHash)[name] =
        std::make_shared<boot::FileHash>(boot::FileHash{Md5(server), static_cast<std::int64_t>(server.size())});
    if (local) Write(data_ / name, local);
    if (package)
      (*boot::Manifests().packageHash)[name] = std::make_shared<boot::FileHash>(boot::FileHash{Md5(package), 1});
  }

  app::World world_;
  fs::path data_;
  engine::GameObject* go_ = nullptr;
  installer::Installer* installer_ = nullptr;
};

// Guards against hashing on workers reordering the requests, losing a stale or
// deleted file, taking more than one entry a frame at a share of 0, showing no
// progress, or publishing the queue before the last entry (the flow starts
// downloading as soon as it appears).
TEST_F(ResourceDiff, WorkersHashInOrderAndPublishLast) {
  Entry("z.ab", "z", "z");             // current
  Entry("m.ab", "m2", "m1");           // stale
  Entry("a.ab", "a", nullptr);         // absent, not shipped
  Entry("p.ab", "p", nullptr, "p");    // absent, shipped as on the server
  Entry("q.ab", "q2", nullptr, "q1");  // absent, shipped in an older form
  Entry("d.ab", "d2", "d1");           // on demand and stale: deleted
  Entry("k.ab", "k", "k");             // current
  Entry("b.ab", "b2", "b1");           // stale
  Entry("x.ab", "x", nullptr);         // not in files.txt: examined after the listed ones
  boot::Manifests().downloadHash->insert("d.ab");
  installer_->serverOrder = {"z.ab", "m.ab", "a.ab", "p.ab", "q.ab", "d.ab", "k.ab", "b.ab"};
  installer_->diffHashShare = 0;  // one entry per frame

  installer_->StartTask(installer_->InstallerDiffMd5());
  std::vector<int> counters{installer_->diffMd5Counter};
  // Bounded by time, not frames: on a loaded machine the hashing threads may get no
  // turn for many frames.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!installer_->downloadQueue) {
    ASSERT_EQ(installer_->downloadSize, 0) << "the sizes are summed after the last entry";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    engine::Application::RunFrame(1.0 / 30);
    counters.push_back(installer_->diffMd5Counter);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // At most one entry a frame (a frame whose result is not ready yet takes none).
  for (std::size_t i = 1; i < counters.size(); ++i) EXPECT_LE(counters[i] - counters[i - 1], 1) << i;
  EXPECT_EQ(counters.back(), 9);
  EXPECT_EQ(*installer_->downloadQueue, (std::deque<std::string>{"m.ab", "a.ab", "q.ab", "b.ab", "x.ab"}));
  EXPECT_EQ(installer_->downloadSize, 2 + 1 + 2 + 2 + 1);
  EXPECT_FALSE(fs::exists(data_ / "d.ab"));
  EXPECT_TRUE(fs::exists(data_ / "m.ab"));
}

// Guards against a first install whose diff takes its whole manifest in one frame:
// 50,000 absent entries cost nothing to hash, yet they are spread over at least as
// many frames as their fixed cost fills at the default share, and requested in order.
TEST_F(ResourceDiff, AbsentFilesSpanManyFrames) {
  constexpr int kEntries = 50000;
  for (int i = 0; i < kEntries; ++i) {
    const std::string name = std::string("r").append(std::to_string(i)).append(".ab");
    (*boot::Manifests().webserverHash)[name] = std::make_shared<boot::FileHash>(boot::FileHash{Md5(name), 1});
    installer_->serverOrder.push_back(name);
  }
  installer_->StartTask(installer_->InstallerDiffMd5());
  int frames = 0;
  while (!installer_->downloadQueue) {
    ASSERT_LT(frames, 100000);
    engine::Application::RunFrame(1.0 / 30);
    ++frames;
  }
  const double budget = installer_->diffHashShare / engine::Application::targetFrameRate();
  const int least = static_cast<int>(kEntries * installer::Installer::kDiffEntryCostMicros * 1e-6 / budget);
  EXPECT_GE(least, 10);
  EXPECT_GE(frames, least);
  ASSERT_EQ(installer_->downloadQueue->size(), static_cast<std::size_t>(kEntries));
  EXPECT_TRUE(std::equal(installer_->downloadQueue->begin(), installer_->downloadQueue->end(),
                         installer_->serverOrder.begin()));
}

}  // namespace
