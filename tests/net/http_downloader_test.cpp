#include "net/http_downloader.h"
#include "net/quota_scope.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/http/http_settings.h"
#include "engine/http/transfer_setup.h"
#include "engine/platform/device.h"
#include "support/bytes.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/nginx_server.h"
#include "support/peak_rss.h"
#include "support/raw_http_server.h"
#include "support/tls_test_server.h"
#include "support/wait.h"

namespace {

using testsupport::FreshDir;

namespace fs = std::filesystem;
using net::HttpDownloader;
using testsupport::Route;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

// What one download reported, collected on its thread.
struct Outcome {
  std::mutex lock;
  std::condition_variable done;
  bool ended = false;
  bool success = false;
  std::string fileName;
  std::optional<std::string> content;
  std::vector<int> blocks;
  std::vector<float> progress;
  std::thread::id endThread;

  HttpDownloader::DownloadProgressCallback Progress() {
    return [this](float p, int speed, const std::string&) {
      std::lock_guard l(lock);
      progress.push_back(p);
      blocks.push_back(speed);
    };
  }
  HttpDownloader::DownloadEndCallback End() {
    return [this](bool ok, const std::string& name) { Finish(ok, name, std::nullopt); };
  }
  HttpDownloader::DownloadEndCallbackWithContent EndWithContent() {
    return [this](bool ok, const std::string& name, const std::optional<std::string>& text) { Finish(ok, name, text); };
  }
  void Finish(bool ok, const std::string& name, const std::optional<std::string>& text) {
    std::lock_guard l(lock);
    ended = true;
    success = ok;
    fileName = name;
    content = text;
    endThread = std::this_thread::get_id();
    done.notify_all();
  }
  bool Wait() {
    std::unique_lock l(lock);
    return done.wait_for(l, 30s, [&] { return ended; });
  }
  std::int64_t Received() {
    std::lock_guard l(lock);
    std::int64_t sum = 0;
    for (int b : blocks) sum += b;
    return sum;
  }
};

// Restores the downloader's timeout after a test that shortened it.

// Guards against a file not moved into place, an old file not replaced, blocks
// over 4096 bytes, a leftover temporary file, or callbacks on the caller's thread.
TEST(HttpDownloader, FileModeReplacesTheFileThroughATemporaryName) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(100000);
  server.Serve("/res/sub/a.ab", Route{.body = body});
  const fs::path dir = testsupport::ScratchDir();
  fs::create_directories(dir / "sub");
  testsupport::WriteFile(dir / "sub/a.ab", "old contents");

  Outcome out;
  HttpDownloader(server.Url("/res/"), dir.string() + "/", "sub/a.ab", out.Progress(), out.End());
  ASSERT_TRUE(out.Wait());
  EXPECT_TRUE(out.success);
  EXPECT_EQ(out.fileName, "sub/a.ab");
  EXPECT_NE(out.endThread, std::this_thread::get_id());
  EXPECT_TRUE(testsupport::ReadFile(dir / "sub/a.ab") == body);
  EXPECT_FALSE(fs::exists(dir / "sub/a.ab.downloading"));
  EXPECT_EQ(out.Received(), 100000);
  for (int b : out.blocks) {
    EXPECT_GE(b, 1);
    EXPECT_LE(b, 4096);
  }
  for (float p : out.progress) EXPECT_EQ(p, 0.0f);
  const auto rec = server.Requests().back();
  EXPECT_EQ(rec.Header("Connection"), "");
  EXPECT_EQ(rec.Header("Expect"), "");
}

