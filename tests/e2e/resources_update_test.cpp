#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "installer_fixture.h"
#include "resources_fixture.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using e2e::resources::Build;
using e2e::resources::FileOf;
using namespace e2e::installer;

// Guards against an update that brings a new scripts bundle leaving the world on
// the old scripts, and against an on-demand bundle of the update being fetched by
// the installer instead of on first use (or without its digest check).
TEST(ResourcesUpdate, NewScriptsBundleChangesTheWorld) {
  std::string root = e2e::ScratchDir("resources_update");
  std::string pkg = root + "/package", www = root + "/www/Windows", data = root + "/data";
  WritePackage(pkg, "1.0|1");
  // Built straight into the package folder, so version 1 ships with the package that the first run
  // starts from.
  auto v1 = Build(root + "/src1", pkg, {}, {{"Main", "function Main() print('world v1') Application.Quit(0) end"}});
  Files v1Files(v1.begin(), v1.end());
  Publish(root + "/content1", v1Files, www, "1.0", "1", {}, {"--package", pkg});
  fs::create_directories(root + "/nginx");
  testsupport::NginxServer nginx(root + "/www", root + "/nginx", AccessLogConfig(root + "/nginx/access.log"));

  e2e::Result r = RunDesktop(pkg, data, nginx.Url(""));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("world v1"), std::string::npos) << r.out << r.err;

  const char* v2Main =
      "function Main()\n"
      "  print('world v2')\n"
      "  local rm = ResourceManager.instance\n"
      "  print('shop local', rm:ExistsAB('ui_shop'))\n"
      "  rm:LoadAsync('ui/shop/offer', function(path)\n"
      "    print(rm:Load(path, TextAsset).text)\n"
      "    Application.Quit(0)\n"
      "  end)\n"
      "end\n";
  // Version 2 is built outside the package, so the second run can get it only from the server.
  auto v2 = Build(root + "/src2", root + "/built2", {{"ui_shop", {"offer|TextAsset|two for one"}}}, {{"Main", v2Main}});
  Files v2Files(v2.begin(), v2.end());
  Publish(root + "/content2", v2Files, www, "1.0", "2", {FileOf("ui_shop")});
  r = RunDesktop(pkg, data, nginx.Url(""));
  ASSERT_EQ(r.status, 0) << r.err;
  // The "false" shows that the update left ui_shop undownloaded; the text after it shows that
  // LoadAsync then brought it in.
  EXPECT_NE(r.out.find("world v2\nshop local\tfalse\ntwo for one"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(e2e::ReadFile(data + "/" + FileOf("lua")), v2Files[FileOf("lua")]);
  std::vector<std::string> gets = LoggedGets(root + "/nginx/access.log");
  // The log spans both runs, so exactly one GET means the bundle was fetched once.
  EXPECT_EQ(std::count(gets.begin(), gets.end(), "/Windows/ABWorld/" + FileOf("ui_shop")), 1);
}

// Guards against an on-demand bundle being stored unchecked when the versions are
// equal (the installer then reads no files.txt): a stale edge's copy of an earlier
// build of the bundle, a valid bundle, was stored and used for good. The manifest of
// the version read is fetched at the first on-demand download, keyed by that version;
// an edge that answers the stale copy whatever the key has it refused, one that keys
// its copies serves the right bundle.
TEST(ResourcesUpdate, OnDemandBundleCheckedAgainstTheServerManifestWhenVersionsAreEqual) {
  std::string root = e2e::ScratchDir("resources_on_demand_equal");
  std::string pkg = root + "/package", www = root + "/www/Windows";
  const char* main =
      "function Main()\n"
      "  local rm = ResourceManager.instance\n"
      "  rm:LoadAsync('ui/shop/offer', function(path)\n"
      "    print('offer', rm:Load(path, TextAsset).text)\n"
      "    Application.Quit(0)\n"
      "  end)\n"
      "end\n";
  WritePackage(pkg, "1.0|2");
  auto built = Build(root + "/src", pkg, {{"ui_shop", {"offer|TextAsset|two for one"}}}, {{"Main", main}});
  const std::string shop = FileOf("ui_shop");
  fs::remove(pkg + "/" + shop);  // fetched on first use
  Files files(built.begin(), built.end());
  Publish(root + "/content", files, www, "1.0", "2", {shop}, {"--package", pkg});
  auto stale = Build(root + "/src_old", root + "/old", {{"ui_shop", {"offer|TextAsset|last week's offer"}}});
  e2e::WriteFile(root + "/www/stale/" + shop, stale.at(shop));
  fs::create_directories(root + "/nginx");

  const std::string answerStale = "rewrite ^/Windows/ABWorld/(.*)$ /stale/$1 break;";
  struct Case {
    std::string what, bundleFolder;
    bool quits;
  } cases[] = {
      {"edge ignoring keys", answerStale, false},
      {"edge keeping a copy per key", "if ($arg_md5 = \"\") { " + answerStale + " }", true},
  };
  for (const Case& c : cases) {
    const std::string data = root + "/data_" + std::to_string(&c - cases);
    const std::string log = root + "/nginx/access_" + std::to_string(&c - cases) + ".log";
    testsupport::NginxServer nginx(root + "/www", root + "/nginx",
                                   AccessLogConfig(log) + "location /Windows/ABWorld/ { " + c.bundleFolder + " }\n");
    e2e::Result r = RunDesktop(pkg, data, nginx.Url(""), {}, c.quits ? 900 : 120);
    const std::string logText = e2e::ReadFile(data + "/log/log1.txt");
    EXPECT_NE(logText.find("Asset Newest"), std::string::npos) << c.what;
    std::vector<std::string> targets = LoggedTargets(log);
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/Windows/files.txt?v=1.0%7C2"), targets.end())
        << c.what << ": the manifest of the version read, asked by that version";
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/Windows/ABWorld/" + shop + "?md5=" + Md5(files[shop])),
              targets.end())
        << c.what;
    if (c.quits) {
      EXPECT_EQ(r.status, 0) << c.what << r.err;
      EXPECT_NE(r.out.find("offer\ttwo for one"), std::string::npos) << c.what << r.out << r.err;
      EXPECT_EQ(e2e::ReadFile(data + "/" + shop), files[shop]) << c.what;
    } else {
      EXPECT_EQ(r.out.find("offer"), std::string::npos) << c.what << r.out;
      EXPECT_FALSE(fs::exists(data + "/" + shop)) << c.what << ": the stale copy is refused";
      // Refused by the listed size at the head, or by the digest after the body.
      EXPECT_TRUE(logText.find(shop + "?md5=" + Md5(files[shop]) + " e=failed") != std::string::npos ||
                  logText.find("the manifest lists " + Md5(files[shop])) != std::string::npos)
          << c.what;
    }
  }
}

}  // namespace
