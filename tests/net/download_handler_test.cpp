#include "net/download_handler_v2_new.h"

#include <gtest/gtest.h>

#include "engine/http/web_request.h"
#include "support/bytes.h"
#include "support/file_size_limit.h"
#include "support/files.h"
#include "support/http_test_server.h"
#include "support/wait.h"

namespace {

using testsupport::FreshDir;

namespace fs = std::filesystem;
using net::DownloadHandlerV2New;

// Guards against a streamed download losing, reordering or keeping bytes, or
// pretending to hold data.
TEST(DownloadHandlerV2New, StreamsAWebRequestIntoTheFile) {
  testsupport::TestHttpServer server;
  const std::string body = testsupport::Pattern(1 << 20);
  server.Serve("/pkg.apk", testsupport::Route{.body = body});
  const fs::path dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir / "pkg.apk", std::string(3 << 20, 'o'));  // an older, longer package

  auto request = engine::WebRequest::Get(server.Url("/pkg.apk"));
  auto handler = std::make_unique<DownloadHandlerV2New>(std::vector<std::uint8_t>(65536), (dir / "pkg.apk").string());
  DownloadHandlerV2New* h = handler.get();
  EXPECT_EQ(fs::file_size(dir / "pkg.apk"), 0u);  // truncated at once
  request->set_downloadHandler(std::move(handler));
  request->Send();
  ASSERT_TRUE(testsupport::WaitFor([&] {
    engine::DispatchWebRequests();
    return request->isDone();
  }));
  ASSERT_FALSE(request->isNetworkError()) << request->error();
  EXPECT_EQ(h->expected(), 1 << 20);
  EXPECT_EQ(h->received(), 1 << 20);
  EXPECT_EQ(h->GetProgress(), 1.0f);
  EXPECT_EQ(h->GetData(), nullptr);
  EXPECT_EQ(request->text(), std::nullopt);
  EXPECT_TRUE(testsupport::ReadFile(dir / "pkg.apk") == body);
}

// Guards against progress before the length is known, an empty block not stopping
// the request, and blocks written after a cancel.
TEST(DownloadHandlerV2New, HooksProgressEmptyBlocksAndCancel) {
  const fs::path dir = testsupport::ScratchDir();
  const fs::path file = dir / "p.apk";
  DownloadHandlerV2New h(std::vector<std::uint8_t>(16), file.string());
  EXPECT_EQ(h.GetProgress(), 0.0f);
  h.ReceiveContentLength(8);
  EXPECT_EQ(h.GetProgress(), 0.0f);
  const std::uint8_t block[4] = {1, 2, 3, 4};
  EXPECT_TRUE(h.ReceiveData(block, 4));
  EXPECT_EQ(h.GetProgress(), 0.5f);
  EXPECT_FALSE(h.ReceiveData(nullptr, 4));
  EXPECT_FALSE(h.ReceiveData(block, 0));
  EXPECT_EQ(h.received(), 4);

  h.Cancel();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(h.ReceiveData(block, 4));
  EXPECT_EQ(h.received(), 8);
  EXPECT_FALSE(fs::exists(file));
  h.CompleteContent();
}

// Guards against a full disk passing as a complete download: a failed write, or a
// buffered tail that only the final close fails to write, must fail the request with
// the reason and leave no file behind.
TEST(DownloadHandlerV2New, FullDiskFailsTheRequestAndRemovesTheFile) {
  testsupport::TestHttpServer server;
  const std::size_t size = (1 << 20) + 100;
  server.Serve("/pkg.apk", testsupport::Route{.body = testsupport::Pattern(size)});
  struct Case {
    const char* what;
    rlim_t limit;
  };
  for (const Case& c : {Case{"mid-body", 300000}, Case{"buffered tail", size - 50}}) {
    SCOPED_TRACE(c.what);
    const fs::path file = FreshDir() / "pkg.apk";
    auto request = engine::WebRequest::Get(server.Url("/pkg.apk"));
    request->set_downloadHandler(
        std::make_unique<DownloadHandlerV2New>(std::vector<std::uint8_t>(65536), file.string()));
    {
      testsupport::FileSizeLimit limit(c.limit);
      request->Send();
      ASSERT_TRUE(testsupport::WaitFor([&] {
        engine::DispatchWebRequests();
        return request->isDone();
      }));
    }
    EXPECT_TRUE(request->isNetworkError());
    EXPECT_NE(request->error().find("File too large"), std::string::npos) << request->error();
    EXPECT_FALSE(fs::exists(file));
  }
}

// Guards against a target that cannot be created passing silently.
TEST(DownloadHandlerV2New, UncreatableTargetThrows) {
  const fs::path dir = testsupport::ScratchDir();
  EXPECT_THROW(DownloadHandlerV2New(std::vector<std::uint8_t>(16), (dir / "no/such/dir/p.apk").string()),
               std::runtime_error);
}

}  // namespace
