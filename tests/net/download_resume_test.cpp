// A file download resuming the partial file an interrupted run kept, with Range and
// If-Range against the cpp-httplib server, under the rules of the resumable
// downloader: a changed file starts from byte 0, and the MD5 checks the result.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/http_downloader.h"
#include "net/kept_partial.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/wait.h"
#include "util/digest.h"

namespace {

namespace fs = std::filesystem;
using net::HttpDownloader;
using namespace std::chrono_literals;

// Runs one file download and waits for its end; `sized`: the caller tells the size.
bool Download(const std::string& base, const fs::path& dir, const std::string& name, const std::string& body,
              bool sized = true) {
  std::mutex lock;
  std::condition_variable done;
  std::optional<bool> ok;
  HttpDownloader(
      base, dir.string() + "/", name, nullptr,
      [&](bool success, const std::string&) {
        std::lock_guard l(lock);
        ok = success;
        done.notify_all();
      },
      sized ? static_cast<std::int64_t>(body.size()) : -1, "", util::HexDigest(util::DigestKind::Md5, body));
  std::unique_lock l(lock);
  done.wait_for(l, 30s, [&] { return ok.has_value(); });
  return ok.value_or(false);
}

// A partial file as an interrupted run leaves it, with `validator` attached ("" none).
void KeepPartial(const fs::path& path, const std::string& bytes, const std::string& validator) {
  testsupport::WriteFile(path, bytes);
  if (!validator.empty()) {
    ASSERT_EQ(::setxattr(path.c_str(), "user.conch.validator", validator.data(), validator.size(), 0), 0);
  }
}

// Guards against a kept partial fetched again from byte 0, resumed against a changed
// file or without a validator, or put together wrongly: the result is always the
// server's file, and only a matching validator asks for the rest alone.
TEST(DownloadResume, KeptPartialsResumeOnlyWhereTheyStillFit) {
  testsupport::TestHttpServer server;
  const std::string body = testsupport::Pattern(300000, 3);
  server.Serve("/f", {.body = body, .etag = "\"v2\""});
  const fs::path dir = testsupport::ScratchDir();
  struct Case {
    const char* name;
    std::string kept;
    std::string validator;
    bool asksForTheRest;
  };
  const Case cases[] = {
      {"same file", body.substr(0, 120000), "\"v2\"", true},
      {"small remainder", body.substr(0, 299000), "\"v2\"", true},
      {"changed file", testsupport::Pattern(120000, 9), "\"v1\"", true},  // the server answers 200
      {"no validator", body.substr(0, 120000), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepPartial(dir / "f.downloading", c.kept, c.validator);
    const int before = static_cast<int>(server.Requests().size());
    ASSERT_TRUE(Download(server.Url("/"), dir, "f", body));
    EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
    EXPECT_FALSE(fs::exists(dir / "f.downloading"));
    const auto requests = server.Requests();
    ASSERT_EQ(static_cast<int>(requests.size()), before + 1);
    const std::string range = requests.back().Header("Range");
    EXPECT_EQ(range, c.asksForTheRest ? "bytes=" + std::to_string(c.kept.size()) + "-" : "");
    EXPECT_EQ(requests.back().Header("If-Range"), c.asksForTheRest ? c.validator : "");
    fs::remove(dir / "f");
  }
}

// Guards against a body short enough to be held in memory mishandling what stands
// at its temporary name: of a file whose size is told, it is left alone (the
// download never looks there), and of any other a kept partial still resumes and a
// changed or unmarked one is replaced; the stored file is always the server's.
TEST(DownloadResume, HeldBodiesAndWhatStandsAtTheTemporaryName) {
  testsupport::TestHttpServer server;
  const std::string body = testsupport::Pattern(40000, 4);
  server.Serve("/h", {.body = body, .etag = "\"v3\""});
  const fs::path dir = testsupport::ScratchDir();
  struct Case {
    const char* name;
    bool sized;
    std::string kept;
    std::string validator;
    bool asksForTheRest;
  };
  const Case cases[] = {
      {"sized, same file", true, body.substr(0, 10000), "\"v3\"", false},
      {"same file", false, body.substr(0, 10000), "\"v3\"", true},
      {"changed file", false, testsupport::Pattern(10000, 8), "\"v1\"", true},
      {"no validator", false, body.substr(0, 10000), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeepPartial(dir / "h.downloading", c.kept, c.validator);
    ASSERT_TRUE(Download(server.Url("/"), dir, "h", body, c.sized));
    EXPECT_TRUE(testsupport::ReadFile(dir / "h") == body);
    EXPECT_EQ(server.Requests().back().Header("Range"), c.asksForTheRest ? "bytes=10000-" : "");
    if (c.sized) {
      EXPECT_EQ(testsupport::ReadFile(dir / "h.downloading"), c.kept);
    } else {
      EXPECT_FALSE(fs::exists(dir / "h.downloading"));
    }
    fs::remove(dir / "h");
    fs::remove(dir / "h.downloading");
  }
}

// Guards against a kept partial that already holds every byte being fetched again,
// or trusted unchecked: one of the listed length whose MD5 matches is moved into
// place with no request at all; one that differs, or is longer than the listed
// length, is dropped and the file fetched whole.
TEST(DownloadResume, CompleteKeptPartialsAreCheckedInPlace) {
  testsupport::TestHttpServer server;
  const std::string body = testsupport::Pattern(300000, 4);
  server.Serve("/f", {.body = body, .etag = "\"v2\""});
  const fs::path dir = testsupport::ScratchDir();
  std::string spoilt = body;
  spoilt[250000] ^= 0x20;
  struct Case {
    const char* name;
    std::string kept;
    int requests;
  };
  const Case cases[] = {
      {"every byte, right MD5", body, 0},
      {"every byte, wrong MD5", spoilt, 1},
      {"longer than listed", body + "tail", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(dir / "f", "previous");
    KeepPartial(dir / "f.downloading", c.kept, "\"v2\"");
    const int before = static_cast<int>(server.Requests().size());
    ASSERT_TRUE(Download(server.Url("/"), dir, "f", body));
    EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
    EXPECT_FALSE(fs::exists(dir / "f.downloading"));
    const auto requests = server.Requests();
    ASSERT_EQ(static_cast<int>(requests.size()), before + c.requests);
    if (c.requests > 0) {
      EXPECT_EQ(requests.back().Header("Range"), "");
    }
  }
}

// Guards against a kept partial whose bytes went bad passing as the file: the MD5
// of the whole refuses it, the old file stays, no partial is left, and the next
// attempt fetches the file from byte 0. A download whose partial was left by a
// killed run keeps the response's validator on it for the next run.
TEST(DownloadResume, BadKeptBytesFailTheDigestAndTheRetryStartsOver) {
  testsupport::TestHttpServer server;
  const std::string body = testsupport::Pattern(200000, 5);
  server.Serve("/f", {.body = body, .etag = "\"v2\""});
  const fs::path dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir / "f", "previous");
  std::string spoilt = body.substr(0, 100000);
  spoilt[500] ^= 0x20;
  KeepPartial(dir / "f.downloading", spoilt, "\"v2\"");
  EXPECT_FALSE(Download(server.Url("/"), dir, "f", body));
  EXPECT_EQ(testsupport::ReadFile(dir / "f"), "previous");
  EXPECT_FALSE(fs::exists(dir / "f.downloading"));
  ASSERT_TRUE(Download(server.Url("/"), dir, "f", body));
  EXPECT_TRUE(testsupport::ReadFile(dir / "f") == body);
  EXPECT_EQ(server.Requests().back().Header("Range"), "");

  // A body past the held size is written as it arrives, with its validator.
  server.Serve("/g", {.body = body, .etag = "\"v7\"", .stallAfter = 150000, .stallFor = 2s});
  std::thread download([&] { Download(server.Url("/"), dir, "g", body); });
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::optional<net::KeptPartial> kept = net::ReadKeptPartial((dir / "g.downloading").string());
    return kept && kept->validator == "\"v7\"";
  }));
  download.join();
  EXPECT_TRUE(testsupport::ReadFile(dir / "g") == body);
}

}  // namespace
