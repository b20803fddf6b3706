#include <gtest/gtest.h>

#include <filesystem>

#include "installer_fixture.h"
#include "resources_fixture.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using e2e::resources::Build;

// Guards against the android kind reading packaged bundles from anywhere but the
// application package's "assets/" entries, against a downloaded copy in the data
// directory not winning over the packaged one, and against a packaged bundle being
// downloaded.
TEST(ResourcesAndroid, BundlesReadFromTheApplicationPackage) {
  std::string root = e2e::ScratchDir("resources_android");
  std::string pkg = root + "/package", apk = root + "/game.apk", www = root + "/www";
  auto main = [](const std::string& who) {
    return "function Main()\n"
           "  print('" +
           who +
           " main')\n"
           "  local rm = ResourceManager.instance\n"
           "  rm:LoadAsync('ui/shop/hint', function(path)\n"
           "    print(rm:Load(path, TextAsset).text)\n"
           "    Application.Quit(0)\n"
           "  end)\n"
           "end\n";
  };
  e2e::installer::WritePackage(pkg, "1.0|1");  // Lua/Main.lua: the folder's fallback
  auto built =
      Build(root + "/src", pkg, {{"ui_shop", {"hint|TextAsset|from the package"}}}, {{"Main", main("package")}});
  e2e::installer::Files content(built.begin(), built.end());
  e2e::installer::Publish(root + "/content_src", content, www + "/Android/com.brinko.zt.vivo", "1.0", "1", {},
                          {"--package", pkg, "--apk", apk});
  fs::remove_all(pkg);  // only the application package is run
  fs::create_directories(root + "/nginx");
  testsupport::NginxServer nginx(www, root + "/nginx", e2e::installer::AccessLogConfig(root + "/nginx/access.log"));
  auto run = [&] {
    return e2e::RunConch({"run", apk, "--platform", "android", "--data", root + "/data", "--quiet", "--frames", "600",
                          "--set", "cdnDomainName=" + nginx.Url("")});
  };
  e2e::Result r = run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("package main\nfrom the package"), std::string::npos) << r.out << r.err;
  for (const std::string& get : e2e::installer::LoggedGets(root + "/nginx/access.log"))
    EXPECT_EQ(get.find("/ABWorld/"), std::string::npos) << "packaged bundles are not downloaded: " << get;

  Build(root + "/src_data", root + "/data_bundles", {}, {{"Main", main("data")}});
  std::string lua = e2e::resources::FileOf("lua");
  fs::copy_file(root + "/data_bundles/" + lua, root + "/data/" + lua);
  r = run();
  EXPECT_NE(r.out.find("data main\nfrom the package"), std::string::npos) << r.out << r.err;
}

}  // namespace
