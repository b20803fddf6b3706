#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/game_object.h"
#include "installer/server_manifest.h"
#include "net/http_downloader.h"
#include "resource_fixture.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/wait.h"
#include "util/digest.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::AssetType;
using restest::Text;

class BundleDownload : public restest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    boot::GameManager::webServer = server.Url("");
    WriteManifest(data, {});
  }
  // A bundle's bytes as the content server would serve them.
  std::string BundleBytes(const std::string& name, const std::string& text) {
    std::string file = WriteBundle(root + "/built", name, {Text("t", text)});
    return testsupport::ReadFile(root + "/built/" + file);
  }
  void Serve(const std::string& name, testsupport::Route route) { server.Serve("/ABWorld/" + File(name), route); }
  int Gets(const std::string& name) { return server.Count("GET", "/ABWorld/" + File(name)); }
  // Runs frames, paced in real time while downloads run on their threads, until
  // `done` holds; false when it does not within `limit`.
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return testsupport::WaitFor(
        [&] {
          if (done()) return true;
          Frames(1);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return false;
        },
        limit);
  }
  std::string Loaded(const std::string& path) {
    auto* t = dynamic_cast<engine::TextAsset*>(rm->Load(path, AssetType::TextAsset));
    return t ? t->bytes : "(none)";
  }

  testsupport::TestHttpServer server;
};

// Guards against a second request for a missing bundle downloading it again, the
// file landing elsewhere than the data directory, or a packaged bundle being fetched.
TEST_F(BundleDownload, OnDemandBundleFetchedOnceIntoTheDataDirectory) {
  Serve("ui_shop", {BundleBytes("ui_shop", "shop")});
  WriteBundle(package, "ui_bag", {Text("t", "bag")});
  (*boot::Manifests().packageHash)[File("ui_bag")] = std::make_shared<boot::FileHash>();
  AddManager();
  int calls = 0;
  rm->LoadAsync("ui/shop/t", [&](const std::string&) { ++calls; });
  rm->LoadAsync("ui/shop/t", [&](const std::string&) { ++calls; });
  rm->LoadAsync("ui/bag/t", [&](const std::string&) { ++calls; });
  EXPECT_EQ(rm->downloadingList.size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return calls == 3; }));
  EXPECT_EQ(Gets("ui_shop"), 1);
  EXPECT_EQ(Gets("ui_bag"), 0);
  EXPECT_TRUE(std::filesystem::exists(data + "/" + File("ui_shop")));
  EXPECT_TRUE(rm->IsDownloaded(File("ui_shop")));
  EXPECT_EQ(Loaded("ui/shop/t"), "shop");
  EXPECT_EQ(Loaded("ui/bag/t"), "bag");
}

// Guards against more than two bundle downloads running at once, or a queued one
// never starting when an earlier one ends.
TEST_F(BundleDownload, AtMostTwoDownloadsAtOnce) {
  for (int i = 0; i < 5; ++i) {
    std::string name = "ui_b" + std::to_string(i);
    testsupport::Route route{BundleBytes(name, name)};
    route.delay = std::chrono::milliseconds(150);
    Serve(name, route);
  }
  AddManager();
  int calls = 0;
  for (int i = 0; i < 5; ++i) rm->LoadAsync("ui/b" + std::to_string(i) + "/t", [&](const std::string&) { ++calls; });
  EXPECT_EQ(rm->downloadThreadCount(), 2);
  EXPECT_EQ(rm->downloadQueue().size(), 3u);
  ASSERT_TRUE(WaitFor([&] { return calls == 5; }));
  EXPECT_EQ(server.PeakConcurrent(), 2);
  EXPECT_EQ(rm->peakDownloadThreadCount(), 2);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Loaded("ui/b" + std::to_string(i) + "/t"), "ui_b" + std::to_string(i));
}

// Guards against a failed download being dropped, retried at once in a tight loop,
// or its requests being answered before the file is there.
TEST_F(BundleDownload, FailedDownloadRetriedWithBackOff) {
  std::string good = BundleBytes("ui_flaky", "finally");
  std::mutex m;
  std::vector<Clock::time_point> attempts;
  testsupport::Route failing;
  failing.status = 503;
  Serve("ui_flaky", failing);
  server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path != "/ABWorld/" + File("ui_flaky")) return;
    std::lock_guard g(m);
    attempts.push_back(Clock::now());
    if (attempts.size() == 3) Serve("ui_flaky", {good});
  });
  AddManager();
  bool called = false;
  rm->LoadAsync("ui/flaky/t", [&](const std::string&) { called = true; });
  WaitFor([&] {
    std::lock_guard g(m);
    return attempts.size() >= 2;
  });
  EXPECT_FALSE(called) << "requests wait while the download fails";
  ASSERT_TRUE(WaitFor([&] { return called; }));
  EXPECT_EQ(Loaded("ui/flaky/t"), "finally");
  std::lock_guard g(m);
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_GE(attempts[1] - attempts[0], std::chrono::milliseconds(190));
  EXPECT_GE(attempts[2] - attempts[1], std::chrono::milliseconds(390));
}

