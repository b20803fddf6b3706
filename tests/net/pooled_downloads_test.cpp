// The threaded downloads over kept, shared connections: real nginx over plain HTTP,
// HTTPS with HTTP/1.1 and HTTPS with HTTP/2 (a certificate the test makes), and the
// cpp-httplib server for connections cut mid-body.
#include <gtest/gtest.h>

#include <climits>
#include <condition_variable>
#include <mutex>

#include "engine/core/log.h"
#include "engine/http/http_settings.h"
#include "net/http_downloader.h"
#include "net/transfer_pool.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/nginx_server.h"
#include "util/digest.h"

namespace {

namespace fs = std::filesystem;
using net::HttpDownloader;
using namespace std::chrono_literals;

// The ends of a batch of downloads, by file name.
struct Ends {
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, bool> ok;

  HttpDownloader::DownloadEndCallback End() {
    return [this](bool success, const std::string& name) {
      std::lock_guard l(lock);
      ok[name] = success;
      changed.notify_all();
    };
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock l(lock);
    return changed.wait_for(l, 60s, [&] { return ok.size() == count; });
  }
};

// The per-host limit lifted (as the game does) and the CA file set for one test.
struct SettingsScope {
  explicit SettingsScope(const std::string& caFile = {}) {
    engine::http::SetDefaultConnectionLimit(INT_MAX);
    engine::http::SetCaFile(caFile);
  }
  ~SettingsScope() {
    engine::http::SetDefaultConnectionLimit(engine::http::kDefaultConnectionLimit);
    engine::http::SetCaFile({});
  }
};

std::string Md5(const std::string& body) { return util::HexDigest(util::DigestKind::Md5, body); }

// Guards against connections opened per file or past the cap, HTTP/2 not used where
// offered, or a file spoilt by sharing a connection: 200 files started at once land
// whole (length and MD5 checked while writing) over at most 8 connections, one when
// the server multiplexes.
TEST(PooledDownloads, ManyFilesShareFewConnections) {
  const fs::path dir = testsupport::ScratchDir();
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i)
    testsupport::WriteFile(dir / "www" / std::to_string(i), testsupport::Pattern(1000 + i * 331, i));
  const testsupport::CertFiles cert = testsupport::MakeSelfSignedCert(dir / "cert");
  struct Case {
    const char* name;
    std::optional<testsupport::NginxServer::Tls> tls;
    int maxConnections;
  };
  const Case cases[] = {
      {"http/1.1", std::nullopt, net::kMaxPooledConnections},
      {"https http/1.1", testsupport::NginxServer::Tls{cert, false}, net::kMaxPooledConnections},
      {"https http/2", testsupport::NginxServer::Tls{cert, true}, 1},
  };
  SettingsScope settings(cert.cert.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(&c - cases);  // nginx takes no spaces in its paths
    const fs::path out = dir / "out" / tag;
    fs::create_directories(out);
    std::optional<testsupport::NginxServer> nginx;
    if (c.tls) {
      nginx.emplace(dir / "www", dir / ("nginx" + tag), *c.tls);
    } else {
      nginx.emplace(dir / "www", dir / ("nginx" + tag));
    }
    Ends ends;
    for (int i = 0; i < kFiles; ++i) {
      const std::string body = testsupport::Pattern(1000 + i * 331, i);
      HttpDownloader(nginx->Url("/"), out.string() + "/", std::to_string(i), nullptr, ends.End(),
                     static_cast<std::int64_t>(body.size()), "", Md5(body));
    }
    ASSERT_TRUE(ends.WaitFor(kFiles));
    for (int i = 0; i < kFiles; ++i) {
      EXPECT_TRUE(ends.ok[std::to_string(i)]) << i;
      EXPECT_TRUE(testsupport::ReadFile(out / std::to_string(i)) == testsupport::Pattern(1000 + i * 331, i)) << i;
    }
    EXPECT_EQ(nginx->RequestsSeen(), kFiles);
    EXPECT_GE(nginx->ConnectionsSeen(), 1);
    EXPECT_LE(nginx->ConnectionsSeen(), c.maxConnections);
  }
}

