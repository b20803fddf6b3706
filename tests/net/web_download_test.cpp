#include "net/web_download.h"
#include "net/quota_scope.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/http/transfer_setup.h"
#include "engine/platform/device.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/nginx_server.h"
#include "support/raw_http_server.h"
#include "support/tls_test_server.h"
#include "support/wait.h"

namespace {

using testsupport::FreshDir;

namespace fs = std::filesystem;
using net::WebDownload;
using testsupport::Encoding;
using testsupport::Route;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

// The script's view of one download: the completion and every progress report.
struct Result {
  bool called = false;
  int calls = 0;
  std::optional<std::string> error;
  int size = 0;
  std::vector<std::pair<int, int>> progress;

  WebDownload::CompleteCallback Complete() {
    return [this](const engine::Status& status, int s) {
      called = true;
      ++calls;
      error = status.ok() ? std::nullopt : std::optional<std::string>(status.message());
      size = s;
    };
  }
  WebDownload::ProgressCallback Progress() {
    return [this](int loaded, int total) { progress.emplace_back(loaded, total); };
  }
};

// Ticks like the frame loop until the completion arrived.
bool RunFrames(WebDownload& d, Result& r, std::chrono::milliseconds limit = 20s) {
  return testsupport::WaitFor(
      [&] {
        d.Tick();
        return r.called;
      },
      limit);
}

using testsupport::LogCapture;

// Guards against wrong request headers (or their order), a missing folder not
// created, or a result reported without the HEAD size.
TEST(WebDownload, FreshDownloadSendsTheFixedHeaders) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(5000);
  server.Serve("/big.zip", Route{.body = body});
  const fs::path dir = testsupport::ScratchDir();
  const fs::path target = dir / "new/sub/big.zip";
  WebDownload d;
  Result r;
  ASSERT_TRUE(d.Download(server.Url("/big.zip"), target.string(), r.Complete(), r.Progress(), false));
  ASSERT_TRUE(RunFrames(d, r));
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_EQ(r.size, 5000);
  EXPECT_TRUE(testsupport::ReadFile(target) == body);
  EXPECT_EQ(server.Count("HEAD", "/big.zip"), 1);
  EXPECT_EQ(server.Count("GET", "/big.zip"), 1);
  const auto reqs = server.Requests();
  const auto& get = reqs.back();
  EXPECT_EQ(get.Header("Accept"), WebDownload::_accept);
  EXPECT_EQ(get.Header("User-Agent"), WebDownload::_userAgent);
  EXPECT_EQ(get.Header("Accept-Language"), WebDownload::_acceptLanguage);
  EXPECT_EQ(get.Header("Accept-Encoding"), "gzip");
  EXPECT_EQ(get.Header("Accept-Charset"), WebDownload::_acceptCharset);
  EXPECT_EQ(get.Header("Range"), "");
  for (const auto& [loaded, total] : r.progress) {
    EXPECT_TRUE(total == 0 || total == 5000) << total;  // 0 until the HEAD answered
    EXPECT_LE(loaded, 5000);
  }
  EXPECT_EQ(WebDownload::state(), WebDownload::kIdle);
}

