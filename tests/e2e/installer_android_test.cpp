#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "installer_fixture.h"
#include "support/http_test_server.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;

// An application package at 1.0 and a content server that announces 2.0 with the
// package for it below t3/apk.
struct AndroidSite {
  std::string root, www, apk;
  std::unique_ptr<testsupport::NginxServer> nginx;
  std::string identifier;
  explicit AndroidSite(const std::string& name, const std::string& serverVersion = "2.0",
                       bool placeServerPackage = true, const std::string& identifier = "com.brinko.zt.vivo")
      : root(e2e::ScratchDir(name)), www(root + "/www"), apk(root + "/game.apk"), identifier(identifier) {
    std::string pkg = root + "/package";
    WritePackage(pkg, "1.0|1");
    Publish(root + "/src", {{"a.ab", "aaa"}}, root + "/unused", "1.0", "1", {}, {"--package", pkg, "--apk", apk});
    Publish(root + "/src", {{"a.ab", "aaa"}}, www + "/Android/com.brinko.zt.vivo", serverVersion, "1", {},
            placeServerPackage
                ? std::vector<std::string>{"--package", pkg, "--apk-dir", www + "/t3/apk", "--identifier", identifier}
                : std::vector<std::string>{});
    fs::create_directories(root + "/nginx");
    nginx = std::make_unique<testsupport::NginxServer>(www, root + "/nginx");
  }
  e2e::Result Run(int apiLevel) {
    return e2e::RunConch({"run", apk, "--platform", "android", "--data", root + "/data", "--quiet", "--frames", "60",
                          "--set", "cdnDomainName=" + nginx->Url(""), "--set", "apiLevel=" + std::to_string(apiLevel),
                          "--set", "identifier=" + identifier});
  }
};

// Guards against the package hand-over using the wrong address kind for the API level,
// a missing flag or an explicit activity where none belongs.
TEST(InstallerAndroid, PackageDownloadedAndHandedOver) {
  struct Case {
    int api;
    std::string data;
    int flags;
    std::string cls;
  } cases[] = {
      {23, "file://", 0x10000000, "com.android.packageinstaller.PackageInstallerActivity"},
      {30, "content://com.brinko.zt.vivo.fileprovider/data/com.brinko.zt.vivo_2.0.apk", 0x10000001, ""},
  };
  for (const Case& c : cases) {
    AndroidSite site("installer_android_" + std::to_string(c.api));
    e2e::Result r = site.Run(c.api);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("安装APK包完成"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("world started"), std::string::npos);
    std::string downloaded = site.root + "/data/com.brinko.zt.vivo_2.0.apk";
    EXPECT_EQ(e2e::ReadFile(downloaded), e2e::ReadFile(site.www + "/t3/apk/com.brinko.zt.vivo_2.0.apk"));
    std::string lines = e2e::ReadFile(site.root + "/data/android/activities.jsonl");
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    auto intent = nlohmann::json::parse(lines);
    EXPECT_EQ(intent["action"], "android.intent.action.VIEW");
    EXPECT_EQ(intent["type"], "application/vnd.android.package-archive");
    EXPECT_EQ(intent["flags"], c.flags);
    EXPECT_EQ(intent["class"], c.cls);
    std::string data = intent["data"];
    if (c.api <= 23)
      EXPECT_EQ(data, "file://" + fs::canonical(downloaded).string());
    else
      EXPECT_EQ(data, c.data);
    std::string log = e2e::ReadFile(site.root + "/data/log/log1.txt");
    EXPECT_NE(log.find("installAPK androidAPILevel=" + std::to_string(c.api)), std::string::npos);
    EXPECT_NE(log.find("startActivity intent="), std::string::npos);
  }
}

