#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "installer_fixture.h"
#include "support/http_test_server.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;
using namespace std::chrono_literals;

// Every file below a published root, by request path ("/Windows/files.txt").
std::map<std::string, std::string> Bodies(const std::string& www) {
  std::map<std::string, std::string> bodies;
  for (const auto& entry : fs::recursive_directory_iterator(www))
    if (entry.is_regular_file())
      bodies["/" + entry.path().lexically_relative(www).generic_string()] = e2e::ReadFile(entry.path().string());
  return bodies;
}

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
    bodies = Bodies(root + "/www");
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
      if (all[i].method == "GET" && all[i].path.rfind("/Windows/ABWorld/", 0) == 0)
        out.push_back(all[i].path.substr(17));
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

// Guards against a hostile or broken server filling the disk: the first answer for a
// resource announces 10 GB, or sends an endless chunked body, for a file that
// files.txt lists at about 20 kB. The download must stop at the listed size, be
// retried and end correct. (Files are capped at 64 MiB, so that a regression fails
// here instead of filling the disk.)
TEST(InstallerFaults, HostileServerCannotGrowAFilePastItsListedSize) {
  for (bool endless : {false, true}) {
    SCOPED_TRACE(endless ? "endless" : "10 GB");
    FaultySite site(endless ? "installer_hostile_endless" : "installer_hostile_liar", 4, 20000);
    const std::string target = "/Windows/ABWorld/r1.ab";
    std::atomic<int> answers{0};
    site.server.OnRequest([&](const testsupport::RecordedRequest& req) {
      if (req.path != target) return;
      testsupport::Route route{.body = site.bodies[target]};
      if (answers.fetch_add(1) == 0) {  // only the first answer is hostile
        if (endless)
          route.endless = true;
        else
          route.announcedLength = std::uint64_t{10} << 30;
      }
      site.server.Serve(target, route);
    });
    std::atomic<bool> running{true};
    std::atomic<std::uintmax_t> largest{0};
    std::thread watch([&] {
      while (running.load()) {
        std::error_code ec;
        for (const char* name : {"r1.ab", "r1.ab.downloading"}) {
          const auto size = fs::file_size(site.data + "/" + name, ec);
          if (!ec && size > largest.load()) largest.store(size);
        }
        std::this_thread::sleep_for(1ms);
      }
    });
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit cap = saved;
    cap.rlim_cur = 64 << 20;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &cap);
    e2e::Result r = RunDesktop(site.pkg, site.data, site.server.Url(""));
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    running.store(false);
    watch.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
    EXPECT_LE(largest.load(), site.content["r1.ab"].size());
    EXPECT_EQ(Md5(DataFiles(site.data)["r1.ab"]), Md5(site.content["r1.ab"]));
    EXPECT_GE(answers.load(), 2);
  }
}

// Guards against an interrupted update that leaves a state the next start cannot
// repair, or that makes the next start fetch files it already has: conch killed with
// SIGKILL at several moments, then started again.
TEST(InstallerFaults, KilledAtAnyMomentConvergesAndFetchesOnlyWhatIsStale) {
  for (int killAfter : {0, 3, 12, 25}) {
    SCOPED_TRACE("killed after " + std::to_string(killAfter) + " resource requests");
    FaultySite site("installer_kill_" + std::to_string(killAfter), 36, 24000);
    site.ServeAll({.chunkSize = 2048, .chunkInterval = 8ms});
    pid_t pid = e2e::StartConch({"run", site.pkg, "--platform", "desktop", "--data", site.data, "--quiet", "--set",
                                 "localAreaNetwork=" + site.server.Url("")});
    if (killAfter == 0)
      testsupport::WaitFor([&] { return site.server.Count("GET", "/Windows/version.txt") > 0; });
    else
      testsupport::WaitFor([&] { return static_cast<int>(site.ResourceGets().size()) >= killAfter; });
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfter * 3));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "conch ended before it was killed";

    Files expected = site.Expected();
    Files atKill = DataFiles(site.data);
    EXPECT_NE(atKill["version.txt"], "1.0|2") << "the new version text must come last";
    atKill.erase("update_in_progress.txt");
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

// Guards against an interrupted update followed by a server rollback leaving a mixed
// file set: the data directory at 1|1 with 12 files, the server at 1.0|2, conch
// killed after 8 new files landed, the server back at 1.0|1. Equal versions must not
// hide the 8 files of the withdrawn release.
TEST(InstallerFaults, InterruptedUpdateThenRollbackRestoresTheServersFiles) {
  FaultySite site("installer_rollback", 12, 24000);
  Files old;
  for (const auto& [name, bytes] : site.content) old[name] = Bytes("old-" + name, bytes.size());
  Publish(site.root + "/src_old", old, site.root + "/www_old/Windows", "1.0", "1");
  for (const auto& [name, bytes] : old) e2e::WriteFile(site.data + "/" + name, bytes);
  e2e::WriteFile(site.data + "/version.txt", "1.0|1");
  auto landed = [&] {
    int n = 0;
    for (const auto& [name, bytes] : DataFiles(site.data))
      n += site.content.count(name) && site.content.at(name) == bytes;
    return n;
  };
  // Eight files download at once and land together; the other four take about a
  // quarter of a second more, so the kill falls between the two groups even on a
  // loaded machine.
  site.ServeAll({.chunkSize = 1024, .chunkInterval = 10ms});
  pid_t pid = e2e::StartConch({"run", site.pkg, "--platform", "desktop", "--data", site.data, "--quiet", "--set",
                               "localAreaNetwork=" + site.server.Url("")});
  testsupport::WaitFor([&] { return landed() >= 8; });
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "conch ended before it was killed";
  int atKill = landed();
  ASSERT_GE(atKill, 8);
  ASSERT_LT(atKill, 11) << "the update finished before the kill";
  EXPECT_TRUE(fs::exists(site.data + "/update_in_progress.txt"));

  site.bodies = Bodies(site.root + "/www_old");
  site.ServeAll({});
  e2e::Result r = RunDesktop(site.pkg, site.data, site.server.Url(""));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
  Files expected = old;
  expected["version.txt"] = "1.0|1";
  EXPECT_EQ(DataFiles(site.data), expected);
}

}  // namespace
