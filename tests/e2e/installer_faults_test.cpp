#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "installer_fixture.h"
#include "support/http_test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;
using namespace std::chrono_literals;

// A content server on the test HTTP server: every file of a published folder, served
// from memory so that a test can break or pace each answer.
struct FaultySite {
  std::string root;
  testsupport::TestHttpServer server;
  std::map<std::string, std::string> bodies;  // request path -> bytes
  Files content;
  std::string pkg, data;

  FaultySite(const std::string& name, int files, std::size_t size) : root(e2e::ScratchDir(name)) {
    for (int i = 0; i < files; ++i) {
      std::string n = "r" + std::to_string(i) + ".ab";
      content[n] = Bytes("faults-" + n, size + static_cast<std::size_t>(i) * 101);
    }
    Publish(root + "/src", content, root + "/www/Windows", "1.0", "2", {"r0.ab"});
    for (const auto& entry : fs::recursive_directory_iterator(root + "/www"))
      if (entry.is_regular_file())
        bodies["/" + entry.path().lexically_relative(root + "/www").generic_string()] =
            e2e::ReadFile(entry.path().string());
    pkg = root + "/package";
    data = root + "/data";
    WritePackage(pkg, "1.0|1");
    ServeAll({});
  }
  void ServeAll(testsupport::Route shape) {
    for (const auto& [path, body] : bodies) {
      testsupport::Route r = shape;
      r.body = body;
      server.Serve(path, r);
    }
  }
  // What a clean update leaves in the data directory.
  Files Expected() const {
    Files out = content;
    out.erase("r0.ab");  // on demand
    out["version.txt"] = "1.0|2";
    return out;
  }
  std::vector<std::string> ResourceGets(std::size_t from = 0) const {
    std::vector<std::string> out;
    auto all = server.Requests();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].method == "GET" && all[i].path.rfind("/Windows/ABWorld/", 0) == 0) out.push_back(all[i].path.substr(17));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Guards against an update that ends with a wrong or missing file when the server drops
// connections, sends short bodies, wrong bytes and 500s at random.
TEST(InstallerFaults, FlakyServerStillEndsWithEveryFileCorrect) {
  FaultySite site("installer_faults", 40, 20000);
  std::mutex lock;
  std::mt19937 rng(1234);
  std::map<std::string, int> faults;
  site.server.OnRequest([&](const testsupport::RecordedRequest& req) {
    std::lock_guard g(lock);
    auto it = site.bodies.find(req.path);
    if (it == site.bodies.end()) return;
    testsupport::Route route{.body = it->second};
    int roll = static_cast<int>(rng() % 100);
    if (faults[req.path] < 3 && roll < 45) {
      ++faults[req.path];
      if (roll < 15) {
        route.status = 500;
      } else if (roll < 30) {
        route.cutAfter = it->second.size() / 2;  // announced length, half the body, then the connection drops
      } else if (req.path.find("/ABWorld/") != std::string::npos) {
        route.body[route.body.size() / 3] ^= 0x5a;  // the right length, the wrong bytes
      } else {
        route.status = 503;
      }
    }
    site.server.Serve(req.path, route);
  });
  e2e::Result r = RunDesktop(site.pkg, site.data, site.server.Url(""));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
  Files after = DataFiles(site.data);
  Files expected = site.Expected();
  for (const auto& [name, bytes] : expected) EXPECT_EQ(Md5(after[name]), Md5(bytes)) << name;
  EXPECT_EQ(after.size(), expected.size());
  int injected = 0;
  for (const auto& [path, n] : faults) injected += n;
  EXPECT_GT(injected, 10);
}

// Guards against an interrupted update that leaves a state the next start cannot
// repair, or that makes the next start fetch files it already has: conch killed with
// SIGKILL at several moments, then started again.
TEST(InstallerFaults, KilledAtAnyMomentConvergesAndFetchesOnlyWhatIsStale) {
  for (int killAfter : {0, 3, 12, 25}) {
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " resource requests");
    FaultySite site("installer_kill_" + std::to_string(killAfter), 36, 24000);
    site.ServeAll({.chunkSize = 2048, .chunkInterval = 8ms});
    pid_t pid = Spawn({"run", site.pkg, "--platform", "desktop", "--data", site.data, "--quiet", "--set",
                       "localAreaNetwork=" + site.server.Url("")});
    auto until = std::chrono::steady_clock::now() + 30s;
    if (killAfter == 0) {
      while (site.server.Count("GET", "/Windows/version.txt") == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    } else {
      while (static_cast<int>(site.ResourceGets().size()) < killAfter && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfter * 3));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "conch ended before it was killed";

    Files expected = site.Expected();
    Files atKill = DataFiles(site.data);
    EXPECT_NE(atKill["version.txt"], "1.0|2") << "the new version text must come last";
    std::vector<std::string> stale;
    for (const auto& [name, bytes] : expected)
      if (name != "version.txt" && (!atKill.count(name) || atKill[name] != bytes)) stale.push_back(name);

    std::size_t before = site.server.Requests().size();
    site.ServeAll({});
    e2e::Result r = RunDesktop(site.pkg, site.data, site.server.Url(""));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
    EXPECT_EQ(DataFiles(site.data), expected);
    EXPECT_EQ(site.ResourceGets(before), stale);
  }
}

}  // namespace
