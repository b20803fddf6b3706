#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/platform/device.h"
#include "installer/download_queue.h"
#include "installer/patch_download.h"
#include "installer/patch_maker.h"
#include "installer/remote_size.h"
#include "installer/text_download.h"
#include "net/http_downloader.h"
#include "support/closed_port.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/random_bytes.h"
#include "support/wait.h"
#include "util/digest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using installer::DownloadContext;
using installer::DownloadQueue;

std::string Body(int i, std::size_t size) {
  std::string b(size, '\0');
  for (std::size_t k = 0; k < size; ++k) b[k] = static_cast<char>((k * 31 + static_cast<std::size_t>(i) * 7) & 0xff);
  return b;
}

struct Fixture {
  testsupport::TestHttpServer server;
  std::string dir;
  std::shared_ptr<DownloadContext> context = std::make_shared<DownloadContext>();
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();
  std::deque<std::string> names;
  std::map<std::string, std::string> bodies;

  Fixture(const std::string& name, int files, std::size_t size, std::chrono::milliseconds interval = 0ms)
      : dir(testsupport::ScratchDir(name)) {
    context->Publish(server.Url("/cdn"), dir);
    for (int i = 0; i < files; ++i) {
      std::string file = "f";  // appended: GCC 12 sees an overlap in "f" + std::to_string(i) that is not there
      file += std::to_string(i);
      file += ".ab";
      std::string body = Body(i, size);
      server.Serve("/cdn/ABWorld/" + file, {.body = body, .chunkSize = 4096, .chunkInterval = interval});
      (*manifest)[file] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, body), static_cast<std::int64_t>(size)});
      names.push_back(file);
      bodies[file] = body;
    }
  }
  ~Fixture() { context->Exit(); }
};

// Guards against more than eight connections at once, or fewer starts than files for a short queue.
TEST(DownloadQueue, StartsAtMostEightAndFinishesAll) {
  for (int files : {3, 20}) {
    Fixture f("eight_" + std::to_string(files), files, 64 * 1024, 2ms);
    auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
    queue->Begin(f.names);
    EXPECT_EQ(queue->downloadRequestCount(), files);
    ASSERT_TRUE(testsupport::WaitFor([&] { return queue->downloadFinishedCount() == files; }));
    EXPECT_LE(f.server.PeakConcurrent(), 8);
    EXPECT_EQ(queue->peakRunning(), std::min(files, DownloadQueue::MaxRunning()));
    EXPECT_EQ(queue->failures(), 0);
    for (const auto& [name, body] : f.bodies) EXPECT_EQ(testsupport::ReadFile(f.dir + "/" + name), body) << name;
    std::int64_t speed = queue->TakeSpeed();
    EXPECT_EQ(speed, static_cast<std::int64_t>(files) * 64 * 1024);
    EXPECT_EQ(queue->downloadSpeed(), 0);
  }
}

// Guards against a failed or corrupt download counting as finished, being dropped,
// or being retried without the capped wait.
TEST(DownloadQueue, FailuresAndWrongDigestsGoBackToTheQueue) {
  Fixture f("failures", 20, 16 * 1024);
  std::atomic<int> errorsLeft{2}, corruptLeft{2};
  f.server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path == "/cdn/ABWorld/f3.ab")
      f.server.Serve(r.path, {.body = f.bodies["f3.ab"], .status = errorsLeft.fetch_sub(1) > 0 ? 500 : 200});
    if (r.path == "/cdn/ABWorld/f7.ab") {
      std::string body = f.bodies["f7.ab"];
      if (corruptLeft.fetch_sub(1) > 0) body[100] ^= 0x55;  // right length, wrong bytes
      f.server.Serve(r.path, {.body = body});
    }
  });
  auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
  auto started = std::chrono::steady_clock::now();
  queue->Begin(f.names);
  ASSERT_TRUE(testsupport::WaitFor([&] { return queue->downloadFinishedCount() == 20; }));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(queue->failures(), 4);
  EXPECT_EQ(queue->mismatches(), 2) << "only f7's wrong bytes are a mismatch";
  EXPECT_EQ(f.server.Count("GET", "/cdn/ABWorld/f3.ab"), 3);
  EXPECT_EQ(f.server.Count("GET", "/cdn/ABWorld/f7.ab"), 3);
  EXPECT_GE(took, 550ms);  // 0.2 s then 0.4 s before the third attempts
  EXPECT_EQ(testsupport::ReadFile(f.dir + "/f7.ab"), f.bodies["f7.ab"]);
  EXPECT_EQ(queue->pending(), 0u);
}