// Guards against a proxy's page answered with 200 in place of a bundle being stored
// when no manifest digest is known: a body that is no bundle counts as a failed
// download, and the real bundle is taken once the server sends it.
TEST_F(BundleDownload, BodyThatIsNoBundleIsNotStored) {
  std::string good = BundleBytes("ui_portal", "the real one");
  std::atomic<int> gets{0};
  Serve("ui_portal", {.body = "<html><body>Please log in to the network</body></html>"});
  server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path == "/ABWorld/" + File("ui_portal") && ++gets == 2) Serve("ui_portal", {good});
  });
  AddManager();
  bool called = false;
  rm->LoadAsync("ui/portal/t", [&](const std::string&) { called = true; });
  ASSERT_TRUE(WaitFor([&] { return called; }));
  EXPECT_EQ(Loaded("ui/portal/t"), "the real one");
  EXPECT_EQ(Gets("ui_portal"), 2);
}

// Guards against an on-demand bundle being stored unchecked when the run read no
// manifest of the content server (equal versions): the manifest is fetched at the
// first on-demand download and not before, one it cannot read is logged and fetched
// again after the back-off while the download waits, and a body other than the one
// it lists is refused.
TEST_F(BundleDownload, CheckedAgainstTheManifestFetchedAtTheFirstDownload) {
  std::string good = BundleBytes("ui_late", "right bytes");
  std::string wrong = BundleBytes("ui_late", "wrong bytes");  // the listed size, other bytes
  ASSERT_EQ(wrong.size(), good.size());
  const std::string listed =
      File("ui_late") + "|" + util::HexDigest(util::DigestKind::Md5, good) + "|" + std::to_string(good.size()) + "\n";
  server.Serve("/files.txt", {.body = "a line without its fields\n"});
  Serve("ui_late", {wrong});
  std::atomic<int> manifests{0}, bundles{0};
  server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path == "/files.txt" && ++manifests == 2) server.Serve("/files.txt", {listed});
    if (r.path == "/ABWorld/" + File("ui_late") && ++bundles == 2) Serve("ui_late", {good});
  });
  AddManager();
  rm->UseManifestFetch([](std::shared_ptr<boot::FileHashMap> table, std::shared_ptr<engine::Status> status) {
    return installer::FetchServerManifest("1.0|7", std::move(table), std::move(status));
  });
  Frames(3);
  EXPECT_EQ(server.Count("GET", "/files.txt"), 0);
  bool called = false;
  rm->LoadAsync("ui/late/t", [&](const std::string&) { called = true; });
  ASSERT_TRUE(WaitFor([&] { return called; }));
  EXPECT_EQ(Loaded("ui/late/t"), "right bytes");
  EXPECT_EQ(server.Count("GET", "/files.txt"), 2);
  EXPECT_EQ(Gets("ui_late"), 2);
  EXPECT_TRUE(Logged("on-demand downloads wait for the content server's manifest"));
  EXPECT_TRUE(Logged("failed to check bundle '" + File("ui_late") + "'"));
}

// Guards against a download whose bytes do not match the content server's
// manifest being loaded; without a listed digest the length check decides alone.
TEST_F(BundleDownload, DigestCheckedWhenTheServerManifestListsIt) {
  std::string good = BundleBytes("ui_sum", "right bytes");
  std::string bad = BundleBytes("ui_sum_bad", "wrong bytes");
  std::string wrong = BundleBytes("ui_sum", "wrong bytes");  // the listed size, other bytes
  ASSERT_EQ(wrong.size(), good.size());
  std::atomic<int> served{0};
  Serve("ui_sum", {wrong});
  server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path == "/ABWorld/" + File("ui_sum") && ++served == 2) Serve("ui_sum", {good});
  });
  auto entry = std::make_shared<boot::FileHash>();
  entry->md5 = util::HexDigest(util::DigestKind::Md5, good);
  entry->size = static_cast<std::int64_t>(good.size());
  (*boot::Manifests().webserverHash)[File("ui_sum")] = entry;
  AddManager();
  bool called = false;
  rm->LoadAsync("ui/sum/t", [&](const std::string&) { called = true; });
  ASSERT_TRUE(WaitFor([&] { return called; }));
  EXPECT_EQ(Gets("ui_sum"), 2);
  EXPECT_EQ(Loaded("ui/sum/t"), "right bytes");
  EXPECT_TRUE(Logged("failed to check bundle '" + File("ui_sum") + "'"));

  // Not listed: the first complete body is taken as it is.
  Serve("ui_unlisted", {bad});
  bool unlisted = false;
  rm->LoadAsync("ui/unlisted/t", [&](const std::string&) { unlisted = true; });
  ASSERT_TRUE(WaitFor([&] { return unlisted; }));
  EXPECT_EQ(Gets("ui_unlisted"), 1);
  EXPECT_EQ(rm->EntryBundle(File("ui_unlisted"))->name(), "ui_sum_bad");
}

// Guards against a download that ends after its resource manager was destroyed
// touching the dead component or starting further downloads.
TEST_F(BundleDownload, EndAfterTheManagerIsGone) {
  for (const char* name : {"ui_late", "ui_later", "ui_latest"}) {
    testsupport::Route route{BundleBytes(name, name)};
    route.delay = std::chrono::milliseconds(300);
    Serve(name, route);
  }
  AddManager();
  bool called = false;
  for (const char* path : {"ui/late/t", "ui/later/t", "ui/latest/t"})
    rm->LoadAsync(path, [&](const std::string&) { called = true; });
  engine::GameObject::DestroyImmediate(rm->gameObject());
  EXPECT_TRUE(testsupport::WaitFor([] { return net::HttpDownloader::ActiveCount() == 0; }));
  Frames(3);
  EXPECT_FALSE(called);
  EXPECT_EQ(Gets("ui_late") + Gets("ui_later") + Gets("ui_latest"), 2) << "the third never starts";
}

}  // namespace