// Guards against the memory mode losing bytes, or either mode failing on an empty
// body or calling progress without data, or needing a progress callback.
TEST(HttpDownloader, MemoryModeAndEmptyBodies) {
  TestHttpServer server;
  const std::string text = "version 1.2|3.4\n" + testsupport::Pattern(9000);
  server.Serve("/version.txt", Route{.body = text});
  server.Serve("/empty.txt", Route{.body = ""});
  const fs::path dir = testsupport::ScratchDir();

  Outcome memory;
  HttpDownloader(server.Url("/"), dir.string() + "/", "version.txt", nullptr, memory.EndWithContent());
  ASSERT_TRUE(memory.Wait());
  EXPECT_TRUE(memory.success);
  EXPECT_EQ(memory.content, text);
  EXPECT_FALSE(fs::exists(dir / "version.txt.downloading"));
  EXPECT_FALSE(fs::exists(dir / "version.txt"));

  Outcome emptyMemory, emptyFile;
  HttpDownloader(server.Url("/"), dir.string() + "/", "empty.txt", emptyMemory.Progress(),
                 emptyMemory.EndWithContent());
  HttpDownloader(server.Url("/"), dir.string() + "/", "empty.txt", emptyFile.Progress(), emptyFile.End());
  ASSERT_TRUE(emptyMemory.Wait());
  ASSERT_TRUE(emptyFile.Wait());
  EXPECT_TRUE(emptyMemory.success);
  EXPECT_EQ(emptyMemory.content, "");
  EXPECT_TRUE(emptyMemory.blocks.empty());
  EXPECT_TRUE(emptyFile.success);
  EXPECT_TRUE(fs::exists(dir / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
  EXPECT_TRUE(emptyFile.blocks.empty());
}

// Guards against a failed download leaving a temporary file, touching the old
// final file, or handing over partial or over-long data as success, in both modes.
TEST(HttpDownloader, EveryFailureTakesTheErrorPath) {
  engine::RunStateScope run;
  HttpDownloader::SetTimeoutForTesting(300);
  TestHttpServer server;
  const std::string body = testsupport::Pattern(20000);
  server.Serve("/chunked", Route{.body = body, .omitLength = true});
  server.Serve("/cut", Route{.body = body, .cutAfter = 5000});
  server.Serve("/late", Route{.body = body, .delay = 1500ms});
  server.Serve("/stall", Route{.body = body, .stallAfter = 8192, .stallFor = 3s});
  server.Serve("/e500", Route{.body = "no", .status = 500});
  testsupport::RawHttpServer shortBody("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + std::string(3000, 'x'));
  testsupport::RawHttpServer lengthAndChunks(
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n14\r\n" + std::string(20, 'y') +
      "\r\n0\r\n\r\n");
  testsupport::RawHttpServer huge("HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n" + std::string(10, 'z'));

  struct Case {
    std::string base;
    std::string name;
  };
  const std::vector<Case> cases = {
      {server.Url("/"), "chunked"},  {server.Url("/"), "cut"},           {server.Url("/"), "late"},
      {server.Url("/"), "stall"},    {server.Url("/"), "e500"},          {server.Url("/"), "missing"},
      {shortBody.Url("/"), "short"}, {lengthAndChunks.Url("/"), "both"}, {huge.Url("/"), "huge"},
  };
  const fs::path dir = testsupport::ScratchDir();
  for (const Case& c : cases) {
    for (bool fileMode : {true, false}) {
      SCOPED_TRACE(c.name + (fileMode ? " file" : " memory"));
      testsupport::WriteFile(dir / c.name, "previous");
      Outcome out;
      if (fileMode) {
        HttpDownloader(c.base, dir.string() + "/", c.name, out.Progress(), out.End());
      } else {
        HttpDownloader(c.base, dir.string() + "/", c.name, out.Progress(), out.EndWithContent());
      }
      ASSERT_TRUE(out.Wait());
      EXPECT_FALSE(out.success);
      EXPECT_EQ(out.content, std::nullopt);
      EXPECT_EQ(out.fileName, c.name);
      EXPECT_FALSE(fs::exists(dir / (c.name + ".downloading")));
      EXPECT_EQ(testsupport::ReadFile(dir / c.name), "previous");
    }
  }
}

// Restores the speed floor's time after a test that shortened it.

// Guards against a hostile or broken server filling the disk: a length that differs
// from the size the caller expects fails at the head, a body that passes the
// expected size or the data quota stops at once, and a file that cannot fit in the
// quota fails before its first byte. (Files are also capped here, so that a
// regression fails the test instead of filling the disk.)
TEST(HttpDownloader, ExpectedSizeAndQuotaBoundTheFile) {
  constexpr std::int64_t kListed = 524288;
  constexpr std::int64_t kQuota = 1 << 20;
  TestHttpServer server;
  const std::string body = testsupport::Pattern(kListed);
  server.Serve("/right", Route{.body = body});
  server.Serve("/liar", Route{.body = body, .announcedLength = std::uint64_t{10} << 30});
  server.Serve("/endless", Route{.body = body, .endless = true});
  struct Case {
    const char* name;
    std::int64_t expected;
    std::int64_t quota;
    bool success;
    std::int64_t mostReceived;
  };
  const Case cases[] = {
      {"right", kListed, -1, true, kListed},    {"liar", kListed, -1, false, 0},
      {"endless", kListed, -1, false, kListed}, {"liar", -1, kQuota, false, 0},
      {"endless", -1, kQuota, false, kQuota},   {"right", -1, kQuota, true, kListed},
  };
  testsupport::FileSizeLimit cap(64 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " expected=" + std::to_string(c.expected) + " quota=" + std::to_string(c.quota));
    const fs::path dir = FreshDir();
    QuotaScope quota(dir, c.quota);
    Outcome out;
    HttpDownloader(server.Url("/"), dir.string() + "/", c.name, out.Progress(), out.End(), c.expected);
    ASSERT_TRUE(out.Wait());
    EXPECT_EQ(out.success, c.success);
    EXPECT_LE(out.Received(), c.mostReceived);
    EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + ".downloading")));
    EXPECT_EQ(fs::exists(dir / c.name), c.success);
  }
}

