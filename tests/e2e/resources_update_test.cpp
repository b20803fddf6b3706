/*
 * Plays one desktop install through two published versions against a local nginx and checks what
 * the scripts print and what was downloaded. Build makes each version's bundles, Publish puts them
 * under the served folder, and RunDesktop starts the program. Both runs share the package and data
 * folders, so the second one acts as an update of the first.
 */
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

}  // namespace
