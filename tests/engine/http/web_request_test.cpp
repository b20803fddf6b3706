#include "engine/http/web_request.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <climits>
#include <thread>

#include "engine/core/run_state.h"
#include "engine/http/http_settings.h"
#include "engine/http/transfer_setup.h"
#include "support/bytes.h"
#include "support/closed_port.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/tls_test_server.h"
#include "support/wait.h"

namespace {

using engine::WebRequest;
namespace fs = std::filesystem;
using testsupport::Route;
using testsupport::ScratchDir;
using testsupport::TestHttpServer;

// Runs the frame loop's dispatch until the request is done.
void Await(WebRequest& request) {
  ASSERT_TRUE(testsupport::WaitFor([&] {
    engine::DispatchWebRequests();
    return request.isDone();
  }));
}

// Records every hook call and the thread it ran on.
class RecordingHandler final : public engine::DownloadHandler {
 public:
  explicit RecordingHandler(std::size_t bufferSize, bool refuse = false)
      : engine::DownloadHandler(std::vector<std::uint8_t>(bufferSize)), refuse_(refuse) {}
  void ReceiveContentLength(std::int64_t length) override {
    threads.push_back(std::this_thread::get_id());
    announced = length;
  }
  bool ReceiveData(const std::uint8_t* data, int length) override {
    threads.push_back(std::this_thread::get_id());
    largestBlock = std::max(largestBlock, length);
    body.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return !refuse_;
  }
  void CompleteContent() override {
    threads.push_back(std::this_thread::get_id());
    completed = true;
  }
  std::vector<std::thread::id> threads;
  std::int64_t announced = -1;
  int largestBlock = 0;
  std::string body;
  bool completed = false;