// Guards against a trickling server holding a download for ever: a text download is
// bounded as a whole by the timeout, a file download by the speed floor, although
// no silence is as long as the timeout.
TEST(HttpDownloader, TricklingServerFailsTheDownload) {
  engine::RunStateScope run;
  HttpDownloader::SetTimeoutForTesting(1000);
  engine::http::SetLowSpeedTimeForTesting(std::chrono::seconds(2));
  TestHttpServer server;
  server.Serve("/drip", Route{.body = testsupport::Pattern(300), .chunkSize = 1, .chunkInterval = 100ms});
  for (bool fileMode : {true, false}) {
    SCOPED_TRACE(fileMode ? "file" : "memory");
    const fs::path dir = FreshDir();
    Outcome out;
    const auto start = std::chrono::steady_clock::now();
    if (fileMode) {
      HttpDownloader(server.Url("/"), dir.string() + "/", "drip", nullptr, out.End());
    } else {
      HttpDownloader(server.Url("/"), dir.string() + "/", "drip", nullptr, out.EndWithContent());
    }
    ASSERT_TRUE(out.Wait());
    EXPECT_FALSE(out.success);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  }
}

// The peak resident size since the last reset, in KiB.
// Guards against a text download reserving its announced length up front: a
// 250 MiB Content-Length with a 10-byte body must not take 250 MiB.
TEST(HttpDownloader, MemoryModeGrowsWithTheData) {
  testsupport::RawHttpServer liar("HTTP/1.1 200 OK\r\nContent-Length: 262144000\r\n\r\n0123456789");
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak
  const long before = testsupport::PeakRssKiB();
  ASSERT_GT(before, 0);
  Outcome out;
  HttpDownloader(liar.Url("/"), FreshDir().string() + "/", "version.txt", nullptr, out.EndWithContent());
  ASSERT_TRUE(out.Wait());
  EXPECT_FALSE(out.success);
  EXPECT_LT(testsupport::PeakRssKiB() - before, 64 * 1024);
}

// Guards against the length check failing with the wrong text, and the failure not
// logged as "<url> e=<error>".
TEST(HttpDownloader, LengthMismatchIsLoggedWithBothLengths) {
  TestHttpServer server;
  server.Serve("/x", Route{.body = "abc", .omitLength = true});
  testsupport::LogCapture log;
  const fs::path dir = testsupport::ScratchDir();
  Outcome out;
  HttpDownloader(server.Url("/"), dir.string() + "/", "x", nullptr, out.End());
  ASSERT_TRUE(out.Wait());
  const std::vector<std::string> errors = log.Texts(engine::LogType::Error);
  const std::string url = server.Url("/x");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], url + " e=url=" + url + " fileLength=3 contentLength=-1");
}

// Guards against server certificates not being checked in either mode.
TEST(HttpDownloader, RefusesAnUntrustedCertificate) {
  testsupport::TlsTestServer tls("secret");
  const fs::path dir = testsupport::ScratchDir();
  Outcome file, memory;
  HttpDownloader(tls.Url("/"), dir.string() + "/", "f", nullptr, file.End());
  HttpDownloader(tls.Url("/"), dir.string() + "/", "f", nullptr, memory.EndWithContent());
  ASSERT_TRUE(file.Wait());
  ASSERT_TRUE(memory.Wait());
  EXPECT_FALSE(file.success);
  EXPECT_FALSE(memory.success);
  EXPECT_FALSE(fs::exists(dir / "f"));
  EXPECT_EQ(tls.requests(), 0);
}

// Guards against a missing save folder being created or the error path skipped.
TEST(HttpDownloader, MissingSaveFolderFails) {
  TestHttpServer server;
  server.Serve("/a/b.txt", Route{.body = "abc"});
  const fs::path dir = testsupport::ScratchDir();
  Outcome out;
  HttpDownloader(server.Url("/"), dir.string() + "/", "a/b.txt", nullptr, out.End());
  ASSERT_TRUE(out.Wait());
  EXPECT_FALSE(out.success);
  EXPECT_FALSE(fs::exists(dir / "a"));
}