// Guards against the package file named with the fixed identifier instead of the
// application's: the run must ask for the file that publish placed for it, while the
// content folder stays the fixed one.
TEST(InstallerAndroid, PackageFileCarriesTheApplicationIdentifier) {
  AndroidSite site("installer_android_identifier", "2.0", true, "com.other.game");
  e2e::Result r = site.Run(30);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("安装APK包完成"), std::string::npos) << r.out;
  std::string downloaded = site.root + "/data/com.other.game_2.0.apk";
  EXPECT_EQ(e2e::ReadFile(downloaded), e2e::ReadFile(site.www + "/t3/apk/com.other.game_2.0.apk"));
  auto intent = nlohmann::json::parse(e2e::ReadFile(site.root + "/data/android/activities.jsonl"));
  EXPECT_EQ(intent["data"], "content://com.other.game.fileprovider/data/com.other.game_2.0.apk");
  EXPECT_NE(e2e::ReadFile(site.root + "/data/log/log1.txt").find("fileApk=com.other.game_2.0.apk"), std::string::npos);
}

// Guards against an update that goes on without a package on the server, or a server
// version that names a file outside the data directory.
TEST(InstallerAndroid, MissingOrUnsafePackageFails) {
  {
    AndroidSite site("installer_android_missing", "3.0", false);
    e2e::Result r = site.Run(30);
    EXPECT_NE(r.out.find("APK包更新 com.brinko.zt.vivo_3.0.apk 失败"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(site.root + "/data/android/activities.jsonl"));
  }
  {
    AndroidSite site("installer_android_unsafe", "1.0", false);
    e2e::WriteFile(site.www + "/Android/com.brinko.zt.vivo/version.txt", "../../evil|1");
    e2e::Result r = site.Run(30);
    EXPECT_NE(r.out.find("APK包更新 com.brinko.zt.vivo_../../evil.apk 失败"), std::string::npos) << r.out;
    EXPECT_NE(e2e::ReadFile(site.root + "/data/log/log1.txt").find("InstallerApk refused package version=../../evil"),
              std::string::npos);
  }
}

// Guards against the package's own files not being read out of the application package.
TEST(InstallerAndroid, EqualVersionsRunTheScriptsOfThePackage) {
  AndroidSite site("installer_android_equal", "1.0", false);
  e2e::Result r = site.Run(30);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Version 1.0|1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
}

// Guards against handing over a package that did not arrive whole: a connection cut
// mid-body, and a body shorter than the size the server announced.
TEST(InstallerAndroid, IncompletePackageIsDeletedNotInstalled) {
  for (bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut" : "short");
    AndroidSite site(cut ? "installer_android_cut" : "installer_android_short");
    std::string full = Bytes("package", 200000);
    testsupport::TestHttpServer server;
    for (const char* name : {"version.txt", "dlc.txt", "files.txt"})
      server.Serve(std::string("/Android/com.brinko.zt.vivo/") + name,
                   {.body = e2e::ReadFile(site.www + "/Android/com.brinko.zt.vivo/" + name)});
    const std::string apk = "/t3/apk/com.brinko.zt.vivo_2.0.apk";
    server.Serve(apk, {.body = full, .cutAfter = cut ? full.size() / 2 : testsupport::Route::kNever});
    if (!cut)
      server.OnRequest([&](const testsupport::RecordedRequest& r) {
        if (r.path == apk) server.Serve(apk, {.body = r.method == "HEAD" ? full : full.substr(0, 1000)});
      });
    e2e::Result r =
        e2e::RunConch({"run", site.apk, "--platform", "android", "--data", site.root + "/data", "--quiet", "--frames",
                       "60", "--set", "cdnDomainName=" + server.Url(""), "--set", "apiLevel=30"});
    EXPECT_NE(r.out.find("APK包更新 com.brinko.zt.vivo_2.0.apk 失败"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("开始安装APK包"), std::string::npos);
    EXPECT_FALSE(fs::exists(site.root + "/data/com.brinko.zt.vivo_2.0.apk"));
    EXPECT_FALSE(fs::exists(site.root + "/data/android/activities.jsonl"));
    EXPECT_NE(e2e::ReadFile(site.root + "/data/log/log1.txt").find("Download Apk error="), std::string::npos);
  }
}

// Guards against a package download on a full disk passing as a success: the tail
// that only the final close writes is lost, the byte count still matches, and the
// truncated package must not be handed to the installer. The disk is a file-size
// limit that conch inherits (with SIGXFSZ ignored, so a write fails with EFBIG).
TEST(InstallerAndroid, PackageOnAFullDiskFailsAndIsRemoved) {
  AndroidSite site("installer_android_full_disk");
  const std::string full = Bytes("package", 200000);
  testsupport::TestHttpServer server;
  for (const char* name : {"version.txt", "dlc.txt", "files.txt"})
    server.Serve(std::string("/Android/com.brinko.zt.vivo/") + name,
                 {.body = e2e::ReadFile(site.www + "/Android/com.brinko.zt.vivo/" + name)});
  server.Serve("/t3/apk/com.brinko.zt.vivo_2.0.apk", {.body = full});
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = full.size() - 50;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  e2e::Result r = e2e::RunConch({"run", site.apk, "--platform", "android", "--data", site.root + "/data", "--quiet",
                                 "--frames", "60", "--set", "cdnDomainName=" + server.Url(""), "--set", "apiLevel=30"});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(r.out.find("APK包更新 com.brinko.zt.vivo_2.0.apk 失败"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("开始安装APK包"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(site.root + "/data/com.brinko.zt.vivo_2.0.apk"));
  EXPECT_FALSE(fs::exists(site.root + "/data/android/activities.jsonl"));
  EXPECT_NE(e2e::ReadFile(site.root + "/data/log/log1.txt").find("File too large"), std::string::npos);
}

// The largest percentage the output shows.
int LargestPercent(const std::string& out) {
  int largest = 0;
  for (std::size_t at = out.find('%'); at != std::string::npos; at = out.find('%', at + 1)) {
    std::size_t begin = at;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(out[begin - 1]))) --begin;
    if (begin < at) largest = std::max(largest, std::stoi(out.substr(begin, at - begin)));
  }
  return largest;
}

// Guards against the package download filling the disk: a package larger than the
// data quota, or one announced at 10 GiB, is refused before its first byte with the
// storage hint, and a body that grows past the size the query announced stops there
// (the bar never passes 100%) and is removed.
TEST(InstallerAndroid, PackageIsBoundedByTheQuotaAndTheAnnouncedSize) {
  const std::string full = Bytes("package", 3 << 20);
  const std::string apk = "/t3/apk/com.brinko.zt.vivo_2.0.apk";
  struct Case {
    const char* name;
    testsupport::Route head, get;
    bool refusedAtStart;
  };
  const Case cases[] = {
      {"over the quota", {.body = full}, {.body = full}, true},
      {"10 GiB", {.body = full, .announcedLength = std::uint64_t{10} << 30}, {.body = full}, true},
      {"endless body", {.body = full.substr(0, 200000)}, {.body = full, .endless = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AndroidSite site(std::string("installer_android_bounded_") + (c.refusedAtStart ? "refused" : "endless"));
    testsupport::TestHttpServer server;
    for (const char* name : {"version.txt", "dlc.txt", "files.txt"})
      server.Serve(std::string("/Android/com.brinko.zt.vivo/") + name,
                   {.body = e2e::ReadFile(site.www + "/Android/com.brinko.zt.vivo/" + name)});
    server.Serve(apk, c.head);
    server.OnRequest([&](const testsupport::RecordedRequest& r) {
      if (r.path == apk) server.Serve(apk, r.method == "HEAD" ? c.head : c.get);
    });
    e2e::Result r = e2e::RunConch({"run", site.apk, "--platform", "android", "--data", site.root + "/data", "--quiet",
                                   "--frames", "120", "--set", "cdnDomainName=" + server.Url(""), "--set",
                                   "apiLevel=30", "--set", "dataQuota=2000000"});
    EXPECT_EQ(r.out.find("开始安装APK包"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(site.root + "/data/com.brinko.zt.vivo_2.0.apk"));
    EXPECT_LE(LargestPercent(r.out), 100) << r.out;
    if (c.refusedAtStart) {
      EXPECT_NE(r.out.find("存储空间不足, 需要"), std::string::npos) << r.out;
      EXPECT_EQ(server.Count("GET", apk), 0);
    } else {
      EXPECT_NE(r.out.find("APK包更新 com.brinko.zt.vivo_2.0.apk 失败"), std::string::npos) << r.out;
      EXPECT_NE(e2e::ReadFile(site.root + "/data/log/log1.txt").find("the body passes the expected size 200000"),
                std::string::npos);
    }
  }
}

}  // namespace