// Guards against a resume that re-downloads what is on disk, splices a 200 onto
// the old part, or asks for a coded range; and against a complete file sent again.
TEST(WebDownload, ResumesFromTheEndOfThePartialFile) {
  const std::string body = testsupport::Pattern(5000, 3);
  struct Case {
    std::string name;
    bool ranges;
    std::size_t partial;
    int gets;
  };
  const std::vector<Case> cases = {
      {"206", true, 1000, 1},
      {"200", false, 1000, 1},
      {"complete", true, 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server;
    server.Serve("/f", Route{.body = body, .ranges = c.ranges, .etag = "\"v1\""});
    const fs::path dir = testsupport::ScratchDir();
    testsupport::WriteFile(dir / "f", body.substr(0, c.partial));
    WebDownload d;
    Result r;
    ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), r.Complete(), r.Progress(), true));
    ASSERT_TRUE(RunFrames(d, r));
    EXPECT_EQ(r.error, std::nullopt);
    EXPECT_EQ(r.size, 5000);
    EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
    EXPECT_EQ(server.Count("HEAD", "/f"), 1);
    EXPECT_EQ(server.Count("GET", "/f"), c.gets);
    if (c.gets > 0) {
      const auto get = server.Requests().back();
      EXPECT_EQ(get.Header("Range"), "bytes=1000-");
      EXPECT_EQ(get.Header("If-Range"), "\"v1\"");
      EXPECT_EQ(get.Header("Accept-Encoding"), "identity");
    }
  }
}

// Guards against a file that changed between HEAD and GET being appended to the
// old part instead of downloaded afresh.
TEST(WebDownload, ChangedFileRestartsInsteadOfSplicing) {
  TestHttpServer server;
  const std::string v1 = testsupport::Pattern(5000, 1), v2 = testsupport::Pattern(5000, 2);
  server.Serve("/f", Route{.body = v1, .etag = "\"v1\""});
  server.OnRequest([&](const testsupport::RecordedRequest& req) {  // changes after the HEAD
    if (req.method == "GET") server.Serve("/f", Route{.body = v2, .etag = "\"v2\""});
  });
  const fs::path dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir / "f", v1.substr(0, 1000));
  WebDownload d;
  Result r;
  ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), r.Complete(), nullptr, true));
  ASSERT_TRUE(RunFrames(d, r));
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == v2);
}

// Guards against a rejected range not retried once without it, or the retry not
// logged with the first error.
TEST(WebDownload, RejectedRangeIsRetriedOnceWithoutIt) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(5000, 4);
  server.Serve("/f", Route{.body = body, .rejectRanges = true});
  server.Serve("/gone", Route{.body = "", .status = 500});
  const fs::path dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir / "f", body.substr(0, 1000));
  LogCapture log;
  WebDownload d;
  Result r;
  ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), r.Complete(), nullptr, true));
  ASSERT_TRUE(RunFrames(d, r));
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
  ASSERT_EQ(server.Count("GET", "/f"), 2);
  EXPECT_EQ(server.Requests().back().Header("Range"), "");
  EXPECT_TRUE(
      log.HasPrefix("[WebDownload] Error retry error:failed to download '" + server.Url("/f") + "': HTTP/1.1 416"));
}

// Guards against coded bodies stored coded, compared with the coded size, or a
// resume against a coding server splicing coded bytes onto decoded ones.
TEST(WebDownload, DecodesGzipAndDeflateWhileWriting) {
  const std::string body = std::string(20000, 'a') + testsupport::Pattern(30000, 5);
  for (Encoding coding : {Encoding::Gzip, Encoding::Deflate}) {
    for (std::size_t partial : {std::size_t{0}, std::size_t{12345}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(coding)) + " from " + std::to_string(partial));
      TestHttpServer server;
      server.Serve("/f", Route{.body = body, .encoding = coding, .etag = "\"g\""});
      const fs::path dir = testsupport::ScratchDir();
      if (partial > 0) testsupport::WriteFile(dir / "f", body.substr(0, partial));
      WebDownload d;
      Result r;
      ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), r.Complete(), nullptr, partial > 0));
      ASSERT_TRUE(RunFrames(d, r));
      EXPECT_EQ(r.error, std::nullopt);
      EXPECT_EQ(r.size, static_cast<int>(body.size()));
      EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
    }
  }
}