// Guards against the main thread sleeping a retry's back-off inside Begin (a frame
// stalled for up to 5 s): Begin pops a name that already failed several times.
TEST(DownloadQueue, BeginNeverWaitsOnTheMainThread) {
  Fixture f("nowait", 1, 1024);
  f.server.Serve("/cdn/ABWorld/f0.ab", {.body = "no", .status = 500});
  auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
  queue->Begin(f.names);
  ASSERT_TRUE(testsupport::WaitFor([&] { return queue->failures() >= 4; }));  // its back-off is 0.8 s or more now
  f.server.Serve("/cdn/ABWorld/f0.ab", {.body = f.bodies["f0.ab"]});
  const auto before = std::chrono::steady_clock::now();
  queue->Begin(f.names);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 200ms);
  ASSERT_TRUE(testsupport::WaitFor([&] { return queue->downloadFinishedCount() >= 1; }));
  EXPECT_EQ(testsupport::ReadFile(f.dir + "/f0.ab"), f.bodies["f0.ab"]);
}

// Guards against a queue stopped for a new release that starts more downloads, or
// whose running count never drains, so the installer would wait for ever.
TEST(DownloadQueue, StoppedQueueStartsNothingAndDrains) {
  Fixture f("stop", 30, 64 * 1024, 20ms);
  auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
  queue->Begin(f.names);
  queue->Stop();
  ASSERT_TRUE(testsupport::WaitFor([&] { return queue->running() == 0; }));
  const auto started = static_cast<std::size_t>(std::min(30, DownloadQueue::MaxRunning()));
  EXPECT_EQ(queue->pending(), 30u - started);
  EXPECT_EQ(queue->finishedNames().size(), started) << "the running ones were stored";
  EXPECT_EQ(queue->downloadFinishedCount(), 0) << "nothing is checked against the old manifest";
  EXPECT_EQ(f.server.Requests().size(), started);
}

// Guards against downloads that go on counting and starting after the installer is gone.
TEST(DownloadQueue, ExitStopsTheChain) {
  Fixture f("exit", 30, 64 * 1024, 20ms);
  auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
  queue->Begin(f.names);
  f.context->Exit();
  ASSERT_TRUE(testsupport::WaitFor([&] { return net::HttpDownloader::ActiveCount() == 0; }));
  EXPECT_EQ(queue->downloadFinishedCount(), 0);
  EXPECT_EQ(queue->pending(), static_cast<std::size_t>(30 - std::min(30, DownloadQueue::MaxRunning())));
}

// Guards against a text download that gives up, or hands over an earlier failure's text.
TEST(TextDownload, RetriesUntilTheServerAnswers) {
  testsupport::TestHttpServer server;
  std::string dir = testsupport::ScratchDir("text");
  auto context = std::make_shared<DownloadContext>();
  context->Publish(server.Url(""), dir);
  std::atomic<int> seen{0};
  server.OnRequest([&](const testsupport::RecordedRequest& r) {
    bool fail = ++seen <= 2;
    server.Serve("/version.txt", {.body = fail ? "oops" : "1.0|2", .status = fail ? 503 : 200});
  });
  auto text = std::make_shared<installer::TextDownload>(context);
  text->Begin("version.txt");
  ASSERT_TRUE(testsupport::WaitFor([&] { return text->isDownloadSuccess(); }));
  EXPECT_EQ(text->TakeContent(), std::optional<std::string>("1.0|2"));
  EXPECT_EQ(server.Count("GET", "/version.txt"), 3);
  EXPECT_EQ(text->attempts(), 3);
  context->Exit();
}

