/*
 * Tests conch run --dev, which starts the package scripts without the installer, shows a log
 * viewer and uploads error records. Package writes a main script and a LogView prefab, and the
 * tests read the script's output, its exit status and the posts that a local HTTP server received.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "run_conch.h"
#include "support/closed_port.h"
#include "support/http_test_server.h"

namespace {

using e2e::RunConch;

// The prefab is written for every package because --dev starts no script world without it; a test
// that wants that failure deletes the file afterwards.
std::string Package(const std::string& name, const std::string& main) {
  std::string pkg = e2e::ScratchDir(name);
  e2e::WriteFile(pkg + "/Lua/Main.lua", main);
  e2e::WriteFile(pkg + "/Resources/UI/Prefab/Common/LogView.json", R"({"name":"LogView","components":["Canvas"]})");
  return pkg;
}

// Guards against the development entry running the installer, skipping the log
// viewer, or not starting the socket client for the scripts.
TEST(DevEntry, RunDevStartsThePackageScriptsAtOnce) {
  // The two ways out carry different statuses: 0 when the disconnect is delivered, 3 when five
  // seconds pass without it.
  std::string pkg = Package("dev_start", R"(
function Main()
  print("main at frame " .. Time.frameCount .. " logview " .. tostring(not IsNull(GameObject.Find("LogView"))))
  SocketManager.onDisconnect = function() print("socket pumped") Application.Quit(0) end
  SocketManager.connect("127.0.0.1", 1)  -- nothing listens there: a disconnect comes through the pump
  Timer.After(5, function() Application.Quit(3) end)
end
)");
  auto r = RunConch({"run", "--dev", pkg, "--data", pkg + "/data", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "main at frame 1 logview true\nsocket pumped\n") << r.err;
  EXPECT_EQ(e2e::ReadFile(pkg + "/data/log/log1.txt"), "") << "no GameManager, no installer";
  std::remove((pkg + "/Resources/UI/Prefab/Common/LogView.json").c_str());
  // No script runs here to call Quit, so the frame limit has to end the run.
  auto missing = RunConch({"run", "--dev", pkg, "--data", pkg + "/data", "--frames", "5", "--quiet"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.out, "") << "no script world without the log viewer";
  EXPECT_NE(missing.err.find("LogView"), std::string::npos) << missing.err;
}

// Guards against uploads of the wrong records or fields, against records
// beyond the posts in flight being dropped (ten errors in one frame), and
// against a dead collector blocking the run.
TEST(DevEntry, ErrorRecordsAreUploadedToTheCollector) {
  testsupport::TestHttpServer collector;
  // With 100 ms per answer, ten posts sent strictly one after another would take about 1 s, which
  // still fits into the 1.5 s the script waits before quitting.
  collector.Serve("/skerlLog/", {.body = "ok", .delay = std::chrono::milliseconds(100)});
  std::string pkg = Package("dev_upload", R"(
function Main()
  Debug.Log("plain")
  Debug.LogWarning("careful")
  for i = 0, 9 do Debug.LogError("it broke " .. i) end
  Timer.After(1.5, function() Application.Quit(0) end)
end
)");
  auto r = RunConch({"run", "--dev", pkg, "--data", pkg + "/data", "--quiet", "--set",
                     "logCollector=" + collector.Url("/skerlLog/")});
  EXPECT_EQ(r.status, 0) << r.err;
  auto requests = collector.Requests();
  // Ten posts for twelve log calls: the plain and the warning record must not be uploaded.
  ASSERT_EQ(requests.size(), 10u);
  std::set<std::string> broken;
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    const std::string& body = request.body;
    EXPECT_EQ(body.rfind("ip=", 0), 0u) << body;
    // The searched text is 18 characters long in its encoded form, so the loop digit is at log +
    // 18 and the next field must start at log + 19.
    std::size_t log = body.find("&log=it%20broke%20");
    ASSERT_NE(log, std::string::npos) << body;
    broken.insert(body.substr(log + 18, 1));
    std::size_t trace = body.find("&stackTrace=stack%20traceback");
    EXPECT_EQ(trace, log + 19) << body;
    // The matched start of the trace field is 29 characters long, so this demands at least two
    // more after it.
    EXPECT_GT(body.size(), trace + 30) << "the stack trace is sent";
  }
  // A set drops repeats, so ten entries mean that every error arrived once and none was sent twice
  // in place of another.
  EXPECT_EQ(broken.size(), 10u);

  const testsupport::ClosedPort closed;
  auto start = std::chrono::steady_clock::now();
  auto dead = RunConch(
      {"run", "--dev", pkg, "--data", pkg + "/data", "--quiet", "--set", "logCollector=" + closed.Url("/skerlLog/")});
  EXPECT_EQ(dead.status, 0) << dead.err;
  // The script itself takes 1.5 s, which leaves 3.5 s for start and shutdown; waiting long on the
  // dead collector would exceed that.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