// Guards against an interrupted coded download leaving nothing usable, so that the
// resume cannot complete it.
TEST(WebDownload, InterruptedGzipDownloadResumesToTheWholeFile) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(200000, 6);
  server.Serve("/f", Route{.body = body, .encoding = Encoding::Gzip, .etag = "\"g\"", .cutAfter = 100000});
  const fs::path dir = testsupport::ScratchDir();
  WebDownload d;
  Result first;
  ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), first.Complete(), nullptr, false));
  ASSERT_TRUE(RunFrames(d, first));
  ASSERT_NE(first.error, std::nullopt);
  EXPECT_EQ(first.size, -1);
  const auto kept = fs::file_size(dir / "f");
  EXPECT_GT(kept, 0u);
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body.substr(0, kept));

  server.Serve("/f", Route{.body = body, .encoding = Encoding::Gzip, .etag = "\"g\""});
  Result second;
  ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), second.Complete(), nullptr, true));
  ASSERT_TRUE(RunFrames(d, second));
  EXPECT_EQ(second.error, std::nullopt);
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
}

// Guards against a missing HEAD length failing the download, a size mismatch
// reported as success, and a 32-bit overflow wrapping the size.
TEST(WebDownload, SizeRules) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(7000, 8);
  server.Serve("/nolength", Route{.body = body, .omitLength = true});
  server.Serve("/shrinks", Route{.body = body});
  server.OnRequest([&](const testsupport::RecordedRequest& req) {
    if (req.method == "GET" && req.path == "/shrinks") server.Serve("/shrinks", Route{.body = body.substr(0, 4000)});
  });
  testsupport::RawHttpServer huge("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n");
  const fs::path dir = testsupport::ScratchDir();
  struct Case {
    std::string url;
    std::optional<std::string> error;
    int size;
    int totalSize;
  };
  const std::vector<Case> cases = {
      {server.Url("/nolength"), std::nullopt, 7000, -1},
      {server.Url("/shrinks"), "total size error: fileSize:4000 totalSize:7000", -1, 7000},
      {huge.Url("/huge"), "failed to download '" + huge.Url("/huge") + "': its size 3000000000 does not fit in 32 bits",
       -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WebDownload d;
    Result r;
    ASSERT_TRUE(d.Download(c.url, (dir / "f").string(), r.Complete(), r.Progress(), false));
    ASSERT_TRUE(RunFrames(d, r));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.size, c.size);
    if (c.totalSize != 0) {
      EXPECT_EQ(WebDownload::totalSize(), c.totalSize);
    }
  }
  // The oversized case failed before touching the file: the mismatched one stays.
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body.substr(0, 4000));
}

// Guards against a second download accepted while one runs or while its result
// waits for the per-frame step, and against the result told twice.
TEST(WebDownload, BusyUntilTheResultIsReported) {
  TestHttpServer server;
  server.Serve("/slow", Route{.body = "abc", .delay = 300ms});
  const fs::path dir = testsupport::ScratchDir();
  LogCapture log;
  WebDownload d;
  Result r;
  ASSERT_TRUE(d.Download(server.Url("/slow"), (dir / "a").string(), r.Complete(), nullptr, false));
  EXPECT_FALSE(d.Download(server.Url("/slow"), (dir / "b").string(), nullptr, nullptr, false));
  EXPECT_TRUE(log.HasPrefix("[WebDownload loading ERROR:] WebDownload loading"));
  ASSERT_TRUE(testsupport::WaitFor([] { return WebDownload::state() == WebDownload::kFinished; }));
  EXPECT_FALSE(d.Download(server.Url("/slow"), (dir / "b").string(), nullptr, nullptr, false));
  d.Tick();
  d.Tick();
  EXPECT_EQ(r.calls, 1);
  // The next download's first progress shows its own figures, not the last one's.
  Result next;
  EXPECT_TRUE(d.Download(server.Url("/slow"), (dir / "b").string(), nullptr, next.Progress(), false));
  d.Tick();
  ASSERT_FALSE(next.progress.empty());
  EXPECT_EQ(next.progress.front(), std::make_pair(0, 0));
  d.Shutdown();
}

