// Every HTTP client follows the same number of redirects: the engine's web request,
// the threaded downloader and the resumable downloader.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/core/status.h"
#include "engine/http/transfer_setup.h"
#include "engine/http/web_request.h"
#include "engine/http/web_request_handler.h"
#include "net/http_downloader.h"
#include "net/web_download.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/wait.h"

namespace {

using testsupport::Route;
using testsupport::TestHttpServer;
using namespace std::chrono_literals;

// Serves "/hop0" .. "/hop<hops-1>", each redirecting to the next, and then "/file".
void ServeChain(TestHttpServer& server, long hops, const std::string& body) {
  for (long i = 0; i < hops; ++i) {
    // With hops = 3, /hop0 leads to /hop1, /hop1 to /hop2 and /hop2 to /file, so a client that
    // starts at /hop0 meets exactly three redirects before the body.
    const std::string next = i + 1 < hops ? "/hop" + std::to_string(i + 1) : "/file";
    server.Serve("/hop" + std::to_string(i), Route{.body = "moved", .status = 302, .location = server.Url(next)});
  }
  server.Serve("/file", Route{.body = body});
}

// Each fetches the address and returns the body it received, or "" on failure.
std::string ByWebRequest(const std::string& url) {
  auto request = engine::WebRequest::Get(url);
  request->set_downloadHandler(std::make_unique<engine::DownloadHandlerBuffer>());
  request->Send();
  // Each round dispatches before it asks isDone(), so the wait itself drives the request forward.
  EXPECT_TRUE(testsupport::WaitFor([&] {
    engine::DispatchWebRequests();
    return request->isDone();
  }));
  if (request->isNetworkError() || request->isHttpError()) return "";
  return request->text().value_or("");
}

std::string ByHttpDownloader(const std::string& url) {
  std::mutex lock;
  std::condition_variable done;
  bool ended = false;
  std::string body;
  // The downloader takes a base address and a name, so the URL is cut after its last slash:
  // ".../hop0" becomes ".../" and "hop0".
  const std::size_t slash = url.rfind('/');
  net::HttpDownloader(url.substr(0, slash + 1), "", url.substr(slash + 1), nullptr,
                      [&](bool ok, const std::string&, const std::optional<std::string>& content) {
                        // This runs on the download's own thread, hence the lock around the shared
                        // locals. Notifying while still holding it keeps the waiter from returning
                        // and destroying the condition variable during the call.
                        std::lock_guard l(lock);
                        if (ok && content) body = *content;
                        ended = true;
                        done.notify_all();
                      });
  std::unique_lock l(lock);
  // The predicate also covers a download that ended before this wait began, whose notification
  // nobody received.
  EXPECT_TRUE(done.wait_for(l, 30s, [&] { return ended; }));
  return body;
}

std::string ByWebDownload(const std::string& url) {
  const auto path = std::filesystem::path(testsupport::ScratchDir()) / "file";
  net::WebDownload d;
  bool called = false;
  engine::Status status;
  EXPECT_TRUE(d.Download(
      url, path.string(),
      [&](const engine::Status& s, int) {
        called = true;
        status = s;
      },
      nullptr, false));
  // The wait watches the flag rather than the status, because the status holds a default value
  // until the callback has run.
  EXPECT_TRUE(testsupport::WaitFor([&] {
    d.Tick();
    return called;
  }));
  return status.ok() ? testsupport::ReadFile(path) : "";
}

// Guards against one client giving up on a chain the others follow, or following a
// longer one than the limit.
TEST(RedirectLimit, EveryClientFollowsTheSameNumberOfRedirects) {
  const std::string body = testsupport::Pattern(1000);
  const struct {
    const char* client;
    std::function<std::string(const std::string&)> fetch;
  } clients[] = {
      {"web request", ByWebRequest},
      {"threaded downloader", ByHttpDownloader},
      {"resumable downloader", ByWebDownload},
  };
  // Both sides of the boundary are needed: the first length catches a client that stops too early,
  // the second one that goes too far. Were the limit 5, the chains would have 5 and 6 redirects.
  for (const long hops : {engine::http::kMaxRedirects, engine::http::kMaxRedirects + 1}) {
    TestHttpServer server;
    ServeChain(server, hops, body);
    for (const auto& c : clients) {
      SCOPED_TRACE(std::string(c.client) + ", " + std::to_string(hops) + " redirects");
      EXPECT_EQ(c.fetch(server.Url("/hop0")), hops <= engine::http::kMaxRedirects ? body : "");
    }
  }
}

}  // namespace