// Guards against a download failing, or hanging, where the server closes after each
// response, ends an HTTP/2 connection with streams in flight, or resets one stream
// of a shared connection, or against a reset or a wrong digest spoiling the old file
// or the other files.
TEST(PooledDownloads, ClosingServersResetStreamsAndWrongDigests) {
  const fs::path dir = testsupport::ScratchDir();
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i)
    testsupport::WriteFile(dir / "www" / std::to_string(i), testsupport::Pattern(5000, i));
  testsupport::WriteFile(dir / "www" / "reset", "never sent");
  const testsupport::CertFiles cert = testsupport::MakeSelfSignedCert(dir / "cert");
  SettingsScope settings(cert.cert.string());
  struct Case {
    const char* name;
    bool tls;
    std::string config;
    bool resets;  // "reset" is answered by dropping its request
  };
  // 444 makes nginx drop the request without an answer: over HTTP/2 a reset of
  // that one stream. Ending a connection after a number of requests is a GOAWAY
  // over HTTP/2, with streams in flight.
  const Case cases[] = {
      {"close after each response", false, "keepalive_timeout 0;", false},
      {"http/2 connection ended every 7 requests", true, "keepalive_requests 7;", false},
      {"http/2 stream reset", true, "location = /reset { return 444; }", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(&c - cases);  // nginx takes no spaces in its paths
    const fs::path out = dir / "out" / tag;
    fs::create_directories(out);
    testsupport::WriteFile(out / "reset", "previous");
    testsupport::WriteFile(out / "0", "previous");
    std::optional<testsupport::NginxServer> nginx;
    if (c.tls) {
      nginx.emplace(dir / "www", dir / ("nginx" + tag), testsupport::NginxServer::Tls{cert, true}, c.config);
    } else {
      nginx.emplace(dir / "www", dir / ("nginx" + tag), c.config);
    }
    Ends ends;
    HttpDownloader(nginx->Url("/"), out.string() + "/", "0", nullptr, ends.End(), 5000, "", Md5("wrong"));
    for (int i = 1; i < kFiles; ++i) {
      HttpDownloader(nginx->Url("/"), out.string() + "/", std::to_string(i), nullptr, ends.End(), 5000, "",
                     Md5(testsupport::Pattern(5000, i)));
      if (i == kFiles / 2) HttpDownloader(nginx->Url("/"), out.string() + "/", "reset", nullptr, ends.End());
    }
    ASSERT_TRUE(ends.WaitFor(kFiles + 1));
    EXPECT_FALSE(ends.ok["0"]);
    EXPECT_EQ(testsupport::ReadFile(out / "0"), "previous");
    EXPECT_FALSE(fs::exists(out / "0.downloading"));
    EXPECT_EQ(ends.ok["reset"], !c.resets);
    if (c.resets) {
      EXPECT_EQ(testsupport::ReadFile(out / "reset"), "previous");
    }
    for (int i = 1; i < kFiles; ++i) {
      EXPECT_TRUE(ends.ok[std::to_string(i)]) << i;
      EXPECT_TRUE(testsupport::ReadFile(out / std::to_string(i)) == testsupport::Pattern(5000, i)) << i;
    }
    if (!c.tls) {
      EXPECT_EQ(nginx->ConnectionsSeen(), kFiles + 1);
    }
  }
}

// Guards against a kept connection that the server drops mid-body failing more than
// the file it carried, or that file's failure leaving its temporary file or the old
// file spoilt: the cut file fails and the files before and after it land.
TEST(PooledDownloads, ConnectionDroppedMidBodyFailsOnlyItsFile) {
  testsupport::TestHttpServer server;
  constexpr int kFiles = 30;
  for (int i = 0; i < kFiles; ++i)
    server.Serve("/f" + std::to_string(i), {.body = testsupport::Pattern(20000, i), .chunkSize = 4096});
  server.Serve("/cut", {.body = testsupport::Pattern(20000), .cutAfter = 9000, .chunkSize = 4096});
  const fs::path dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir / "cut", "previous");
  SettingsScope settings;
  Ends ends;
  for (int i = 0; i < kFiles; ++i) {
    HttpDownloader(server.Url("/"), dir.string() + "/", std::string("f").append(std::to_string(i)), nullptr, ends.End());
    if (i == kFiles / 2) HttpDownloader(server.Url("/"), dir.string() + "/", "cut", nullptr, ends.End(), 20000);
  }
  ASSERT_TRUE(ends.WaitFor(kFiles + 1));
  EXPECT_FALSE(ends.ok["cut"]);
  EXPECT_EQ(testsupport::ReadFile(dir / "cut"), "previous");
  EXPECT_FALSE(fs::exists(dir / "cut.downloading"));
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_TRUE(ends.ok[std::string("f").append(std::to_string(i))]) << i;
    EXPECT_TRUE(testsupport::ReadFile(dir / (std::string("f").append(std::to_string(i)))) == testsupport::Pattern(20000, i)) << i;
  }
  EXPECT_LE(server.PeakConcurrent(), net::kMaxPooledConnections);
}

// Guards against TLS trusting what it should not: nginx's self-signed certificate is
// refused through the system store and through a CA file of another certificate,
// and accepted through its own; a refusal leaves no file and logs libcurl's reason.
TEST(PooledDownloads, CertificatesAreCheckedAgainstTheStoreOrTheCaFile) {
  std::mutex lock;
  std::vector<std::string> errors;
  const auto id = engine::SubscribeThreaded([&](std::string_view text, std::string_view, engine::LogType type) {
    std::lock_guard l(lock);
    if (type == engine::LogType::Error) errors.emplace_back(text);
  });
  const fs::path dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir / "www" / "f", "secret");
  const testsupport::CertFiles cert = testsupport::MakeSelfSignedCert(dir / "cert");
  const testsupport::CertFiles other = testsupport::MakeSelfSignedCert(dir / "other");
  testsupport::NginxServer nginx(dir / "www", dir / "nginx", testsupport::NginxServer::Tls{cert, true});
  struct Case {
    std::string caFile;
    bool ok;
  };
  for (const Case& c : {Case{"", false}, Case{other.cert.string(), false}, Case{cert.cert.string(), true}}) {
    SCOPED_TRACE(c.caFile);
    SettingsScope settings(c.caFile);
    const fs::path out = dir / "out" / std::to_string(c.caFile.size());
    fs::create_directories(out);
    Ends ends;
    HttpDownloader(nginx.Url("/"), out.string() + "/", "f", nullptr, ends.End());
    ASSERT_TRUE(ends.WaitFor(1));
    EXPECT_EQ(ends.ok["f"], c.ok);
    EXPECT_EQ(fs::exists(out / "f"), c.ok);
    EXPECT_FALSE(fs::exists(out / "f.downloading"));
  }
  engine::Unsubscribe(id);
  ASSERT_EQ(errors.size(), 2u);
  for (const std::string& e : errors) {
    EXPECT_EQ(
        e.rfind(nginx.Url("/f") + " e=failed to download '" + nginx.Url("/f") + "': SSL certificate problem: ", 0), 0u)
        << e;
  }
}

}  // namespace
