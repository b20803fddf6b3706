#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>

#include "installer_fixture.h"
#include "support/nginx_server.h"
#include "support/serve_process.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;

struct Site {
  std::string root, www, work;
  std::unique_ptr<testsupport::NginxServer> nginx;
  explicit Site(const std::string& name) : root(e2e::ScratchDir(name)) {
    www = root + "/www";
    work = root + "/nginx";
    fs::create_directories(www);
    fs::create_directories(work);
  }
  void Start() { nginx = std::make_unique<testsupport::NginxServer>(www, work, AccessLogConfig(work + "/access.log")); }
  std::string Url() const { return nginx->Url(""); }
  std::vector<std::string> Gets() const { return LoggedGets(work + "/access.log"); }
};

std::string Name(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "f%03d.ab", i);
  return buf;
}

// Guards against the diff fetching what the package or the data directory already
// holds, keeping stale or on-demand copies, fetching a file twice, or leaving the
// version text behind: a package at 1.0|1 updated to 1.0|2 with 200 files.
TEST(InstallerUpdate, PackageAtV1UpdatedToV2) {
  Site site("installer_v1_v2");
  Files server, package, data;
  for (int i = 0; i < 200; ++i) server[Name(i)] = Bytes("v2-" + Name(i), 512 + static_cast<std::size_t>(i) * 37);
  for (int i = 0; i < 30; ++i) package[Name(i)] = server[Name(i)];               // shipped, same digest
  for (int i = 30; i < 40; ++i) package[Name(i)] = Bytes("v1-" + Name(i), 700);  // shipped, older
  for (int i = 40; i < 60; ++i) data[Name(i)] = Bytes("stale-" + Name(i), 300);  // stale in the data dir
  for (int i = 60; i < 70; ++i) data[Name(i)] = server[Name(i)];                 // current in the data dir
  data[Name(195)] = Bytes("stale-dlc", 100);                                     // on demand, stale
  data[Name(196)] = server[Name(196)];                                           // on demand, current
  data["extra.ab"] = "not listed by the server";
  data["version.txt"] = "1.0|1";
  std::vector<std::string> dlc;
  for (int i = 190; i < 200; ++i) dlc.push_back(Name(i));

  Publish(site.root + "/src", server, site.www + "/Windows", "1.0", "2", dlc);
  std::string pkg = site.root + "/package", dir = site.root + "/data";
  WritePackage(pkg, "1.0|1", package);
  for (const auto& [name, bytes] : data) e2e::WriteFile(dir + "/" + name, bytes);
  site.Start();

  e2e::Result r = RunDesktop(pkg, dir, site.Url(), {"--trace", site.root + "/trace.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("下载资源文件完成"), std::string::npos);
  std::string trace = e2e::ReadFile(site.root + "/trace.json");
  for (const char* span :
       {"\"InstallerBegin\"", "\"InstallerClearOldVersionDownloadFile\"", "\"InstallerHash\"", "\"CoDownloadFile\"",
        "\"InstallerDiffMd5\"", "\"InstallerDownload\"", "\"download f030.ab\"", "\"download f189.ab\""})
    EXPECT_NE(trace.find(span), std::string::npos) << span;
  std::string log = e2e::ReadFile(dir + "/log/log1.txt");
  EXPECT_NE(log.find("downloadCount=150"), std::string::npos) << log;

  Files after = DataFiles(dir);
  EXPECT_EQ(after["version.txt"], "1.0|2");
  EXPECT_EQ(after["extra.ab"], "not listed by the server");
  for (int i = 0; i < 190; ++i) {
    if (i < 30) {
      EXPECT_FALSE(after.count(Name(i))) << Name(i) << " ships in the package";
      continue;
    }
    EXPECT_EQ(after[Name(i)], server[Name(i)]) << Name(i);
  }
  EXPECT_FALSE(after.count(Name(195))) << "a stale on-demand file is deleted";
  EXPECT_EQ(after[Name(196)], server[Name(196)]);
  EXPECT_FALSE(after.count(Name(191))) << "an absent on-demand file stays absent";

  std::vector<std::string> gets = site.Gets();
  std::vector<std::string> resources;
  for (const std::string& g : gets)
    if (g.rfind("/Windows/ABWorld/", 0) == 0) resources.push_back(g.substr(17));
  std::sort(resources.begin(), resources.end());
  std::vector<std::string> expected;
  for (int i = 30; i < 60; ++i) expected.push_back(Name(i));
  for (int i = 70; i < 190; ++i) expected.push_back(Name(i));
  EXPECT_EQ(resources, expected);
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/Windows/files.txt"), 1);

  // The second start finds everything current and starts at once.
  std::size_t before = gets.size();
  e2e::Result again = RunDesktop(pkg, dir, site.Url());
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("本地游戏资源已更新到最新"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("world started"), std::string::npos);
  gets = site.Gets();
  EXPECT_EQ(std::vector<std::string>(gets.begin() + static_cast<long>(before), gets.end()),
            (std::vector<std::string>{"/Windows/version.txt", "/Windows/dlc.txt"}));
}

// Guards against names pasted into the address unescaped: curl refusing a space, "#"
// and "?" asking for another path, and "%20" decoded by the server into another
// file, each retried for ever. nginx and conch serve decode each name back to the
// published file and ignore the cache key after it.
TEST(InstallerUpdate, NamesThatNeedEscapingArriveByteForByte) {
  for (bool serve : {false, true}) {
    SCOPED_TRACE(serve ? "conch serve" : "nginx");
    Site site(serve ? "installer_escaped_names_serve" : "installer_escaped_names");
    Files server;
    for (const char* name : {"a b.ab", "a#b.ab", "q?x.ab", "p%20q.ab", "p q.ab", "中文 资源.ab", "plain.ab"})
      server[name] = Bytes(name, 3000);
    Publish(site.root + "/src", server, site.www + "/Windows", "1.0", "2");
    std::string pkg = site.root + "/package", dir = site.root + "/data";
    WritePackage(pkg, "1.0|1");
    std::unique_ptr<testsupport::ServeProcess> conchServe;
    if (serve)
      conchServe = std::make_unique<testsupport::ServeProcess>(CONCH_BIN, site.www, site.root + "/serve.txt");
    else
      site.Start();
    e2e::Result r = RunDesktop(pkg, dir, serve ? conchServe->Url("") : site.Url(), {}, 300);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
    Files after = DataFiles(dir);
    for (const auto& [name, bytes] : server) EXPECT_EQ(Md5(after[name]), Md5(bytes)) << name;
    if (serve) continue;  // nginx's access log shows each request as sent
    // Each name is asked for by its MD5 and each manifest by the version text, and
    // the key never mixes with the escaped name.
    std::vector<std::string> gets = LoggedTargets(site.work + "/access.log");
    for (const auto& [escaped, name] : std::vector<std::pair<std::string, std::string>>{
             {"/Windows/ABWorld/a%20b.ab", "a b.ab"},
             {"/Windows/ABWorld/a%23b.ab", "a#b.ab"},
             {"/Windows/ABWorld/q%3Fx.ab", "q?x.ab"},
             {"/Windows/ABWorld/p%2520q.ab", "p%20q.ab"},
             {"/Windows/ABWorld/%E4%B8%AD%E6%96%87%20%E8%B5%84%E6%BA%90.ab", "中文 资源.ab"}})
      EXPECT_EQ(std::count(gets.begin(), gets.end(), escaped + "?md5=" + Md5(server[name])), 1) << escaped;
    for (const char* manifest : {"/Windows/version.txt", "/Windows/dlc.txt?v=1.0%7C2", "/Windows/files.txt?v=1.0%7C2"})
      EXPECT_EQ(std::count(gets.begin(), gets.end(), manifest), 1) << manifest;
  }
}

// Guards against a version text that says an update is complete while its files may
// still be only in memory (a power loss then keeps the version and loses the data),
// and against the update marker written after the first file or removed before the
// version: the file system calls of a run, as strace sees them, come in this order.
TEST(InstallerUpdate, FilesAreDurableBeforeTheVersionAndTheMarkerSpansTheUpdate) {
  Site site("installer_durable_order");
  Files server;
  for (int i = 0; i < 20; ++i) server[Name(i)] = Bytes("durable-" + Name(i), 5000);
  Publish(site.root + "/src", server, site.www + "/Windows", "1.0", "2");
  std::string pkg = site.root + "/package", dir = site.root + "/data", calls = site.root + "/calls.txt";
  WritePackage(pkg, "1.0|1");
  site.Start();
  // The leak checker cannot run under ptrace; the other tests run conch without it.
  std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -s 1024 -o '" +
                        calls + "' -e trace=rename,renameat,renameat2,linkat,syncfs,unlink,unlinkat '" +
                        std::string(CONCH_BIN) + "' run '" + pkg + "' --platform desktop --data '" + dir +
                        "' --quiet --frames 600 --set 'localAreaNetwork=" + site.Url() + "' >'" + site.root +
                        "/out.txt' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << e2e::ReadFile(site.root + "/out.txt");
  EXPECT_EQ(DataFiles(dir).size(), server.size() + 1);

  std::ifstream in(calls);
  std::string line;
  long n = 0, markerWritten = -1, firstFile = -1, lastFile = -1, flushed = -1, versionWritten = -1, markerRemoved = -1;
  while (std::getline(in, line)) {
    ++n;
    bool rename = line.find("rename") != std::string::npos;
    // A file lands by a rename of its temporary name, or as an unnamed file linked.
    bool linked = line.find("linkat(") != std::string::npos && line.find(".ab\"") != std::string::npos &&
                  line.find("= -1") == std::string::npos;
    if (linked || (rename && line.find(".ab.downloading\"") != std::string::npos)) {
      if (firstFile < 0) firstFile = n;
      lastFile = n;
    } else if (rename && line.find("update_in_progress.txt.downloading\"") != std::string::npos) {
      markerWritten = n;
    } else if (rename && line.find("version.txt.downloading\"") != std::string::npos) {
      versionWritten = n;
    } else if (line.find("syncfs(") != std::string::npos) {
      flushed = n;
    } else if (line.find("unlink") != std::string::npos && line.find("update_in_progress.txt\"") != std::string::npos) {
      markerRemoved = n;
    }
  }
  ASSERT_GT(firstFile, 0) << e2e::ReadFile(calls);
  EXPECT_LT(markerWritten, firstFile);
  EXPECT_GT(markerWritten, 0);
  EXPECT_LT(lastFile, flushed);
  EXPECT_LT(flushed, versionWritten);
  EXPECT_LT(versionWritten, markerRemoved);
}

// Guards against an update that holds on to the manifest it started with while the
// server switches to the next release: every later file mismatches and is retried
// until a restart. The release goes live after 8 of 20 files (responses paced so the
// switch falls mid-update); the run follows it to the new release without a restart.
TEST(InstallerUpdate, ReleaseSwitchedMidUpdateIsFollowed) {
  Site site("installer_release_switch");
  Files v1, v2;
  for (int i = 0; i < 20; ++i) {
    v1[Name(i)] = Bytes("switch-v1-" + Name(i), 512 << 10);
    v2[Name(i)] = Bytes("switch-v2-" + Name(i), 512 << 10);
  }
  v2.erase(Name(19));  // withdrawn by the new release
  Publish(site.root + "/src1", v1, site.www + "/Windows", "1.0", "1.0.0.1");
  std::string pkg = site.root + "/package", dir = site.root + "/data";
  WritePackage(pkg, "1.0|1.0.0.0");
  site.nginx = std::make_unique<testsupport::NginxServer>(
      site.www, site.work, AccessLogConfig(site.work + "/access.log") + "limit_rate 256k;\n");
  pid_t pid = e2e::StartConch({"run", pkg, "--platform", "desktop", "--data", dir, "--quiet", "--frames", "1800",
                               "--set", "localAreaNetwork=" + site.Url()});
  auto resources = [&] {
    std::vector<std::string> gets = site.Gets();
    return std::count_if(gets.begin(), gets.end(), [](const std::string& g) { return g.find("/ABWorld/") != g.npos; });
  };
  ASSERT_TRUE(testsupport::WaitFor([&] { return resources() >= 8; }));
  Publish(site.root + "/src2", v2, site.www + "/next", "1.0", "1.0.0.2");
  fs::rename(site.www + "/Windows", site.www + "/old");
  fs::rename(site.www + "/next", site.www + "/Windows");
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  Files after = DataFiles(dir);
  EXPECT_EQ(after["version.txt"], "1.0|1.0.0.2");
  for (const auto& [name, bytes] : v2) EXPECT_EQ(Md5(after[name]), Md5(bytes)) << name;
  EXPECT_FALSE(after.count(Name(19))) << "a file of the old release the new one does not list";
  std::string log = e2e::ReadFile(dir + "/log/log1.txt");
  EXPECT_NE(log.find("InstallerUpdate release changed from 1.0|1.0.0.1 to 1.0|1.0.0.2"), std::string::npos) << log;
}

// Guards against equal versions fetching the manifest or skipping a step of the count.
TEST(InstallerUpdate, EqualVersionsStartAtOnce) {
  Site site("installer_equal");
  Publish(site.root + "/src", {{"a.ab", "aaa"}}, site.www + "/Windows", "1.0", "1.0.7");
  std::string pkg = site.root + "/package";
  WritePackage(pkg, " 1.0 | 1.0.7\n");
  site.Start();
  e2e::Result r = RunDesktop(pkg, site.root + "/data", site.Url());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* p : {" 25% ", " 50% ", " 75% ", " 100% 本地游戏资源已更新到最新", "world started"})
    EXPECT_NE(r.out.find(p), std::string::npos) << p << "\n" << r.out;
  EXPECT_EQ(site.Gets(), (std::vector<std::string>{"/Windows/version.txt", "/Windows/dlc.txt"}));
  EXPECT_FALSE(fs::exists(site.root + "/data/version.txt"));
}

// Guards against a desktop player going on with resources of another package version.
TEST(InstallerUpdate, PackageVersionChangeStopsOnDesktop) {
  Site site("installer_package_old");
  Publish(site.root + "/src", {{"a.ab", "aaa"}}, site.www + "/Windows", "1.1", "1");
  std::string pkg = site.root + "/package";
  WritePackage(pkg, "1.0|1");
  site.Start();
  e2e::Result r = RunDesktop(pkg, site.root + "/data", site.Url(), {}, 45);
  EXPECT_NE(r.out.find("游戏安装包过期，请下载最新的安装包"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("world started"), std::string::npos);
  EXPECT_NE(e2e::ReadFile(site.root + "/data/log/log1.txt").find("[ERROR] Package Old"), std::string::npos);
  auto gets = site.Gets();
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/Windows/files.txt"), 0);
}

// Guards against a new package keeping the downloads of the old one.
TEST(InstallerUpdate, NewPackageDiscardsOldDownloads) {
  Site site("installer_new_package");
  Publish(site.root + "/src", {{"a.ab", "new a"}}, site.www + "/Windows", "2.0", "2.0");
  std::string pkg = site.root + "/package", dir = site.root + "/data";
  WritePackage(pkg, "2.0|2.0", {{"a.ab", "new a"}});
  e2e::WriteFile(dir + "/a.ab", "old a");
  e2e::WriteFile(dir + "/version.txt", "1.0|1.5");
  site.Start();
  e2e::Result r = RunDesktop(pkg, dir, site.Url());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("本地游戏资源已更新到最新"), std::string::npos) << r.out;
  EXPECT_TRUE(DataFiles(dir).empty());
  std::string log = e2e::ReadFile(dir + "/log/log1.txt");
  EXPECT_NE(log.find("[1/2] InstallerClear aFile=" + dir + "/a.ab"), std::string::npos) << log;
  EXPECT_NE(log.find("[2/2] InstallerClear aFile=" + dir + "/version.txt"), std::string::npos);
}

}  // namespace