// Guards against retry waits that grow without bound or start above zero.
TEST(DownloadContext, RetryDelayIsCapped) {
  EXPECT_EQ(DownloadContext::RetryDelay(0).count(), 0);
  EXPECT_DOUBLE_EQ(DownloadContext::RetryDelay(1).count(), 0.2);
  EXPECT_DOUBLE_EQ(DownloadContext::RetryDelay(2).count(), 0.4);
  EXPECT_DOUBLE_EQ(DownloadContext::RetryDelay(5).count(), 3.2);
  EXPECT_DOUBLE_EQ(DownloadContext::RetryDelay(6).count(), 5.0);
  EXPECT_DOUBLE_EQ(DownloadContext::RetryDelay(1000).count(), 5.0);
}

// Guards against a size query that reports a size for an error or a missing length.
TEST(RemoteFileSize, AnnouncedLengthOrMinusOne) {
  testsupport::TestHttpServer server;
  server.Serve("/pkg.apk", {.body = std::string(12345, 'p')});
  server.Serve("/chunked.apk", {.body = "abc", .omitLength = true});
  EXPECT_EQ(installer::GetRemoteFileSize(server.Url("/pkg.apk")), 12345);
  EXPECT_EQ(installer::GetRemoteFileSize(server.Url("/missing.apk")), -1);
  EXPECT_EQ(installer::GetRemoteFileSize(server.Url("/chunked.apk")), -1);
  const testsupport::ClosedPort closed;
  EXPECT_EQ(installer::GetRemoteFileSize(closed.Url("/none")), -1);
  EXPECT_EQ(server.Count("HEAD", "/pkg.apk"), 1);
}

}  // namespace

// Guards against the queue fetching a planned file whole, installing a patched file
// that does not verify, or losing a file whose patch fails: of 12 files with a base
// in the data directory, the even ones have a good patch and the odd ones a broken
// one; all end as the manifest says, the odd ones fetched whole after one failure.
TEST(DownloadQueue, PatchesInsteadOfFilesAndWholeFilesWhenTheyFail) {
  Fixture f("patches", 12, 64 * 1024);
  auto plan = std::make_shared<installer::PatchPlan>();
  for (int i = 0; i < 12; ++i) {
    std::string file = "f" + std::to_string(i) + ".ab";
    std::string base = f.bodies[file];
    base.replace(1000, 3000, std::string(3000, 'x'));
    std::ofstream(f.dir + "/" + file, std::ios::binary) << base;
    std::string patch = installer::MakePatch(base, f.bodies[file], 3);
    if (i % 2) patch[patch.size() / 2] = static_cast<char>(patch[patch.size() / 2] ^ 0x40);
    std::string md5 = util::HexDigest(util::DigestKind::Md5, base);
    installer::PatchEntry e{file, md5, installer::PatchFileName(file, md5),
                            util::HexDigest(util::DigestKind::Md5, patch), static_cast<std::int64_t>(patch.size())};
    f.server.Serve("/cdn/ABWorld/" + e.patchName, {.body = patch});
    plan->Add({e, f.dir + "/" + file});
  }
  auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
  queue->UsePatches(plan);
  queue->Begin(f.names);
  ASSERT_TRUE(testsupport::WaitFor([&] { return queue->downloadFinishedCount() == 12; }));
  EXPECT_EQ(queue->failures(), 6);
  for (const auto& [file, body] : f.bodies) EXPECT_TRUE(testsupport::ReadFile(f.dir + "/" + file) == body) << file;
  for (int i = 0; i < 12; ++i) {
    std::string file = "f" + std::to_string(i) + ".ab";
    EXPECT_EQ(f.server.Count("GET", "/cdn/ABWorld/" + file), i % 2) << file;
  }
  EXPECT_EQ(plan->size(), 0u);
}

