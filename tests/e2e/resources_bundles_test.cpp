#include <gtest/gtest.h>

#include <filesystem>

#include "resources_fixture.h"
#include "support/nginx_server.h"

namespace {

namespace fs = std::filesystem;
using e2e::resources::Build;
using e2e::resources::BundleSource;
using e2e::resources::FileOf;

// Guards against conch bundle writing anything for a description that is broken or
// inconsistent (a plainName bundle whose name would put its file outside the output
// folder among them), or failing without saying why.
TEST(ResourcesBundleCommand, RefusesBrokenDescriptions) {
  struct Case {
    std::string what, description, error;
  } cases[] = {
      {"unknown dependency", R"({"name":"a","dependencies":["nope"]})", "depends on unknown bundle 'nope'"},
      {"unknown type", R"({"name":"a","assets":[{"name":"x","type":"Mesh","text":""}]})", "unknown type 'Mesh'"},
      {"missing file", R"({"name":"a","assets":[{"name":"x","type":"TextAsset","file":"gone.txt"}]})", "gone.txt"},
      {"upper case", R"({"name":"UI_a"})", "must be lower case"},
      {"broken prefab", R"({"name":"a","assets":[{"name":"x","type":"GameObject","text":"{}"}]})",
       "needs a \"name\" text"},
      {"image size", R"({"name":"a","assets":[{"name":"x","type":"Sprite","text":"no png"}]})",
       "not a PNG or JPEG image"},
      {"plain name going up", R"({"name":"../escape","plainName":true})", "no plain file name"},
      {"plain name in a folder", R"({"name":"sub/a","plainName":true})", "no plain file name"},
      {"plain name of a folder", R"({"name":"..","plainName":true})", "no plain file name"},
      {"file name too long to store", R"({"name":"a","variant":")" + std::string(230, 'v') + R"("})",
       "longer than 243 bytes"},
  };
  for (const Case& c : cases) {
    std::string dir = e2e::ScratchDir("resources_bundle_bad");
    e2e::WriteFile(dir + "/src/a.bundle.json", c.description);
    e2e::Result r = e2e::RunConch({"bundle", dir + "/src", dir + "/out"});
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir + "/out")) << c.what;
    EXPECT_FALSE(fs::exists(dir + "/escape.ab")) << c.what;
  }
  std::string dir = e2e::ScratchDir("resources_bundle_cycle");
  e2e::WriteFile(dir + "/src/a.bundle.json", R"({"name":"a","dependencies":["b"]})");
  e2e::WriteFile(dir + "/src/b.bundle.json", R"({"name":"b","dependencies":["a"]})");
  e2e::Result r = e2e::RunConch({"bundle", dir + "/src", dir + "/out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("dependency cycle"), std::string::npos) << r.err;
}

// Guards against bundles being named other than by the digest of their name, or
// the manifest missing their dependencies; and against a script in an exec world
// not reaching assets, prefabs and the dependency list through them.
TEST(ResourcesBundleCommand, BuildsWhatScriptsLoad) {
  std::string dir = e2e::ScratchDir("resources_bundle_build");
  auto files = Build(
      dir + "/src", dir + "/data",
      {{"common", {"note|TextAsset|shared"}},
       {"ui_login",
        {"hint|TextAsset|welcome",
         R"(Panel|GameObject|{"name":"Panel","children":[{"name":"Title","components":[{"type":"Text","text":"Log in"}]}]})"},
        {"common"}}});
  EXPECT_TRUE(files.count("ABWorld"));
  EXPECT_TRUE(files.count(FileOf("ui_login")));
  EXPECT_TRUE(files.count(FileOf("common")));
  e2e::WriteFile(dir + "/main.lua", R"(
    GameManager.instance.gameObject:AddComponent(ResourceManager)
    local rm = ResourceManager.instance
    rm:Init()
    print(rm:Load("ui/login/hint", TextAsset).text)
    print(rm:IsLoadedAB(ResourceManager.GetABNameHash("common")))
    local go = GameObject.Instantiate(rm:Load("UI/Login/Panel", GameObject))
    print(go:FindChild("Title"):GetComponent(Text).text)
    print(pcall(function() return rm:Load("ui/login/hint", Canvas) end))
    Application.Quit(0)
  )");
  e2e::Result r = e2e::RunConch({"exec", "--data", dir + "/data", "--virtual-clock", "--quiet", dir + "/main.lua"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("welcome\ntrue\nLog in\nfalse"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("'Canvas' is not an asset type"), std::string::npos) << r.out;
}

// Guards against a bundle that is nowhere local not being fetched from the content
// server's bundle folder on first use, or its request being answered before.
TEST(ResourcesBundleCommand, OnDemandBundleDownloadedOnFirstUse) {
  std::string dir = e2e::ScratchDir("resources_on_demand");
  Build(dir + "/src", dir + "/www/Windows/ABWorld",
        {{"ui_shop", {R"(Shop|GameObject|{"name":"Shop","components":[{"type":"Text","text":"for sale"}]})"}}});
  fs::create_directories(dir + "/data");
  fs::copy_file(dir + "/www/Windows/ABWorld/ABWorld", dir + "/data/ABWorld");
  fs::create_directories(dir + "/nginx");
  testsupport::NginxServer nginx(dir + "/www", dir + "/nginx");
  e2e::WriteFile(dir + "/main.lua", R"(
    GameManager.instance.gameObject:AddComponent(ResourceManager)
    local rm = ResourceManager.instance
    rm:Init()
    print("local before", rm:ExistsAB("ui_shop"))
    rm:LoadAsync("ui/shop/Shop", function(path)
      local go = GameObject.Instantiate(rm:Load(path, GameObject))
      print("got", go:GetComponent(Text).text, rm:ExistsDownloadAB("ui_shop"))
      Application.Quit(0)
    end)
  )");
  e2e::Result r = e2e::RunConch({"exec", "--data", dir + "/data", "--quiet", "--frames", "600", "--set",
                                 "localAreaNetwork=" + nginx.Url(""), dir + "/main.lua"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("local before\tfalse\ngot\tfor sale\ttrue"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(e2e::ReadFile(dir + "/data/" + FileOf("ui_shop")),
            e2e::ReadFile(dir + "/www/Windows/ABWorld/" + FileOf("ui_shop")));
}

// Guards against a bundle file in the data directory that is no bundle (a proxy's
// page stored in its place) failing for the rest of the run and every later start:
// the failed read removes it and fetches the bundle again from the content server,
// and the request is answered with the fetched bundle.
TEST(ResourcesBundleCommand, BrokenDataBundleIsRemovedAndFetchedAgainInTheSameRun) {
  std::string dir = e2e::ScratchDir("resources_broken_bundle");
  Build(dir + "/src", dir + "/www/Windows/ABWorld",
        {{"ui_shop", {R"(Shop|GameObject|{"name":"Shop","components":[{"type":"Text","text":"for sale"}]})"}}});
  fs::create_directories(dir + "/nginx");
  testsupport::NginxServer nginx(dir + "/www", dir + "/nginx");
  // The first load of the broken file is frame-scheduled, or immediate (which
  // cannot wait for a download: it gets none, and the request after it the bundle).
  for (const std::string first :
       {"", "print('at once', pcall(rm.LoadAssetBundle, rm, ResourceManager.GetABNameHash('ui_shop')))"}) {
    SCOPED_TRACE(first);
    fs::remove_all(dir + "/data");
    fs::create_directories(dir + "/data");
    fs::copy_file(dir + "/www/Windows/ABWorld/ABWorld", dir + "/data/ABWorld");
    e2e::WriteFile(dir + "/data/" + FileOf("ui_shop"), "<html><body>Please log in to the network</body></html>\n");
    e2e::WriteFile(dir + "/main.lua", R"(
      GameManager.instance.gameObject:AddComponent(ResourceManager)
      local rm = ResourceManager.instance
      rm:Init()
      )" + first + R"(
      rm:LoadAsync("ui/shop/Shop", function(path)
        local ok, prefab = pcall(rm.Load, rm, path, GameObject)
        print("got", ok and prefab ~= nil and GameObject.Instantiate(prefab):GetComponent(Text).text or "nothing")
        Application.Quit(0)
      end)
    )");
    const std::vector<std::string> run = {
        "exec",           "--data", dir + "/data", "--quiet",
        "--frames",       "600",    "--set",       "localAreaNetwork=" + nginx.Url(""),
        dir + "/main.lua"};
    e2e::Result r = e2e::RunConch(run);
    EXPECT_NE(r.out.find("got\tfor sale"), std::string::npos) << r.out << r.err;
    if (!first.empty()) {
      EXPECT_NE(r.out.find("at once\ttrue\tnil"), std::string::npos) << r.out;
    }
    EXPECT_EQ(e2e::ReadFile(dir + "/data/" + FileOf("ui_shop")),
              e2e::ReadFile(dir + "/www/Windows/ABWorld/" + FileOf("ui_shop")));
    const std::string log = e2e::ReadFile(dir + "/data/log/log1.txt");
    EXPECT_NE(log.find("does not open as a bundle: removed"), std::string::npos) << log;
    if (first.empty()) {
      EXPECT_NE(log.find("fetching the removed bundle file again"), std::string::npos) << log;
    }
    r = e2e::RunConch(run);
    EXPECT_NE(r.out.find("got\tfor sale"), std::string::npos) << r.out << r.err;
  }
}

// Guards against scripts coming from the package's folder when a scripts bundle is
// there, the package's bundle winning over the data directory's, modules of the
// bundle being lost after a scene switch, or a package without bundles losing its
// folder scripts.
TEST(ResourcesScripts, ServedFromTheLuaBundle) {
  std::string dir = e2e::ScratchDir("resources_scripts");
  std::string pkg = dir + "/package";
  e2e::WriteFile(pkg + "/Lua/Main.lua", "function Main() print('folder main') Application.Quit(0) end\n");
  auto main = [](const std::string& who) {
    return "function Main()\n"
           "  print('" +
           who +
           " main')\n"
           "  local rm = ResourceManager.instance\n"
           "  rm:LoadAssetBundle(ResourceManager.GetABNameHash('scenes_town'))\n"
           "  rm:LoadScene('Town', function()\n"
           "    print(require('game.after').text, GameObject.Find('Town') ~= nil)\n"
           "    Application.Quit(0)\n"
           "  end)\n"
           "end\n";
  };
  e2e::WriteFile(
      dir + "/src/scenes_town.bundle.json",
      R"({"name":"scenes_town","assets":[{"name":"Town","type":"Scene","text":"{\"roots\":[{\"name\":\"Town\"}]}"}]})");
  Build(dir + "/src", pkg, {}, {{"Main", main("package")}, {"game/after", "return {text = 'after the switch'}"}});

  auto run = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"run",     pkg,        "--data", dir + "/data", "--virtual-clock",
                                     "--quiet", "--frames", "300"};
    args.insert(args.end(), extra.begin(), extra.end());
    return e2e::RunConch(args);
  };
  e2e::Result r = run({"--set", "isLoadAB=true"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("folder main"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("package main\nafter the switch\ttrue"), std::string::npos) << r.out << r.err;

  Build(dir + "/src2", dir + "/data", {}, {{"Main", main("data")}, {"game/after", "return {text = 'data copy'}"}});
  fs::remove(dir + "/data/ABWorld");  // the package's manifest lists the scene bundle
  r = run({"--set", "isLoadAB=true"});
  EXPECT_NE(r.out.find("data main\ndata copy\ttrue"), std::string::npos) << r.out << r.err;

  r = run({});
  EXPECT_NE(r.out.find("folder main"), std::string::npos) << r.out << r.err;
}

}  // namespace