// Guards against the content server's private CA being ignored, a download per
// connection, or a missing CA file passing unnoticed: 300 files over HTTPS with
// HTTP/2 from nginx, trusted through the caFile setting, land byte for byte over
// one connection; a caFile that is not there is a bad setting.
TEST(InstallerUpdate, OverHttpsWithAPrivateCa) {
  Site site("installer_https");
  Files server;
  for (int i = 0; i < 300; ++i) server[Name(i)] = Bytes("tls-" + Name(i), 2000 + static_cast<std::size_t>(i) * 13);
  Publish(site.root + "/src", server, site.www + "/Windows", "1.0", "2");
  std::string pkg = site.root + "/package", dir = site.root + "/data";
  WritePackage(pkg, "1.0|1");
  const testsupport::CertFiles cert = testsupport::MakeSelfSignedCert(site.root + "/cert");
  testsupport::NginxServer nginx(site.www, site.work, testsupport::NginxServer::Tls{cert, true});

  e2e::Result bad = RunDesktop(pkg, dir, nginx.Url(""), {"--set", "caFile=" + site.root + "/none.pem"});
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.err.find("caFile"), std::string::npos) << bad.err;

  e2e::Result r = RunDesktop(pkg, dir, nginx.Url(""), {"--set", "caFile=" + cert.cert.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
  Files after = DataFiles(dir);
  EXPECT_EQ(after["version.txt"], "1.0|2");
  for (const auto& [name, bytes] : server) EXPECT_EQ(after[name], bytes) << name;
  EXPECT_GE(nginx.RequestsSeen(), 300);
  // One for every download; the optional patch list comes through the engine's web
  // request, a client with a connection of its own.
  EXPECT_LE(nginx.ConnectionsSeen(), 2);
}