// Guards against a patch that failed to arrive once (a full disk, a dropped
// connection) being given up for the whole file: it is tried again as a patch, and
// only a patch that keeps failing is replaced by the whole file.
TEST(DownloadQueue, PatchThatDidNotArriveIsRetriedAsAPatch) {
  Fixture f("patch_retry", 2, 64 * 1024);
  auto plan = std::make_shared<installer::PatchPlan>();
  std::map<std::string, std::string> paths, patches;
  for (const std::string file : {"f0.ab", "f1.ab"}) {
    std::string base = f.bodies[file];
    base.replace(1000, 3000, std::string(3000, 'x'));
    std::ofstream(f.dir + "/" + file, std::ios::binary) << base;
    patches[file] = installer::MakePatch(base, f.bodies[file], 3);
    std::string md5 = util::HexDigest(util::DigestKind::Md5, base);
    installer::PatchEntry e{file, md5, installer::PatchFileName(file, md5),
                            util::HexDigest(util::DigestKind::Md5, patches[file]),
                            static_cast<std::int64_t>(patches[file].size())};
    paths[file] = "/cdn/ABWorld/" + e.patchName;
    plan->Add({e, f.dir + "/" + file});
  }
  // f0's patch fails once, then arrives; f1's is never there.
  std::atomic<int> failuresLeft{1};
  f.server.Serve(paths["f1.ab"], {.body = "gone", .status = 404});
  f.server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path != paths["f0.ab"]) return;
    f.server.Serve(r.path, failuresLeft.fetch_sub(1) > 0 ? testsupport::Route{.body = "busy", .status = 503}
                                                         : testsupport::Route{.body = patches["f0.ab"]});
  });
  auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
  queue->UsePatches(plan);
  queue->Begin(f.names);
  ASSERT_TRUE(testsupport::WaitFor([&] { return queue->downloadFinishedCount() == 2; }, 30s));
  for (const auto& [file, body] : f.bodies) EXPECT_TRUE(testsupport::ReadFile(f.dir + "/" + file) == body) << file;
  EXPECT_EQ(f.server.Count("GET", paths["f0.ab"]), 2);
  EXPECT_EQ(f.server.Count("GET", "/cdn/ABWorld/f0.ab"), 0);
  EXPECT_EQ(f.server.Count("GET", paths["f1.ab"]), DownloadQueue::kPatchDownloadAttempts);
  EXPECT_EQ(f.server.Count("GET", "/cdn/ABWorld/f1.ab"), 1);
}

