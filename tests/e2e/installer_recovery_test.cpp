// Error recovery end to end: releases whose scripts fail (an error in Main, or the
// process killed inside Main) are rolled back after two failed starts, refused until
// the server offers another version (an earlier one too), and a good release
// afterwards settles and clears what recovery kept. A rollback is reported to the log collector when one is
// set.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "installer_fixture.h"
#include "support/http_test_server.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;

// Main reads "mode.ab" (the data directory's copy, else the package's) and acts on
// it: "error" raises, "crash" kills the process, anything else quits normally.
void WriteModeMain(const std::string& pkg, const std::string& data) {
  e2e::WriteFile(pkg + "/Lua/Main.lua",
                 "local function read(p) local f = io.open(p, 'rb') if not f then return nil end\n"
                 "  local s = f:read('*a') f:close() return s end\n"
                 "function Main()\n"
                 "  local mode = read('" +
                     data + "/mode.ab') or read('" + pkg +
                     "/mode.ab')\n"
                     "  print('world mode ' .. mode)\n"
                     "  if mode == 'error' then error('a broken release') end\n"
                     "  if mode == 'crash' then os.execute('kill -9 $PPID') end\n"
                     "  Application.Quit(0)\n"
                     "end\n");
}

struct RecoverySite {
  std::string root, www, pkg, data;
  std::unique_ptr<testsupport::NginxServer> nginx;
  explicit RecoverySite(const std::string& name)
      : root(e2e::ScratchDir(name)), www(root + "/www"), pkg(root + "/package"), data(root + "/data") {
    fs::create_directories(www);
    fs::create_directories(root + "/nginx");
    nginx =
        std::make_unique<testsupport::NginxServer>(www, root + "/nginx", AccessLogConfig(root + "/nginx/access.log"));
  }
  void Release(const std::string& asset, const Files& files) {
    fs::remove_all(www + "/Windows");
    Publish(root + "/src" + asset, files, www + "/Windows", "1.0", asset);
  }
  e2e::Result Run(int frames = 120, const std::vector<std::string>& extra = {}) {
    return RunDesktop(pkg, data, nginx->Url(""), extra, frames);
  }
  std::vector<std::string> Gets() const { return LoggedGets(root + "/nginx/access.log"); }
  std::string Log() const { return e2e::ReadFile(data + "/log/log1.txt"); }
};

Files Release(const std::string& mode, const std::string& tag) {
  return {{"mode.ab", mode}, {"art.ab", Bytes("art-" + tag, 3000)}, {"same.ab", Bytes("same", 2000)}};
}

// Guards against a broken release that keeps every later start failing, against a
// rollback that loses the earlier files (from an earlier update or from the
// package), against fetching the refused release again, and against a good release
// afterwards that leaves the kept files behind.
TEST(InstallerRecovery, FailingReleaseIsRolledBackAndRefusedUntilAnotherIsPublished) {
  struct Case {
    const char* name;
    const char* failure;  // the mode of the broken release
    bool earlierUpdate;   // the data directory holds an update before the broken one
  };
  for (const Case& c : {Case{"error after an update", "error", true}, Case{"crash from the package", "crash", false}}) {
    SCOPED_TRACE(c.name);
    RecoverySite site(std::string("installer_recovery_") + c.failure);
    Files package = Release("good0", "0");
    WritePackage(site.pkg, "1.0|1.0.0.0", package);
    WriteModeMain(site.pkg, site.data);
    Files good = package;
    if (c.earlierUpdate) {
      good = Release("good1", "1");
      site.Release("1.0.0.1", good);
      e2e::Result r = site.Run();
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_NE(r.out.find("world mode good1"), std::string::npos) << r.out;
      ASSERT_FALSE(fs::exists(site.data + "/.previous"));
    }
    Files before = DataFiles(site.data);
    // The update records the package's version before it replaces anything.
    if (!c.earlierUpdate) before["version.txt"] = "1.0|1.0.0.0";

    site.Release("1.0.0.2", Release(c.failure, "2"));
    for (int start = 1; start <= 2; ++start) {
      e2e::Result r = site.Run(45);
      if (std::string(c.failure) == "crash") {
        EXPECT_EQ(r.status, 128 + 9) << start;  // what it printed may be lost with it
      } else {
        EXPECT_NE(r.out.find("world mode error"), std::string::npos) << start << r.out;
      }
      EXPECT_EQ(DataFiles(site.data)["version.txt"], "1.0|1.0.0.2") << start;
      EXPECT_TRUE(fs::is_directory(site.data + "/.previous")) << start;
    }

    const std::size_t gets = site.Gets().size();
    testsupport::TestHttpServer collector;
    collector.Serve("/skerlLog/", {.body = "ok"});
    e2e::Result third = site.Run(120, {"--set", "logCollector=" + collector.Url("/skerlLog/")});
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.out.find(std::string("world mode ") + good.at("mode.ab")), std::string::npos) << third.out;
    EXPECT_NE(site.Log().find("Update 1.0.0.2 rolled back after 2 failed launches"), std::string::npos);
    std::vector<testsupport::RecordedRequest> reports = collector.Requests();
    ASSERT_EQ(reports.size(), 1u) << "the rollback is reported once";
    EXPECT_EQ(reports[0].method, "POST");
    EXPECT_NE(reports[0].body.find("rolled"), std::string::npos) << reports[0].body;
    Files restored = DataFiles(site.data);
    restored.erase("launch_state.txt");
    EXPECT_EQ(restored, before);
    EXPECT_FALSE(fs::exists(site.data + "/.previous"));
    const std::vector<std::string> all = site.Gets();
    std::vector<std::string> since(all.begin() + static_cast<long>(gets), all.end());
    EXPECT_EQ(since, (std::vector<std::string>{"/Windows/version.txt", "/Windows/dlc.txt"}));

    // The refusal holds for later starts too.
    e2e::Result fourth = site.Run();
    EXPECT_NE(fourth.out.find(std::string("world mode ") + good.at("mode.ab")), std::string::npos) << fourth.out;

    // A fixed release updates, settles and leaves nothing of recovery behind.
    Files fixed = Release("good3", "3");
    site.Release("1.0.0.3", fixed);
    e2e::Result fifth = site.Run();
    ASSERT_EQ(fifth.status, 0) << fifth.err;
    EXPECT_NE(fifth.out.find("world mode good3"), std::string::npos) << fifth.out;
    Files after = DataFiles(site.data);
    EXPECT_EQ(after["version.txt"], "1.0|1.0.0.3");
    for (const auto& [name, bytes] : fixed)
      if (package.at(name) != bytes) {
        EXPECT_EQ(after[name], bytes) << name;
      }
    EXPECT_FALSE(after.count("launch_state.txt"));
    EXPECT_FALSE(fs::exists(site.data + "/.previous"));
  }
}