 private:
  bool refuse_;
};

// Guards against a request seen as done before the frame loop's dispatch, and
// against hooks run on the request thread or blocks larger than the receive buffer.
TEST(WebRequest, HooksRunOnlyInDispatchOnTheMainThread) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(300000);
  server.Serve("/a.bin", Route{.body = body});
  auto request = WebRequest::Get(server.Url("/a.bin"));
  auto handler = std::make_unique<RecordingHandler>(1000);
  RecordingHandler* h = handler.get();
  request->set_downloadHandler(std::move(handler));
  request->Send();
  ASSERT_TRUE(testsupport::WaitFor([&] { return server.Count("GET", "/a.bin") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the transfer ends meanwhile
  EXPECT_FALSE(request->isDone());
  EXPECT_TRUE(h->threads.empty());
  Await(*request);
  EXPECT_FALSE(request->isNetworkError());
  EXPECT_FALSE(request->isHttpError());
  EXPECT_EQ(request->responseCode(), 200);
  EXPECT_EQ(h->announced, 300000);
  EXPECT_EQ(request->contentLength(), 300000);
  EXPECT_EQ(h->body, body);
  EXPECT_EQ(request->downloadedBytes(), body.size());
  EXPECT_LE(h->largestBlock, 1000);
  EXPECT_TRUE(h->completed);
  for (auto id : h->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// Guards against the wrong method, a lost body of a form, or headers not sent.
TEST(WebRequest, GetHeadAndPostForm) {
  TestHttpServer server;
  server.Serve("/t.txt", Route{.body = "hello", .etag = "\"e1\""});
  server.Serve("/skerlLog/", Route{.body = "ok"});

  auto get = WebRequest::Get(server.Url("/t.txt"));
  get->SetRequestHeader("X-Test", "1");
  get->Send();
  Await(*get);
  EXPECT_EQ(get->text(), "hello");
  EXPECT_EQ(get->GetResponseHeader("etag"), "\"e1\"");
  EXPECT_EQ(server.Requests().back().Header("X-Test"), "1");

  auto head = WebRequest::Head(server.Url("/t.txt"));
  head->Send();
  Await(*head);
  EXPECT_EQ(head->responseCode(), 200);
  EXPECT_EQ(head->contentLength(), 5);
  EXPECT_EQ(head->text(), "");
  EXPECT_EQ(server.Count("HEAD", "/t.txt"), 1);

  engine::WebForm form;
  form.AddField("ip", "not find ip");
  form.AddField("log", "a&b=c");
  form.AddField("stackTrace", "line 1\nline 2");
  auto post = WebRequest::Post(server.Url("/skerlLog/"), form);
  post->Send();
  Await(*post);
  EXPECT_EQ(post->text(), "ok");
  const auto rec = server.Requests().back();
  EXPECT_EQ(rec.method, "POST");
  EXPECT_EQ(rec.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(rec.body, "ip=not%20find%20ip&log=a%26b%3Dc&stackTrace=line%201%0Aline%202");
}

// Guards against errors reported as success or as the wrong kind of error.
TEST(WebRequest, HttpAndNetworkErrorsAreTold) {
  TestHttpServer server;
  server.Serve("/boom", Route{.body = "x", .status = 500});
  const fs::path dir = ScratchDir();
  struct Case {
    std::string url;
    bool httpError;
    bool networkError;
    std::string errorPart;
  };
  const testsupport::ClosedPort closed;
  const std::vector<Case> cases = {
      {server.Url("/missing"), true, false, "404"}, {server.Url("/boom"), true, false, "500"},
      {closed.Url("/x"), false, true, ""},          {"file://" + (dir / "nothing.txt").string(), false, true, ""},
      {"gopher://127.0.0.1/", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto request = WebRequest::Get(c.url);
    request->Send();
    Await(*request);
    EXPECT_EQ(request->isHttpError(), c.httpError);
    EXPECT_EQ(request->isNetworkError(), c.networkError);
    EXPECT_FALSE(request->error().empty());
    EXPECT_NE(request->error().find(c.errorPart), std::string::npos) << request->error();
  }
}

// Guards against server certificates not being checked: a self-signed server is
// refused before any request reaches it.
TEST(WebRequest, RefusesAnUntrustedCertificate) {
  testsupport::TlsTestServer tls("secret");
  auto request = WebRequest::Get(tls.Url("/version.txt"));
  request->Send();
  Await(*request);
  EXPECT_TRUE(request->isNetworkError());
  EXPECT_NE(request->text(), "secret");
  EXPECT_EQ(tls.requests(), 0);
}

// Guards against local files (the package folder on most platforms) being unreadable.
TEST(WebRequest, ReadsFileAddresses) {
  const fs::path dir = ScratchDir();
  const std::string body = testsupport::Pattern(5000);
  testsupport::WriteFile(dir / "v.txt", body);
  auto request = WebRequest::Get("file://" + (dir / "v.txt").string());
  request->Send();
  Await(*request);
  ASSERT_FALSE(request->isNetworkError()) << request->error();
  EXPECT_EQ(request->text(), body);
  EXPECT_EQ(request->contentLength(), 5000);
}

// Guards against entries of an application package (a zip) being unreadable
// through jar addresses, and a missing entry passing as an empty body.
TEST(WebRequest, ReadsJarAddressesOutOfAZip) {
  const fs::path dir = ScratchDir();
  const fs::path apk = dir / "base.apk";
  const std::string body = testsupport::Pattern(200000);
  {
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, body.data(), body.size(), 0);
    ASSERT_GE(zip_file_add(z, "assets/version.txt", src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  auto request = WebRequest::Get("jar:file://" + apk.string() + "!/assets/version.txt");
  request->Send();
  Await(*request);
  ASSERT_FALSE(request->isNetworkError()) << request->error();
  EXPECT_EQ(request->text(), body);
  EXPECT_EQ(request->contentLength(), 200000);

  auto missing = WebRequest::Get("jar:file://" + apk.string() + "!/assets/none.txt");
  missing->Send();
  Await(*missing);
  EXPECT_TRUE(missing->isNetworkError());
  EXPECT_NE(missing->error().find("no entry 'assets/none.txt'"), std::string::npos) << missing->error();
}

// Guards against an entry whose data ends before the size its archive announces
// passing as the whole entry.
TEST(WebRequest, ShortJarEntryIsAnError) {
  const fs::path dir = ScratchDir();
  const fs::path apk = dir / "short.apk";
  {
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    zip_source_t* src = zip_source_buffer(z, "0123456789", 10, 0);
    zip_int64_t index = zip_file_add(z, "assets/version.txt", src, ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  // The central directory's compressed size (offset 20 of its entry) says 0.
  std::string bytes = testsupport::ReadFile(apk);
  std::size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  ASSERT_EQ(bytes[central + 20], 10);
  bytes[central + 20] = 0;
  testsupport::WriteFile(apk, bytes);

  auto request = WebRequest::Get("jar:file://" + apk.string() + "!/assets/version.txt");
  request->Send();
  Await(*request);
  EXPECT_TRUE(request->isNetworkError()) << request->text().value_or("");
  EXPECT_NE(request->error().find("ends after 0 of its 10 bytes"), std::string::npos) << request->error();
}

// Guards against the per-host connection limit being ignored, or kept after it
// was lifted.
TEST(WebRequest, HonoursThePerHostConnectionLimit) {
  struct Case {
    int limit;
    int peak;
  };
  engine::RunStateScope run;
  for (const Case c : {Case{engine::http::kDefaultConnectionLimit, 2}, Case{INT_MAX, 4}}) {
    engine::http::SetDefaultConnectionLimit(c.limit);
    TestHttpServer server;
    server.Serve("/slow", Route{.body = "x", .delay = std::chrono::milliseconds(300)});
    std::vector<std::unique_ptr<WebRequest>> requests;
    for (int i = 0; i < 4; ++i) {
      requests.push_back(WebRequest::Get(server.Url("/slow")));
      requests.back()->Send();
    }
    for (auto& r : requests) Await(*r);
    EXPECT_EQ(server.PeakConcurrent(), c.peak) << "limit " << c.limit;
  }
}

// Guards against a refusing handler not stopping the transfer, and an abort or a
// destroyed request still running hooks.
TEST(WebRequest, RefusalAbortAndDestructionStopTheRequest) {
  TestHttpServer server;
  server.Serve(
      "/big",
      Route{.body = testsupport::Pattern(2 << 20), .chunkSize = 4096, .chunkInterval = std::chrono::milliseconds(1)});
  server.Serve(
      "/dropped",
      Route{.body = testsupport::Pattern(2 << 20), .chunkSize = 4096, .chunkInterval = std::chrono::milliseconds(1)});

  auto refused = WebRequest::Get(server.Url("/big"));
  auto handler = std::make_unique<RecordingHandler>(0, true);
  RecordingHandler* h = handler.get();
  refused->set_downloadHandler(std::move(handler));
  refused->Send();
  Await(*refused);
  EXPECT_TRUE(refused->isNetworkError());
  EXPECT_FALSE(h->completed);

  auto aborted = WebRequest::Get(server.Url("/big"));
  aborted->Send();
  aborted->Abort();
  EXPECT_TRUE(aborted->isDone());
  EXPECT_TRUE(aborted->isNetworkError());
  EXPECT_EQ(aborted->error(), "Request aborted");

  // The dropped request has a path of its own: the aborted one may still reach the
  // server after it was aborted, so counting one path would race with it.
  auto dropped = WebRequest::Get(server.Url("/dropped"));
  dropped->Send();
  ASSERT_TRUE(testsupport::WaitFor([&] { return server.Count("GET", "/dropped") == 1; }));
  dropped.reset();
  for (int i = 0; i < 20; ++i) engine::DispatchWebRequests();
}

// Guards against a body larger than the hand-over allowance being cut or
// reordered when the request thread pauses and resumes it.
TEST(WebRequest, LargeBodyArrivesWholeThroughPauses) {
  TestHttpServer server;
  const std::string body = testsupport::Pattern(12 << 20, 7);
  server.Serve("/big", Route{.body = body});
  auto request = WebRequest::Get(server.Url("/big"));
  request->Send();
  // A slow frame loop: the request thread must stop reading until it is served.
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine::DispatchWebRequests();
    return request->isDone();
  }));
  ASSERT_FALSE(request->isNetworkError()) << request->error();
  EXPECT_TRUE(request->text() == body);
}

// Guards against shutdown leaving a transfer running or the thread unable to start
// again for a later request.
TEST(WebRequest, ShutdownAbortsAndALaterSendWorks) {
  TestHttpServer server;
  server.Serve("/stall", Route{.body = "abc", .delay = std::chrono::seconds(30)});
  server.Serve("/ok", Route{.body = "ok"});
  auto stalled = WebRequest::Get(server.Url("/stall"));
  stalled->Send();
  ASSERT_TRUE(testsupport::WaitFor([&] { return server.Count("GET", "/stall") == 1; }));
  const auto before = std::chrono::steady_clock::now();
  engine::ShutdownWebRequests();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  Await(*stalled);
  EXPECT_TRUE(stalled->isNetworkError());

  auto later = WebRequest::Get(server.Url("/ok"));
  later->Send();
  Await(*later);
  EXPECT_EQ(later->text(), "ok");
  engine::ShutdownWebRequests();
}

// Guards against a stalled or trickling server holding a request for ever (the
// package download waited without end): every request takes the speed floor.
TEST(WebRequest, StalledOrTricklingServerFailsAtTheSpeedFloor) {
  engine::http::SetLowSpeedTimeForTesting(std::chrono::seconds(2));
  TestHttpServer server;
  const std::string body = testsupport::Pattern(4000);
  server.Serve("/stall", Route{.body = body, .stallAfter = 0, .stallFor = std::chrono::seconds(60)});
  server.Serve("/drip", Route{.body = body, .chunkSize = 1, .chunkInterval = std::chrono::milliseconds(100)});
  for (const char* path : {"/stall", "/drip"}) {
    SCOPED_TRACE(path);
    auto request = WebRequest::Get(server.Url(path));
    request->Send();
    const auto start = std::chrono::steady_clock::now();
    Await(*request);
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  }
  engine::http::SetLowSpeedTimeForTesting(std::chrono::seconds(0));
}

// Guards against the in-memory handler taking whatever a server sends: a length
// past the limit fails at the head, a body without one as soon as it passes it,
// and a body within the limit still arrives whole.
TEST(WebRequest, InMemoryBodyIsBoundedByTheLimit) {
  engine::http::SetMemoryBodyLimit(1 << 20);
  TestHttpServer server;
  const std::string body = testsupport::Pattern(1 << 20);
  server.Serve("/fits", Route{.body = body});
  server.Serve("/huge", Route{.body = body, .announcedLength = std::uint64_t{10} << 30});
  server.Serve("/endless", Route{.body = body, .endless = true});
  server.Serve("/unannounced", Route{.body = body + "x", .omitLength = true});
  for (const char* path : {"/fits", "/huge", "/endless", "/unannounced"}) {
    SCOPED_TRACE(path);
    auto request = WebRequest::Get(server.Url(path));
    request->Send();
    Await(*request);
    if (std::string_view(path) == "/fits") {
      EXPECT_FALSE(request->isNetworkError()) << request->error();
      EXPECT_TRUE(request->text() == body);
    } else {
      EXPECT_TRUE(request->isNetworkError());
      EXPECT_NE(request->error().find("1048576"), std::string::npos) << request->error();
      EXPECT_LE(request->downloadedBytes(), std::uint64_t{8} << 20);
    }
  }
  engine::http::SetMemoryBodyLimit(0);
}

}  // namespace