// Guards against an interrupted patch download fetched again from byte 0, stray
// scratch files outliving the planning, or a changed patch spliced onto the old
// one's bytes: the partial a killed run kept (with its validator) survives the
// planning's clearing and is resumed with Range and If-Range; a patch that changed
// since comes whole; one that holds every byte is checked in place with no request;
// in every case the patch's MD5 checks it and the file is rebuilt.
TEST(DownloadQueue, KeptPatchPartialsResume) {
  enum class Kept { FirstHalf, OtherPatch, Whole };
  struct Case {
    const char* what;
    Kept kept;
  } cases[] = {{"same patch", Kept::FirstHalf}, {"changed patch", Kept::OtherPatch}, {"every byte", Kept::Whole}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(std::string("patch_resume_") + std::to_string(static_cast<int>(c.kept)), 0, 0);
    const std::string file = "r.ab";
    const std::string base = testsupport::RandomBytes(300000, 1), body = testsupport::RandomBytes(300000, 2);
    f.server.Serve("/cdn/ABWorld/" + file, {.body = body});
    (*f.manifest)[file] = std::make_shared<boot::FileHash>(
        boot::FileHash{util::HexDigest(util::DigestKind::Md5, body), static_cast<std::int64_t>(body.size())});
    testsupport::WriteFile(f.dir + "/" + file, base);
    const std::string patch = installer::MakePatch(base, body, 3);
    const std::string md5 = util::HexDigest(util::DigestKind::Md5, base);
    installer::PatchEntry e{file, md5, installer::PatchFileName(file, md5),
                            util::HexDigest(util::DigestKind::Md5, patch), static_cast<std::int64_t>(patch.size())};
    f.server.Serve("/cdn/ABWorld/" + e.patchName, {.body = patch, .etag = "\"p1\""});

    // What a killed run leaves in the patch folder.
    const fs::path folder = fs::path(installer::PatchFolder(f.dir));
    const fs::path kept = folder / file / (e.patchName + ".downloading");
    const std::string keptBytes = c.kept == Kept::Whole       ? patch
                                  : c.kept == Kept::FirstHalf ? patch.substr(0, patch.size() / 2)
                                                              : testsupport::RandomBytes(patch.size() / 2, 3);
    const std::string validator = c.kept == Kept::OtherPatch ? "\"p0\"" : "\"p1\"";
    testsupport::WriteFile(kept, keptBytes);
    ASSERT_EQ(::setxattr(kept.c_str(), "user.conch.validator", validator.data(), validator.size(), 0), 0);
    testsupport::WriteFile(folder / file / (e.patchName + ".base"), base);
    testsupport::WriteFile(folder / "o.ab" / "o.patch.downloading", "no validator");
    installer::ClearPatchFolder(f.dir, true);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(folder / file / (e.patchName + ".base")));
    EXPECT_FALSE(fs::exists(folder / "o.ab"));

    auto plan = std::make_shared<installer::PatchPlan>();
    plan->Add({e, f.dir + "/" + file});
    auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
    queue->UsePatches(plan);
    queue->Begin({file});
    ASSERT_TRUE(testsupport::WaitFor([&] { return queue->downloadFinishedCount() == 1; }));
    EXPECT_EQ(queue->failures(), 0);
    EXPECT_TRUE(testsupport::ReadFile(f.dir + "/" + file) == body);
    EXPECT_EQ(f.server.Count("GET", "/cdn/ABWorld/" + file), 0) << "the file is patched, not fetched whole";
    EXPECT_FALSE(fs::exists(kept));
    if (c.kept == Kept::Whole) {
      EXPECT_EQ(f.server.Count("GET", "/cdn/ABWorld/" + e.patchName), 0) << "the kept patch needs no request";
      continue;
    }
    const auto requests = f.server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Header("Range"), "bytes=" + std::to_string(keptBytes.size()) + "-");
    EXPECT_EQ(requests.back().Header("If-Range"), validator);
  }
}

// Guards against a full disk mid-update looking like a stalled network: the queue
// tells how much room its downloads lack, retries, and clears the shortfall once
// the room is back and they succeed.
TEST(DownloadQueue, FullDiskIsToldAndTheDownloadsResume) {
  Fixture f("full_disk", 3, 64 * 1024);
  const std::string filler = f.dir + "/filler.bin";
  testsupport::WriteFile(filler, std::string(250 * 1024, 'f'));
  engine::Device().persistentDataPath = f.dir;
  engine::Device().dataQuota = (3 * 64 + 100) * 1024;  // 50 KiB left beside the filler
  auto queue = std::make_shared<DownloadQueue>(f.context, f.manifest);
  queue->Begin(f.names);
  EXPECT_TRUE(testsupport::WaitFor([&] { return queue->storageShortfall() > 0; }));
  EXPECT_GE(queue->storageShortfall(), 10 * 1024);
  EXPECT_EQ(queue->downloadFinishedCount(), 0);
  std::filesystem::remove(filler);
  EXPECT_TRUE(testsupport::WaitFor([&] { return queue->downloadFinishedCount() == 3; }, 30s));
  EXPECT_EQ(queue->storageShortfall(), 0);
  for (const auto& [file, body] : f.bodies) EXPECT_TRUE(testsupport::ReadFile(f.dir + "/" + file) == body) << file;
  f.context->Exit();
  EXPECT_TRUE(testsupport::WaitFor([] { return net::HttpDownloader::ActiveCount() == 0; }));
  engine::Device().persistentDataPath.clear();
  engine::Device().dataQuota = -1;
}
