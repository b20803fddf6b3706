#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "installer_fixture.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::installer;
using namespace std::chrono_literals;

// `bytes` with `regions` scattered 4 KiB regions rewritten and 16 KiB inserted.
std::string Changed(std::string bytes, const std::string& seed, int regions = 6) {
  for (int i = 0; i < regions; ++i) {
    std::size_t at = bytes.size() / static_cast<std::size_t>(regions) * static_cast<std::size_t>(i);
    bytes.replace(at, 4096, Bytes(seed + std::to_string(i), 4096));
  }
  bytes.insert(bytes.size() / 2, Bytes(seed + "-inserted", 16 << 10));
  return bytes;
}

std::vector<std::string> ToLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Name to MD5 of each file, so a mismatch prints readably.
std::map<std::string, std::string> Digests(const Files& files) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : files) out[name] = Md5(bytes);
  return out;
}

// Release 1 and release 2 of a content folder: "a.ab" and "p+q.ab" changed since
// an earlier update left them in the data directory, "b.ab" changed since the copy
// in the package, "c.ab" unchanged, "d.ab" new and "e.ab" rewritten entirely.
// Release 2 is published with --previous release 1 and --package a copy of the
// package, so patches.txt lists patches for a.ab, p+q.ab and b.ab.
struct PatchSite {
  std::string root, www, work, pkg, data;
  Files v1, v2;
  std::unique_ptr<testsupport::NginxServer> nginx;

  std::string publicKey;  // of the key release 2 is signed with, when `signedContent`