// Guards against a failure reported without its text, and against another
// instance's per-frame step swallowing the result meant for the one that asked.
TEST(WebDownload, OnlyTheStartingInstanceIsTold) {
  TestHttpServer server;
  const fs::path dir = testsupport::ScratchDir();
  WebDownload asking, other;
  Result r, o;
  ASSERT_TRUE(asking.Download(server.Url("/missing"), (dir / "m").string(), r.Complete(), nullptr, false));
  ASSERT_TRUE(testsupport::WaitFor([] { return WebDownload::state() == WebDownload::kFailed; }));
  other.Tick();
  EXPECT_EQ(WebDownload::state(), WebDownload::kFailed);
  asking.Tick();
  ASSERT_TRUE(r.called);
  EXPECT_EQ(r.size, -1);
  EXPECT_EQ(r.error, "failed to get the length of '" + server.Url("/missing") + "': HTTP/1.1 404 Not Found");
}

// Guards against server certificates not being checked on the HTTP/1.0 path that
// "https" addresses take.
TEST(WebDownload, RefusesAnUntrustedCertificate) {
  testsupport::TlsTestServer tls("secret");
  const fs::path dir = testsupport::ScratchDir();
  WebDownload d;
  Result r;
  ASSERT_TRUE(d.Download(tls.Url("/f"), (dir / "f").string(), r.Complete(), nullptr, false));
  ASSERT_TRUE(RunFrames(d, r));
  ASSERT_NE(r.error, std::nullopt);
  EXPECT_EQ(r.size, -1);
  EXPECT_EQ(tls.requests(), 0);
}

// Guards against a stalled or trickling transfer holding the download for ever, and
// the received part lost.
TEST(WebDownload, StalledOrTricklingTransferEndsAndKeepsWhatArrived) {
  engine::RunStateScope run;
  engine::http::SetLowSpeedTimeForTesting(1s);
  TestHttpServer server;
  const std::string body = testsupport::Pattern(50000, 9);
  server.Serve("/stall", Route{.body = body, .stallAfter = 20000, .stallFor = 30s});
  server.Serve("/drip", Route{.body = body, .chunkSize = 1, .chunkInterval = 100ms});
  for (const char* name : {"stall", "drip"}) {
    SCOPED_TRACE(name);
    const fs::path dir = FreshDir();
    WebDownload d;
    Result r;
    ASSERT_TRUE(d.Download(server.Url("/") + name, (dir / "f").string(), r.Complete(), nullptr, false));
    ASSERT_TRUE(RunFrames(d, r, 10s));
    ASSERT_NE(r.error, std::nullopt);
    EXPECT_NE(r.error->find("too slow"), std::string::npos) << *r.error;
    const std::string kept = testsupport::ReadFile(dir / "f");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_TRUE(kept == body.substr(0, kept.size()));
  }
}

// Guards against a resume splicing two versions: the partial file's own validator
// (or, without one, its full size) decides whether the server still has its
// version; a changed one starts again from byte 0, an unchanged one continues it.
TEST(WebDownload, ResumeKeepsTheValidatorOfThePartialFile) {
  const std::string a = testsupport::Pattern(5000, 11);
  struct Case {
    const char* name;
    Route before, after;
    bool ranged;  // the resume continues the partial file
  };
  const std::string b = testsupport::Pattern(5000, 12), longer = testsupport::Pattern(6000, 13);
  const std::vector<Case> cases = {
      {"new etag, same size", Route{.body = a, .etag = "\"a\""}, Route{.body = b, .etag = "\"b\""}, false},
      {"no validator, new size", Route{.body = a}, Route{.body = longer}, false},
      {"unchanged", Route{.body = a, .etag = "\"a\""}, Route{.body = a, .etag = "\"a\""}, true},
      {"unchanged, no validator", Route{.body = a}, Route{.body = a}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server;
    Route cut = c.before;
    cut.cutAfter = 2000;
    server.Serve("/f", cut);
    const fs::path dir = FreshDir();
    WebDownload d;
    Result first;
    ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), first.Complete(), nullptr, false));
    ASSERT_TRUE(RunFrames(d, first));
    ASSERT_NE(first.error, std::nullopt);
    ASSERT_EQ(fs::file_size(dir / "f"), 2000u);
    EXPECT_TRUE(fs::exists(dir / "f.resume"));

    server.Serve("/f", c.after);
    Result second;
    ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), second.Complete(), nullptr, true));
    ASSERT_TRUE(RunFrames(d, second));
    EXPECT_EQ(second.error, std::nullopt);
    EXPECT_TRUE(testsupport::ReadFile(dir / "f") == c.after.body);
    EXPECT_EQ(server.Requests().back().Header("Range"), c.ranged ? "bytes=2000-" : "");
    EXPECT_FALSE(fs::exists(dir / "f.resume"));
  }
}

