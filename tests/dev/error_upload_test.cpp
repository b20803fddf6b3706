#include "dev/error_upload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/world.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/wait.h"

namespace dev {
namespace {

using namespace std::chrono_literals;

struct Owner : engine::Component {
  const char* TypeName() const override { return "Owner"; }
};

// A device address lookup that waits until the test answers it, and tells on
// which thread it ran.
struct HeldLookup {
  std::promise<std::string> answer;
  std::shared_future<std::string> future = answer.get_future().share();
  std::mutex lock;
  std::thread::id ranOn;

  ErrorUpload::AddressLookup Lookup() {
    return [this] {
      {
        std::lock_guard g(lock);
        ranOn = std::this_thread::get_id();
      }
      // Bounded, so that a lookup wrongly run on the test's thread cannot hang it.
      return future.wait_for(10s) == std::future_status::ready ? future.get() : std::string("timed out");
    };
  }
  std::thread::id thread() {
    std::lock_guard g(lock);
    return ranOn;
  }
};

class ErrorUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = engine::GameObject::Create("Uploader")->AddComponent<Owner>();
    collector.Serve("/skerlLog/", {.body = "ok", .delay = 100ms});
  }

  // Runs frames (with the upload's pump) until `count` posts arrived.
  bool RunUntilPosted(ErrorUpload& upload, int count) {
    return testsupport::WaitFor([&] {
      if (collector.Count("POST", "/skerlLog/") >= count) return true;
      engine::DispatchWebRequests();
      engine::Application::RunFrame(1.0 / 60);
      upload.Pump();
      return false;
    });
  }

  // The "log" field of every post so far, sorted.
  std::vector<std::string> PostedLogs() {
    std::vector<std::string> logs;
    for (const auto& r : collector.Requests()) {
      const std::size_t at = r.body.find("&log=");
      logs.push_back(r.body.substr(at + 5, r.body.find('&', at + 1) - at - 5));
    }
    std::sort(logs.begin(), logs.end());
    return logs;
  }

  testsupport::TestHttpServer collector;
  app::World world;  // after the collector: the uploader ends before the server
  Owner* owner = nullptr;
  testsupport::LogCapture log;
};

// Guards against the first record resolving the device address on the main
// thread (a slow name server froze the frame loop), and against records
// logged before the address is known being lost or sent without it.
TEST_F(ErrorUploadTest, RecordsWaitForTheAddressWhileFramesGoOn) {
  HeldLookup lookup;
  ErrorUpload upload(collector.Url("/skerlLog/"), *owner, lookup.Lookup());
  for (const char* text : {"e1", "e2", "e3"}) upload.Add(text, "trace", engine::LogType::Error);
  for (int i = 0; i < 5; ++i) {
    engine::Application::RunFrame(1.0 / 60);
    upload.Pump();
  }
  EXPECT_NE(lookup.thread(), std::this_thread::get_id()) << "the lookup ran on the main thread";
  EXPECT_EQ(upload.waiting(), 3u);
  EXPECT_EQ(collector.Count("POST", "/skerlLog/"), 0);
  lookup.answer.set_value("10.9.8.7");
  ASSERT_TRUE(RunUntilPosted(upload, 3));
  EXPECT_EQ(PostedLogs(), (std::vector<std::string>{"e1", "e2", "e3"}));
  for (const auto& r : collector.Requests()) EXPECT_EQ(r.body.rfind("ip=10.9.8.7&", 0), 0u) << r.body;
}

// Guards against records beyond the posts in flight being dropped while the
// collector is healthy, and against a full queue dropping silently or
// uploading its own report.
TEST_F(ErrorUploadTest, RecordsBeyondThePostsInFlightWaitAndOnlyAnOverflowDrops) {
  {
    ErrorUpload upload(collector.Url("/skerlLog/"), *owner, [] { return std::string("10.0.0.1"); });
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
      expected.push_back("ten" + std::to_string(i));
      upload.Add(expected.back(), "", engine::LogType::Exception);
    }
    upload.Add("careful", "", engine::LogType::Warning);
    upload.Add("plain", "", engine::LogType::Log);
    ASSERT_TRUE(RunUntilPosted(upload, 10));
    EXPECT_EQ(PostedLogs(), expected);
    EXPECT_EQ(upload.dropped(), 0);
  }

  HeldLookup lookup;
  {
    ErrorUpload upload(collector.Url("/skerlLog/"), *owner, lookup.Lookup(), /*queueCapacity=*/5);
    for (int i = 0; i < 8; ++i) upload.Add("over" + std::to_string(i), "", engine::LogType::Error);
    EXPECT_EQ(upload.waiting(), 5u);
    EXPECT_EQ(upload.dropped(), 3);
    lookup.answer.set_value("10.0.0.2");
    ASSERT_TRUE(RunUntilPosted(upload, 10 + 5));
  }
  EXPECT_EQ(log.Texts(engine::LogType::Warning),
            std::vector<std::string>{"ErrorUpload: the queue of 5 records was full, 3 error records were dropped"});
  for (const auto& r : collector.Requests()) EXPECT_EQ(r.body.find("dropped"), std::string::npos);
}

}  // namespace
}  // namespace dev