// Guards against a refusal that outlives what it refuses: after the server goes back
// to the release the device runs (the versions are then equal and nothing is
// fetched), the refused version text is an update like any other again.
TEST(InstallerRecovery, RefusalLiftsWhenTheServerGoesBackToAnEarlierVersion) {
  RecoverySite site("installer_recovery_lifted");
  const Files package = Release("good0", "0");
  WritePackage(site.pkg, "1.0|1.0.0.0", package);
  WriteModeMain(site.pkg, site.data);
  const Files broken = Release("error", "2");
  site.Release("1.0.0.2", broken);
  site.Run(45);
  site.Run(45);
  ASSERT_EQ(site.Run().status, 0);
  ASSERT_NE(site.Log().find("Update 1.0.0.2 rolled back after 2 failed launches"), std::string::npos);

  site.Release("1.0.0.0", package);
  e2e::Result back = site.Run();
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_NE(back.out.find("world mode good0"), std::string::npos) << back.out;
  EXPECT_FALSE(fs::exists(site.data + "/launch_state.txt")) << "the refusal is lifted";

  site.Release("1.0.0.2", broken);
  e2e::Result again = site.Run(45);
  EXPECT_NE(again.out.find("world mode error"), std::string::npos) << again.out;
  EXPECT_EQ(DataFiles(site.data)["version.txt"], "1.0|1.0.0.2");
}

// Guards against a rollback cut off by a kill leaving a mix of both releases: the
// start that restores is killed at each of its renames in turn (strace injects the
// SIGKILL) until a start has fewer renames than that, and the next start still ends at
// the earlier release.
TEST(InstallerRecovery, KilledDuringTheRollbackConverges) {
  int at = 1;
  for (bool killed = true; killed; ++at) {
    SCOPED_TRACE(at);
    RecoverySite site("installer_recovery_killed_" + std::to_string(at));
    WritePackage(site.pkg, "1.0|1.0.0.0", Release("good0", "0"));
    WriteModeMain(site.pkg, site.data);
    const Files good = Release("good1", "1");
    site.Release("1.0.0.1", good);
    ASSERT_EQ(site.Run().status, 0);
    const Files before = DataFiles(site.data);
    site.Release("1.0.0.2", Release("error", "2"));
    site.Run(45);
    site.Run(45);

    const std::string command =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -o /dev/null -e trace=rename "
        "-e inject=rename:signal=KILL:when=" +
        std::to_string(at) + " '" + std::string(CONCH_BIN) + "' run '" + site.pkg + "' --platform desktop --data '" +
        site.data + "' --quiet --frames 120 --set 'localAreaNetwork=" + site.nginx->Url("") + "' >/dev/null 2>&1";
    killed = std::system(command.c_str()) != 0;

    e2e::Result r = site.Run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("world mode good1"), std::string::npos) << r.out;
    Files restored = DataFiles(site.data);
    restored.erase("launch_state.txt");
    EXPECT_EQ(restored, before);
    EXPECT_FALSE(fs::exists(site.data + "/.previous"));
  }
  EXPECT_GT(at, 4) << "the rollback moves three files and writes the launch record";
}

}  // namespace