// Guards against the timeout capping the whole transfer: a body that takes several
// timeouts to arrive, but never pauses that long, completes.
TEST(HttpDownloader, SlowSteadyLineCompletes) {
  engine::RunStateScope run;
  HttpDownloader::SetTimeoutForTesting(300);
  TestHttpServer server;
  const std::string body = testsupport::Pattern(40000);
  server.Serve("/slow", Route{.body = body, .chunkSize = 4000, .chunkInterval = 100ms});
  const fs::path dir = testsupport::ScratchDir();
  Outcome out;
  const auto start = std::chrono::steady_clock::now();
  HttpDownloader(server.Url("/"), dir.string() + "/", "slow", out.Progress(), out.End());
  ASSERT_TRUE(out.Wait());
  EXPECT_GT(std::chrono::steady_clock::now() - start, 900ms);
  EXPECT_TRUE(out.success);
  EXPECT_TRUE(testsupport::ReadFile(dir / "slow") == body);
}

// Guards against the per-host limit being ignored by the threads, or kept after it
// was lifted.
TEST(HttpDownloader, HonoursThePerHostConnectionLimit) {
  const fs::path dir = testsupport::ScratchDir();
  struct Case {
    int limit;
    int peak;
  };
  engine::RunStateScope run;
  for (const Case c : {Case{engine::http::kDefaultConnectionLimit, 2}, Case{INT_MAX, 4}}) {
    engine::http::SetDefaultConnectionLimit(c.limit);
    TestHttpServer server;
    server.Serve("/slow", Route{.body = "x", .delay = 300ms});
    Outcome outs[4];
    for (auto& out : outs) HttpDownloader(server.Url("/"), dir.string() + "/", "slow", nullptr, out.EndWithContent());
    for (auto& out : outs) {
      ASSERT_TRUE(out.Wait());
      EXPECT_TRUE(out.success);
    }
    EXPECT_EQ(server.PeakConcurrent(), c.peak) << "limit " << c.limit;
  }
}

// Guards against a queue that starts its next download from inside an end callback
// (as the installer does) deadlocking or losing downloads.
TEST(HttpDownloader, EndCallbacksChainTheNextDownload) {
  TestHttpServer server;
  constexpr int kFiles = 12;
  for (int i = 0; i < kFiles; ++i) server.Serve("/f" + std::to_string(i), Route{.body = testsupport::Pattern(3000, i)});
  const fs::path dir = testsupport::ScratchDir();
  std::mutex lock;
  std::condition_variable allDone;
  int next = 0, finished = 0;
  std::function<void()> startNext;
  startNext = [&] {
    std::string name;
    {
      std::lock_guard l(lock);
      if (next == kFiles) return;
      name = fmt::format("f{}", next++);
    }
    HttpDownloader(server.Url("/"), dir.string() + "/", name, nullptr, [&](bool ok, const std::string&) {
      {
        std::lock_guard l(lock);
        finished += ok ? 1 : 0;
      }
      allDone.notify_all();
      startNext();
    });
  };
  for (int i = 0; i < 3; ++i) startNext();
  std::unique_lock l(lock);
  ASSERT_TRUE(allDone.wait_for(l, 30s, [&] { return finished == kFiles; }));
  l.unlock();
  for (int i = 0; i < kFiles; ++i)
    EXPECT_TRUE(testsupport::ReadFile(dir / fmt::format("f{}", i)) == testsupport::Pattern(3000, i));
  EXPECT_TRUE(testsupport::WaitFor([] { return HttpDownloader::ActiveCount() == 0; }));
}

// Guards against downloads interfering with each other when many run at once
// against a real server.
TEST(HttpDownloader, SixtyFourAtOnceAgainstNginxLandWhole) {
  const fs::path dir = testsupport::ScratchDir();
  fs::create_directories(dir / "www");
  fs::create_directories(dir / "out");
  constexpr int kFiles = 64;
  for (int i = 0; i < kFiles; ++i)
    testsupport::WriteFile(dir / "www" / std::to_string(i), testsupport::Pattern(50000 + i * 997, i));
  testsupport::NginxServer nginx(dir / "www", dir / "nginx");
  engine::RunStateScope run;
  engine::http::SetDefaultConnectionLimit(INT_MAX);
  std::vector<std::unique_ptr<Outcome>> outs;
  for (int i = 0; i < kFiles; ++i) {
    outs.push_back(std::make_unique<Outcome>());
    HttpDownloader(nginx.Url("/"), (dir / "out").string() + "/", std::to_string(i), nullptr, outs.back()->End());
  }
  for (int i = 0; i < kFiles; ++i) {
    ASSERT_TRUE(outs[i]->Wait());
    EXPECT_TRUE(outs[i]->success) << i;
    EXPECT_TRUE(testsupport::ReadFile(dir / "out" / std::to_string(i)) == testsupport::Pattern(50000 + i * 997, i))
        << i;
  }
}

}  // namespace