// Guards against quitting waiting for a long transfer, losing its flushed part,
// leaving the state busy for ever, or a download right after it running two
// workers on one file.
TEST(WebDownload, ShutdownAbortsResetsAndAllowsTheNextDownload) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(400000, 10);
  server.Serve("/f", Route{.body = body, .chunkSize = 4096, .chunkInterval = 20ms});
  const fs::path dir = testsupport::ScratchDir();
  {
    WebDownload d;
    Result r;
    ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), r.Complete(), r.Progress(), false));
    ASSERT_TRUE(testsupport::WaitFor([&] {
      d.Tick();
      return WebDownload::loadedSize() > 8192 && fs::exists(dir / "f");
    }));
    EXPECT_FALSE(r.progress.empty());
    const auto before = std::chrono::steady_clock::now();
    d.Shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(WebDownload::state(), WebDownload::kIdle);
    EXPECT_FALSE(r.called);
  }
  const auto kept = fs::file_size(dir / "f");
  EXPECT_GT(kept, 8192u);
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body.substr(0, kept));

  // A finished but unreported download must not block the next owner either.
  server.Serve("/f", Route{.body = body});
  {
    WebDownload d;
    ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "g").string(), nullptr, nullptr, false));
    ASSERT_TRUE(testsupport::WaitFor([] { return WebDownload::state() == WebDownload::kFinished; }));
  }
  WebDownload d;
  Result r;
  ASSERT_TRUE(d.Download(server.Url("/f"), (dir / "f").string(), r.Complete(), nullptr, true));
  ASSERT_TRUE(RunFrames(d, r));
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
  EXPECT_EQ(server.Requests().back().Header("Range"), "bytes=" + std::to_string(kept) + "-");
}

// Guards against a download filling the disk: a file the quota cannot hold fails
// before its first byte, a body without a length as soon as it passes the quota,
// and a body longer than its HEAD announced as soon as it passes that size; each
// leaves neither the partial file nor its side file.
TEST(WebDownload, QuotaAndAnnouncedSizeBoundTheFile) {
  const std::string body = testsupport::Pattern(200000, 14);
  TestHttpServer server;
  server.Serve("/announced", Route{.body = body});
  server.Serve("/chunked", Route{.body = body, .omitLength = true});
  server.Serve("/longer", Route{.body = body.substr(0, 5000)});
  server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path == "/longer") {
      server.Serve("/longer",
                   r.method == "HEAD" ? Route{.body = body.substr(0, 5000)} : Route{.body = body, .endless = true});
    }
  });
  struct Case {
    const char* path;
    std::int64_t quota;
    const char* reason;
  };
  for (const Case& c : {Case{"/announced", 50000, "room"}, Case{"/chunked", 50000, "room"},
                        Case{"/longer", -1, "the size 5000 its HEAD announced"}}) {
    SCOPED_TRACE(c.path);
    const fs::path dir = FreshDir();
    QuotaScope quota(dir, c.quota);
    WebDownload d;
    Result r;
    ASSERT_TRUE(d.Download(server.Url(c.path), (dir / "f").string(), r.Complete(), nullptr, false));
    ASSERT_TRUE(RunFrames(d, r));
    ASSERT_NE(r.error, std::nullopt);
    EXPECT_NE(r.error->find(c.reason), std::string::npos) << *r.error;
    EXPECT_FALSE(fs::exists(dir / "f"));
    EXPECT_FALSE(fs::exists(dir / "f.resume"));
  }
  EXPECT_EQ(server.Count("GET", "/announced"), 0);
}