  // Files of `fileBytes`, each changed file with `regions` regions rewritten.
  explicit PatchSite(const std::string& name, const std::string& serverConfig = "", bool signedContent = false,
                     std::size_t fileBytes = 96 << 10, int regions = 6)
      : root(e2e::ScratchDir(name)),
        www(root + "/www"),
        work(root + "/nginx"),
        pkg(root + "/package"),
        data(root + "/data") {
    for (const char* n : {"a.ab", "p+q.ab", "b.ab", "c.ab", "e.ab"}) v1[n] = Bytes(std::string("v1 ") + n, fileBytes);
    v2 = v1;
    v2["a.ab"] = Changed(v1["a.ab"], "a2", regions);
    v2["p+q.ab"] = Changed(v1["p+q.ab"], "p2", regions);
    v2["b.ab"] = Changed(v1["b.ab"], "b2", regions);
    v2["d.ab"] = Bytes("v2 d.ab", 20000);
    v2["e.ab"] = Bytes("v2 e.ab", fileBytes);
    Publish(root + "/src1", v1, root + "/release1", "1.0", "1");
    WritePackage(root + "/package-copy", "1.0|1", {{"b.ab", v1["b.ab"]}});
    std::vector<std::string> extra = {"--previous", root + "/release1", "--package", root + "/package-copy"};
    if (signedContent) {
      e2e::WriteFile(root + "/key.pem", kTestSignKey);
      extra.insert(extra.end(), {"--sign-key", root + "/key.pem"});
    }
    Publish(root + "/src2", v2, www + "/Windows", "1.0", "2", {}, extra);
    if (signedContent) {
      e2e::Result r = e2e::RunConch({"publish", root + "/src2", root + "/again", "--package-version", "1.0",
                                     "--asset-version", "2", "--sign-key", root + "/key.pem"});
      publicKey = r.out.substr(r.out.find("public key ") + 11);
      publicKey = publicKey.substr(0, publicKey.find('\n'));
    }
    WritePackage(pkg, "1.0|1", {{"b.ab", v1["b.ab"]}});
    ResetData();
    fs::create_directories(work);
    nginx = std::make_unique<testsupport::NginxServer>(www, work, AccessLogConfig(work + "/access.log") + serverConfig);
  }
  // The data directory as an update to release 1 left it.
  void ResetData() {
    fs::remove_all(data);
    for (const char* n : {"a.ab", "p+q.ab", "c.ab", "e.ab"}) e2e::WriteFile(data + "/" + n, v1[n]);
    e2e::WriteFile(data + "/version.txt", "1.0|1");
  }
  // What the data directory holds after the update: release 2 less what the
  // package already has.
  Files Expected() const {
    Files out = v2;
    out["version.txt"] = "1.0|2";
    return out;
  }
  std::string PatchOf(const std::string& name) const { return name + "." + Md5(v1.at(name)) + ".patch"; }
  std::string PatchPath(const std::string& name) const { return www + "/Windows/ABWorld/" + PatchOf(name); }
  e2e::Result Run(const std::vector<std::string>& extra = {}) { return RunDesktop(pkg, data, nginx->Url(""), extra); }
  // The resource and patch requests since request `from`.
  std::vector<std::string> ResourceGets(std::size_t from = 0) const {
    std::vector<std::string> out;
    std::vector<std::string> gets = LoggedGets(work + "/access.log");
    for (std::size_t i = from; i < gets.size(); ++i)
      if (gets[i].rfind("/Windows/ABWorld/", 0) == 0) out.push_back(gets[i].substr(17));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Log() const { return e2e::ReadFile(data + "/log/log1.txt"); }
};

// Guards against a patched update that ends other than a whole-file one, fetches a
// changed file whole although the device has a listed base (in the data directory
// or the package), escapes a patch name wrongly in its address, or counts the whole
// files' bytes.
TEST(InstallerPatches, PatchedUpdateEndsAsTheWholeFileOne) {
  PatchSite site("installer_patches_update");
  std::string patches = e2e::ReadFile(site.www + "/Windows/patches.txt");
  for (const char* n : {"a.ab", "p+q.ab", "b.ab"}) EXPECT_NE(patches.find(site.PatchOf(n)), std::string::npos) << n;
  EXPECT_EQ(("\n" + patches).find("\ne.ab|"), std::string::npos)
      << "a rewritten file's patch is no smaller: " << patches;

  e2e::Result r = site.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
  Files patched = DataFiles(site.data);
  EXPECT_EQ(Digests(patched), Digests(site.Expected()));
  std::vector<std::string> expected = {"a.ab." + Md5(site.v1["a.ab"]) + ".patch",
                                       "b.ab." + Md5(site.v1["b.ab"]) + ".patch", "d.ab", "e.ab",
                                       "p%2Bq.ab." + Md5(site.v1["p+q.ab"]) + ".patch"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(site.ResourceGets(), expected);
  std::string log = site.Log();
  EXPECT_NE(log.find("PlanPatches patches=3"), std::string::npos) << log;
  EXPECT_NE(log.find("patched fileName=b.ab"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(site.data + "/.patches"));

  // The same update without patches.
  site.ResetData();
  std::size_t before = LoggedGets(site.work + "/access.log").size();
  e2e::Result whole = site.Run({"--set", "deltaUpdates=false"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(Digests(DataFiles(site.data)), Digests(patched));
  EXPECT_EQ(site.ResourceGets(before), (std::vector<std::string>{"a.ab", "b.ab", "d.ab", "e.ab", "p%2Bq.ab"}));
}

// Guards against a first install (no copy on the device or in the package that a
// patch could start from) asking for patches.txt, which costs a request and a frame.
TEST(InstallerPatches, FirstInstallDoesNotAskForPatches) {
  PatchSite site("installer_patches_first_install");
  fs::remove_all(site.pkg);
  WritePackage(site.pkg, "1.0|1", {});
  fs::remove_all(site.data);
  e2e::Result r = site.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Digests(DataFiles(site.data)), Digests(site.Expected()));
  for (const std::string& get : LoggedGets(site.work + "/access.log"))
    EXPECT_EQ(get.find("patches.txt"), std::string::npos) << get;
  EXPECT_EQ(site.ResourceGets(), (std::vector<std::string>{"a.ab", "b.ab", "c.ab", "d.ab", "e.ab", "p%2Bq.ab"}));
  EXPECT_NE(site.Log().find("PlanPatches no local copies to patch"), std::string::npos) << site.Log();
}

// Guards against a patch that cannot be used losing the file or stopping the
// update: each case ends as the whole-file update, fetching the file whole.
TEST(InstallerPatches, UnusablePatchesFallBackToWholeFiles) {
  struct Case {
    const char* what;
    std::function<void(PatchSite&)> spoil;
    const char* logged;
    bool otherPatchesUsed = true;
  } cases[] = {
      {"corrupt patch",
       [](PatchSite& s) {
         std::string p = e2e::ReadFile(s.PatchPath("a.ab"));
         for (std::size_t i = 20; i < p.size(); i += 31) p[i] = static_cast<char>(p[i] ^ 0x33);
         e2e::WriteFile(s.PatchPath("a.ab"), p);
       },
       "patch refused fileName=a.ab e=the patch's MD5"},
      {"result does not verify",  // a.ab's entry names b.ab's patch, with its digest and size
       [](PatchSite& s) {
         std::string list = e2e::ReadFile(s.www + "/Windows/patches.txt"), out;
         std::string bLine;
         for (const std::string& line : ToLines(list))
           if (line.rfind("b.ab|", 0) == 0) bLine = line;
         for (const std::string& line : ToLines(list)) {
           if (line.rfind("a.ab|", 0) == 0)
             out += "a.ab|" + Md5(s.v1["a.ab"]) + bLine.substr(bLine.find('|', 5)) + "\n";
           else
             out += line + "\n";
         }
         e2e::WriteFile(s.www + "/Windows/patches.txt", out);
       },
       "patch refused fileName=a.ab"},
      {"stale base",  // the device's a.ab is not the copy the patch was made from
       [](PatchSite& s) { e2e::WriteFile(s.data + "/a.ab", s.v1["a.ab"] + "local change"); }, nullptr},
      {"no patches.txt", [](PatchSite& s) { fs::remove(s.www + "/Windows/patches.txt"); }, "PlanPatches no patches.txt",
       false},
      {"patches.txt over its size limit",
       [](PatchSite& s) {
         std::string list = e2e::ReadFile(s.www + "/Windows/patches.txt");
         e2e::WriteFile(s.www + "/Windows/patches.txt", list + std::string(17 << 20, '\n'));
       },
       "the list is larger than 16777216 bytes", false},
      {"patch body past its listed size",
       [](PatchSite& s) { e2e::WriteFile(s.PatchPath("a.ab"), std::string(8 << 20, 'p')); },
       "patch failed 4 times fileName=a.ab; fetching it whole"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PatchSite site(std::string("installer_patches_") + std::to_string(&c - cases));
    c.spoil(site);
    e2e::Result r = site.Run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("world started"), std::string::npos) << r.out;
    EXPECT_EQ(Digests(DataFiles(site.data)), Digests(site.Expected()));
    std::vector<std::string> gets = site.ResourceGets();
    EXPECT_NE(std::find(gets.begin(), gets.end(), "a.ab"), gets.end()) << "a.ab fetched whole";
    EXPECT_EQ(std::find(gets.begin(), gets.end(), "b.ab") == gets.end(), c.otherPatchesUsed) << "b.ab patched";
    if (c.logged) {
      EXPECT_NE(site.Log().find(c.logged), std::string::npos) << site.Log();
    }
    EXPECT_EQ(site.Log().find("patches.txt attempt=2"), std::string::npos) << "a list is never fetched again";
  }
}

// Guards against a signed deployment using a patches.txt that the key did not sign.
TEST(InstallerPatches, SignedListIsCheckedWhenAKeyIsSet) {
  PatchSite site("installer_patches_signed", "", true);
  ASSERT_TRUE(fs::exists(site.www + "/Windows/patches.txt.sig"));
  e2e::Result good = site.Run({"--set", "contentPublicKey=" + site.publicKey});
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_NE(site.Log().find("PlanPatches patches=3"), std::string::npos) << site.Log();

  site.ResetData();
  std::string list = e2e::ReadFile(site.www + "/Windows/patches.txt");
  e2e::WriteFile(site.www + "/Windows/patches.txt", list + "\n");
  std::size_t before = LoggedGets(site.work + "/access.log").size();
  e2e::Result bad = site.Run({"--set", "contentPublicKey=" + site.publicKey});
  ASSERT_EQ(bad.status, 0) << bad.err;
  EXPECT_NE(bad.out.find("world started"), std::string::npos) << bad.out;
  EXPECT_NE(site.Log().find("signature of patches.txt refused"), std::string::npos) << site.Log();
  EXPECT_EQ(Digests(DataFiles(site.data)), Digests(site.Expected()));
  EXPECT_EQ(site.ResourceGets(before), (std::vector<std::string>{"a.ab", "b.ab", "d.ab", "e.ab", "p%2Bq.ab"}));
}

// Guards against an update killed while patches download or apply leaving a state
// the next start cannot repair: killed at several moments, then started again.
TEST(InstallerPatches, KilledWhilePatchingConverges) {
  for (auto delay : {0ms, 60ms, 200ms}) {
    SCOPED_TRACE("killed " + std::to_string(delay.count()) + " ms into patching");
    PatchSite site("installer_patches_kill_" + std::to_string(delay.count()),
                   "location ~ \\.patch$ { limit_rate 40k; }\n");
    pid_t pid = e2e::StartConch({"run", site.pkg, "--platform", "desktop", "--data", site.data, "--quiet", "--set",
                                 "localAreaNetwork=" + site.nginx->Url("")});
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(site.data + "/.patches") && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "conch ended before it was killed";
    EXPECT_NE(DataFiles(site.data)["version.txt"], "1.0|2");

    e2e::Result r = site.Run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Digests(DataFiles(site.data)), Digests(site.Expected()));
    EXPECT_FALSE(fs::exists(site.data + "/.patches"));
  }
}

// Guards against a run killed while a patch arrives fetching that patch again from
// byte 0: the partial it kept (with its validator) survives the next run's planning,
// which asks for the rest alone (a 206 in nginx's log) and ends as the whole update.
TEST(InstallerPatches, KilledMidPatchResumesThePatch) {
  PatchSite site("installer_patches_resume",
                 "location ~ \\.patch$ { sendfile off; output_buffers 1 16k; limit_rate 50k; }\n", false, 1 << 20, 40);
  pid_t pid = e2e::StartConch({"run", site.pkg, "--platform", "desktop", "--data", site.data, "--quiet", "--set",
                               "localAreaNetwork=" + site.nginx->Url("")});
  // A partial patch written as it arrives, its validator on it.
  auto kept = [&] {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(site.data + "/.patches", ec)) {
      char value[256];
      if (e.path().string().ends_with(".downloading") &&
          ::getxattr(e.path().c_str(), "user.conch.validator", value, sizeof value) > 0 && e.file_size(ec) > 100000)
        return true;
    }
    return false;
  };
  auto until = std::chrono::steady_clock::now() + 30s;
  while (!kept() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "conch ended before it was killed";
  ASSERT_TRUE(kept()) << "no partial patch to resume";

  const std::size_t before = ToLines(e2e::ReadFile(site.work + "/access.log")).size();
  e2e::Result r = site.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Digests(DataFiles(site.data)), Digests(site.Expected()));
  EXPECT_FALSE(fs::exists(site.data + "/.patches"));
  int resumed = 0;
  std::vector<std::string> lines = ToLines(e2e::ReadFile(site.work + "/access.log"));
  for (std::size_t i = before; i < lines.size(); ++i)
    resumed += lines[i].find(".patch") != std::string::npos && lines[i].find("\" 206 ") != std::string::npos;
  EXPECT_GE(resumed, 1) << e2e::ReadFile(site.work + "/access.log");
  EXPECT_NE(site.Log().find("ClearPatchFolder kept filePath="), std::string::npos) << site.Log();
}

// Guards against a base inside the application package being missed or read wrongly
// on Android.
TEST(InstallerPatches, BaseInsideTheApplicationPackage) {
  std::string root = e2e::ScratchDir("installer_patches_android");
  std::string v1 = Bytes("android v1", 128 << 10), v2 = Changed(v1, "android v2");
  std::string pkg = root + "/package", apk = root + "/game.apk", www = root + "/www";
  WritePackage(pkg, "1.0|1", {{"b.ab", v1}});
  Publish(root + "/src1", {{"b.ab", v1}}, root + "/release1", "1.0", "1", {}, {"--package", pkg, "--apk", apk});
  Publish(root + "/src2", {{"b.ab", v2}}, www + "/Android/com.brinko.zt.vivo", "1.0", "2", {},
          {"--previous", root + "/release1"});
  fs::create_directories(root + "/nginx");
  testsupport::NginxServer nginx(www, root + "/nginx", AccessLogConfig(root + "/nginx/access.log"));
  e2e::Result r = e2e::RunConch({"run", apk, "--platform", "android", "--data", root + "/data", "--quiet", "--frames",
                                 "300", "--set", "cdnDomainName=" + nginx.Url("")});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(DataFiles(root + "/data")["b.ab"], v2);
  std::vector<std::string> gets = LoggedGets(root + "/nginx/access.log");
  EXPECT_NE(std::find(gets.begin(), gets.end(), "/Android/com.brinko.zt.vivo/ABWorld/b.ab." + Md5(v1) + ".patch"),
            gets.end());
  EXPECT_EQ(std::find(gets.begin(), gets.end(), "/Android/com.brinko.zt.vivo/ABWorld/b.ab"), gets.end());
}

// Guards against a legal resource name too long for "<name>.<base>.patch" failing
// the publish or losing its patch: the patch gets a name that fits and is used.
TEST(InstallerPatches, LongestNamesArePatchedToo) {
  const std::string root = e2e::ScratchDir("installer_patches_long_names");
  const std::string name = std::string(236, 'l') + ".ab";  // 239 bytes: storable with ".downloading"
  Files v1{{name, Bytes("v1 long", 96 << 10)}, {"a.ab", Bytes("v1 a", 96 << 10)}};
  Files v2 = v1;
  v2[name] = Changed(v1[name], "l2");
  v2["a.ab"] = Changed(v1["a.ab"], "a2");
  Publish(root + "/src1", v1, root + "/release1", "1.0", "1");
  Publish(root + "/src2", v2, root + "/www/Windows", "1.0", "2", {}, {"--previous", root + "/release1"});
  WritePackage(root + "/package", "1.0|1");
  for (const auto& [n, bytes] : v1) e2e::WriteFile(root + "/data/" + n, bytes);
  e2e::WriteFile(root + "/data/version.txt", "1.0|1");
  fs::create_directories(root + "/nginx");
  testsupport::NginxServer nginx(root + "/www", root + "/nginx");
  e2e::Result r = RunDesktop(root + "/package", root + "/data", nginx.Url(""));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = e2e::ReadFile(root + "/data/log/log1.txt");
  EXPECT_NE(log.find("PlanPatches patches=2"), std::string::npos) << log;
  EXPECT_NE(log.find("patched fileName=" + name), std::string::npos) << log;
  EXPECT_TRUE(e2e::ReadFile(root + "/data/" + name) == v2[name]);
}

// Guards against a delta update on a nearly full device counting only the patch
// bytes: each patched file is rebuilt beside its old copy, so the update needs its
// new size too, and waits with the storage hint as the whole-file update does.
TEST(InstallerPatches, SpaceCheckCountsTheRebuiltFiles) {
  PatchSite site("installer_patches_space");
  std::int64_t patchBytes = 0;
  for (const std::string& line : ToLines(e2e::ReadFile(site.www + "/Windows/patches.txt")))
    if (!line.empty()) patchBytes += std::stoll(line.substr(line.rfind('|') + 1));
  const std::int64_t held = 4 * (96 << 10) + 5;  // what ResetData left
  const std::int64_t whole = static_cast<std::int64_t>(site.v2["d.ab"].size() + site.v2["e.ab"].size());
  // Room for the patches, the whole files and the log, not for the rebuilt files.
  const std::int64_t quota = held + patchBytes + whole + 100000;
  e2e::Result r =
      RunDesktop(site.pkg, site.data, site.nginx->Url(""), {"--set", "dataQuota=" + std::to_string(quota)}, 120);
  EXPECT_NE(r.out.find("存储空间不足, 需要"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("world started"), std::string::npos) << r.out;
  EXPECT_TRUE(e2e::ReadFile(site.data + "/a.ab") == site.v1["a.ab"]);
  EXPECT_TRUE(site.ResourceGets().empty());
}

}  // namespace
