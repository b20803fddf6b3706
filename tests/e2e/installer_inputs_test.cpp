#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "installer_fixture.h"
#include "support/http_test_server.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;

struct Site {
  std::string root, www, pkg, data;
  std::unique_ptr<testsupport::NginxServer> nginx;
  explicit Site(const std::string& name)
      : root(e2e::ScratchDir(name)), www(root + "/www"), pkg(root + "/package"), data(root + "/data") {
    fs::create_directories(root + "/nginx");
    fs::create_directories(www);
  }
  void Start() { nginx = std::make_unique<testsupport::NginxServer>(www, root + "/nginx"); }
  e2e::Result Run(const std::vector<std::string>& extra = {}, int frames = 1800) {
    return RunDesktop(pkg, data, nginx->Url(""), extra, frames);
  }
};

// Guards against content whose texts were not written by the holder of the key being
// installed, and against a key that breaks unsigned deployments.
TEST(InstallerInputs, SignedContentIsCheckedWhenAKeyIsSet) {
  Site site("installer_signed");
  e2e::WriteFile(site.root + "/key.pem", kTestSignKey);
  Publish(site.root + "/src", {{"a.ab", "signed a"}}, site.www + "/Windows", "1.0", "2", {},
          {"--sign-key", site.root + "/key.pem"});
  e2e::Result pub = e2e::RunConch({"publish", site.root + "/src", site.www + "/Windows", "--package-version", "1.0",
                                   "--asset-version", "2", "--sign-key", site.root + "/key.pem"});
  ASSERT_EQ(pub.status, 0) << pub.err;
  std::string key = pub.out.substr(pub.out.find("public key ") + 11);
  key = key.substr(0, key.find('\n'));
  WritePackage(site.pkg, "1.0|1");
  site.Start();

  e2e::Result good = site.Run({"--set", "contentPublicKey=" + key});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_NE(good.out.find("world started"), std::string::npos) << good.out;
  EXPECT_EQ(e2e::ReadFile(site.data + "/a.ab"), "signed a");

  fs::remove_all(site.data);
  e2e::WriteFile(site.www + "/Windows/files.txt", "a.ab|" + Md5("evil") + "|4\n");
  e2e::WriteFile(site.www + "/Windows/ABWorld/a.ab", "evil");
  e2e::Result bad = site.Run({"--set", "contentPublicKey=" + key}, 60);
  EXPECT_NE(bad.out.find("资源校验失败"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("world started"), std::string::npos);
  EXPECT_FALSE(fs::exists(site.data + "/a.ab"));
  EXPECT_NE(e2e::ReadFile(site.data + "/log/log1.txt").find("signature of files.txt refused"), std::string::npos);

  fs::remove_all(site.data);
  e2e::Result unsigned_ = site.Run();
  EXPECT_NE(unsigned_.out.find("world started"), std::string::npos) << "without a key the texts are not checked";
}

// Guards against malformed version and manifest texts crashing the installer, going on
// as if complete, or writing outside the data directory.
TEST(InstallerInputs, MalformedTextsStopWithAHint) {
  struct Case {
    std::string name, localVersion, serverVersion, manifest, hint;
  } cases[] = {
      {"server_one_field", "1.0|1", "1.0", "", "服务器版本信息错误"},
      {"local_one_field", "1.0", "1.0|2", "", "获取本地游戏资源版本失败"},
      {"size_not_a_number", "1.0|1", "1.0|2", "a.ab|0123|ten\n", "资源清单错误"},
      {"too_few_fields", "1.0|1", "1.0|2", "a.ab|0123\n", "资源清单错误"},
      {"climbs_out", "1.0|1", "1.0|2", "../escaped.ab|0123|3\n", "资源清单错误"},
      {"absolute", "1.0|1", "1.0|2", "/tmp/escaped.ab|0123|3\n", "资源清单错误"},
      {"name_too_long", "1.0|1", "1.0|2", "a.ab|0123|3\n" + std::string(300, 'n') + "|0123|3\n", "资源清单错误"},
      {"name_too_long_to_download", "1.0|1", "1.0|2", std::string(250, 'n') + "|0123|3\n", "资源清单错误"},
      {"shell_log_folder", "1.0|1", "1.0|2", "log|0123|3\n", "资源清单错误"},
      {"shell_android_folder", "1.0|1", "1.0|2", "android|0123|3\n", "资源清单错误"},
      {"shell_patch_folder", "1.0|1", "1.0|2", ".patches|0123|3\n", "资源清单错误"},
      {"sizes_overflow", "1.0|1", "1.0|2", "a.ab|0123|9223372036854775807\nb.ab|0123|1\n", "资源清单错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site("installer_bad_" + c.name);
    fs::create_directories(site.www + "/Windows/ABWorld");
    e2e::WriteFile(site.www + "/Windows/version.txt", c.serverVersion);
    e2e::WriteFile(site.www + "/Windows/dlc.txt", "");
    e2e::WriteFile(site.www + "/Windows/files.txt", c.manifest);
    e2e::WriteFile(site.www + "/escaped.ab", "abc");
    WritePackage(site.pkg, c.localVersion);
    site.Start();
    e2e::Result r = site.Run({}, 45);
    EXPECT_NE(r.out.find(c.hint), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("world started"), std::string::npos);
    EXPECT_FALSE(fs::exists(site.root + "/escaped.ab"));
    EXPECT_FALSE(fs::exists(site.data + "/version.txt") &&
                 e2e::ReadFile(site.data + "/version.txt") == c.serverVersion);
    if (!c.manifest.empty()) {
      EXPECT_NE(e2e::ReadFile(site.data + "/log/log1.txt").find("files.txt malformed line="), std::string::npos);
    }
  }
}

// Guards against texts from the content server costing memory and log without
// bound: a text past what it can be is refused at its head with the hint, fetched
// once only, and a log line quoting outside text is cut with its length noted.
TEST(InstallerInputs, OversizedTextsAreRefusedOnceAndLoggedShort) {
  const std::string longVersion = std::string(3000, 'v');
  struct Case {
    std::string name, serverVersion, dlc, manifest, hint, refused;
  } cases[] = {
      {"version", "1.0|2" + std::string(100000, ' '), "", "", "服务器版本信息错误", "version.txt"},
      {"dlc", "1.0|2", std::string(17 << 20, 'd'), "", "资源清单错误", "dlc.txt"},
      {"manifest", "1.0|2", "", "a.ab|0123|3\n" + std::string(17 << 20, '\n'), "资源清单错误", "files.txt"},
      {"quoted", longVersion, "", "", "服务器版本信息错误", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Site site("installer_oversized_" + c.name);
    fs::create_directories(site.www + "/Windows/ABWorld");
    e2e::WriteFile(site.www + "/Windows/version.txt", c.serverVersion);
    e2e::WriteFile(site.www + "/Windows/dlc.txt", c.dlc);
    e2e::WriteFile(site.www + "/Windows/files.txt", c.manifest);
    WritePackage(site.pkg, "1.0|1");
    site.nginx = std::make_unique<testsupport::NginxServer>(site.www, site.root + "/nginx",
                                                            AccessLogConfig(site.root + "/access.log"));
    e2e::Result r = site.Run({}, 60);
    EXPECT_NE(r.out.find(c.hint), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("world started"), std::string::npos);
    const std::string log = e2e::ReadFile(site.data + "/log/log1.txt");
    if (!c.refused.empty()) {
      const std::vector<std::string> gets = LoggedGets(site.root + "/access.log");
      EXPECT_EQ(std::count(gets.begin(), gets.end(), "/Windows/" + c.refused), 1) << c.refused << " fetched again";
    } else {
      const std::size_t at = log.find("InstallerBegin versionWebserver=");
      ASSERT_NE(at, std::string::npos) << log;
      const std::string line = log.substr(at, log.find('\n', at) - at);
      EXPECT_LT(line.size(), 500u) << line;
      EXPECT_NE(line.find("... (3000 bytes)"), std::string::npos) << line;
    }
  }
}

// Guards against a file accepted on its digest alone when its length is not the
// manifest's, and against a name that can never be stored (a directory stands in the
// data directory under it) being retried for ever.
TEST(InstallerInputs, StoredFilesMustBeStorableAndOfTheManifestSize) {
  {
    Site site("installer_size_mismatch");
    Publish(site.root + "/src", {{"a.ab", "aaa"}}, site.www + "/Windows", "1.0", "2");
    e2e::WriteFile(site.www + "/Windows/files.txt", "a.ab|" + Md5("aaa") + "|4\n");
    WritePackage(site.pkg, "1.0|1");
    site.Start();
    e2e::Result r = site.Run({}, 60);
    EXPECT_EQ(r.out.find("world started"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(site.data + "/a.ab"));
    EXPECT_NE(e2e::ReadFile(site.data + "/log/log1.txt").find("the response announces 3 bytes, 4 are expected"),
              std::string::npos);
  }
  {
    Site site("installer_directory_in_the_way");
    Publish(site.root + "/src", {{"a.ab", "aaa"}, {"d.ab", "ddd"}}, site.www + "/Windows", "1.0", "2");
    WritePackage(site.pkg, "1.0|1");
    e2e::WriteFile(site.data + "/d.ab/inside.txt", "kept");
    site.Start();
    e2e::Result r = site.Run({}, 90);
    EXPECT_NE(r.out.find("资源文件无法保存: d.ab"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("world started"), std::string::npos);
    std::string log = e2e::ReadFile(site.data + "/log/log1.txt");
    EXPECT_NE(log.find("cannot store 'd.ab', a directory stands there"), std::string::npos) << log;
    std::string attempt = "cannot store fileName=d.ab";
    std::size_t first = log.find(attempt);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(attempt, first + 1), std::string::npos) << "tried again";
    EXPECT_EQ(e2e::ReadFile(site.data + "/d.ab/inside.txt"), "kept");
  }
}

// Guards against an empty manifest line or a missing package manifest stopping an update.
TEST(InstallerInputs, EmptyLinesAndNoPackageManifestAreFine) {
  Site site("installer_empty_lines");
  Publish(site.root + "/src", {{"a.ab", "aaa"}}, site.www + "/Windows", "1.0", "2");
  e2e::WriteFile(site.www + "/Windows/files.txt", "\r\n\na.ab|" + Md5("aaa") + "|3\r\n\r\n");
  WritePackage(site.pkg, "1.0|1");
  site.Start();
  e2e::Result r = site.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
  EXPECT_EQ(e2e::ReadFile(site.data + "/a.ab"), "aaa");
}

// Guards against downloads starting on a device that cannot hold them, and against the
// installer not noticing that space was freed.
TEST(InstallerInputs, ShortStorageWaitsWithAHint) {
  Site site("installer_storage");
  Publish(site.root + "/src", {{"big.ab", std::string(3 << 20, 'b')}}, site.www + "/Windows", "1.0", "2");
  WritePackage(site.pkg, "1.0|1");
  e2e::WriteFile(site.data + "/old_cache.bin", std::string(1 << 20, 'c'));
  site.Start();
  e2e::Result r = site.Run({"--set", "dataQuota=" + std::to_string(3 << 20)}, 90);
  EXPECT_NE(r.out.find("存储空间不足, 需要1.0"), std::string::npos) << r.out;  // 1 MiB and the log
  EXPECT_EQ(r.out.find("world started"), std::string::npos);
  EXPECT_FALSE(fs::exists(site.data + "/big.ab"));
  fs::remove(site.data + "/old_cache.bin");
  e2e::Result after = site.Run({"--set", "dataQuota=" + std::to_string(4 << 20)});
  EXPECT_NE(after.out.find("world started"), std::string::npos) << after.out;
}

// Guards against a shortfall of a few kilobytes shown as "需要0.00MB", and against the
// re-check logging a warning every few seconds while nothing the player sees changes
// (each warning growing the log in a small quota, and so the shortfall).
TEST(InstallerInputs, SmallShortfallShowsAtLeastOneHundredthAndLogsOnce) {
  Site site("installer_storage_small");
  Publish(site.root + "/src", {{"big.ab", std::string(1 << 20, 'b')}}, site.www + "/Windows", "1.0", "2");
  WritePackage(site.pkg, "1.0|1");
  site.Start();
  // Only the log file is short of room: a few kilobytes.
  e2e::Result r = site.Run({"--set", "dataQuota=" + std::to_string(1 << 20)}, 240);
  EXPECT_NE(r.out.find("存储空间不足, 需要0.01MB"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("需要0.00MB"), std::string::npos);
  std::string log = e2e::ReadFile(site.data + "/log/log1.txt");
  std::size_t warnings = 0;
  for (std::size_t at = log.find("free space short"); at != std::string::npos;
       at = log.find("free space short", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << log;
}

// Guards against a disk that fills up mid-update looking like a stalled network
// ("下载速度0.00MB/S"): while downloads lack room the screen shows the storage hint,
// and the update completes once the room is back.
TEST(InstallerInputs, DiskFullMidUpdateShowsTheStorageHint) {
  Site site("installer_full_mid_update");
  Files files;
  for (int i = 0; i < 4; ++i) files["big" + std::to_string(i) + ".ab"] = Bytes("big" + std::to_string(i), 3 << 20);
  Publish(site.root + "/src", files, site.www + "/Windows", "1.0", "2");
  WritePackage(site.pkg, "1.0|1");
  testsupport::TestHttpServer server;
  for (const auto& entry : fs::recursive_directory_iterator(site.www)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/" + fs::relative(entry.path(), site.www).string();
    server.Serve(path, {.body = e2e::ReadFile(entry.path().string()),
                        .chunkSize = 64 << 10,
                        .chunkInterval = std::chrono::milliseconds(100)});
  }
  // The first resource request fills the disk for four seconds.
  std::atomic<bool> filled{false};
  std::thread remover;
  server.OnRequest([&](const testsupport::RecordedRequest& r) {
    if (r.path.rfind("/Windows/ABWorld/", 0) != 0 || filled.exchange(true)) return;
    e2e::WriteFile(site.data + "/filler.bin", std::string(10 << 20, 'f'));
    remover = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::seconds(4));
      fs::remove(site.data + "/filler.bin");
    });
  });
  e2e::Result r =
      RunDesktop(site.pkg, site.data, server.Url(""), {"--set", "dataQuota=" + std::to_string(14 << 20)}, 1500);
  if (remover.joinable()) remover.join();
  EXPECT_TRUE(filled.load());
  EXPECT_NE(r.out.find("存储空间不足, 需要"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
  for (const auto& [name, bytes] : files) EXPECT_TRUE(e2e::ReadFile(site.data + "/" + name) == bytes) << name;
}

}  // namespace