// Guards against a resume completing wrong bytes: a gzip body that fails to decode
// leaves nothing behind, so the next download with resume starts from byte 0.
TEST(WebDownload, CorruptCodedBodyIsDiscarded) {
  const std::string body = testsupport::Pattern(200000, 15);
  std::string coded = testsupport::GzipCompress(body);
  coded[coded.size() / 2] = static_cast<char>(coded[coded.size() / 2] ^ 0x5a);
  testsupport::RawHttpServer bad(
      "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(coded.size()) +
      "\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n" + coded);
  const fs::path dir = FreshDir();
  WebDownload d;
  Result first;
  ASSERT_TRUE(d.Download(bad.Url("/f"), (dir / "f").string(), first.Complete(), nullptr, false));
  ASSERT_TRUE(RunFrames(d, first));
  ASSERT_NE(first.error, std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "f"));
  EXPECT_FALSE(fs::exists(dir / "f.resume"));

  TestHttpServer good;
  good.Serve("/f", Route{.body = body, .etag = "\"v1\""});
  Result second;
  ASSERT_TRUE(d.Download(good.Url("/f"), (dir / "f").string(), second.Complete(), nullptr, true));
  ASSERT_TRUE(RunFrames(d, second));
  EXPECT_EQ(second.error, std::nullopt);
  EXPECT_EQ(good.Requests().back().Header("Range"), "");
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
}

// Guards against a resume from nginx with gzip on starting again from byte 0 every
// time: the side file must keep the validator of the representation the file holds
// (the identity one, which the ranged resume asks for), not the gzip's weak ETag.
TEST(WebDownload, ResumesFromNginxWithGzipOn) {
  const fs::path root = testsupport::ScratchDir("gzip_resume");
  const std::string body = std::string(300000, 'a') + testsupport::Pattern(300000, 16);
  testsupport::WriteFile(root / "www/f.txt", body);
  fs::create_directories(root / "nginx");
  testsupport::NginxServer nginx(root / "www", root / "nginx",
                                 "gzip on; gzip_types *; gzip_min_length 1; limit_rate 150k; access_log " +
                                     (root / "nginx/access.log").string() + ";");
  const fs::path file = root / "f.txt";
  {
    WebDownload d;
    Result r;
    ASSERT_TRUE(d.Download(nginx.Url("/f.txt"), file.string(), r.Complete(), nullptr, false));
    ASSERT_TRUE(testsupport::WaitFor([&] {
      d.Tick();
      return WebDownload::loadedSize() > 100000;
    }));
    d.Shutdown();
  }
  const auto kept = fs::file_size(file);
  ASSERT_GT(kept, 100000u);
  ASSERT_LT(kept, body.size());
  WebDownload d;
  Result r;
  ASSERT_TRUE(d.Download(nginx.Url("/f.txt"), file.string(), r.Complete(), nullptr, true));
  ASSERT_TRUE(RunFrames(d, r));
  EXPECT_EQ(r.error, std::nullopt);
  EXPECT_TRUE(testsupport::ReadFile(file) == body);
  EXPECT_NE(testsupport::ReadFile(root / "nginx/access.log").find("\" 206 "), std::string::npos)
      << testsupport::ReadFile(root / "nginx/access.log");
}

}  // namespace
