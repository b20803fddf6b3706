/*
 * Runs one Lua script through conch's exec command against a scratch package, a data directory and
 * a local HTTP server, then compares everything it prints. The script gathers its results in a
 * table and prints them from a timer after 0.2 seconds, so both asynchronous loads must have
 * called back by then. An expected line therefore depends on the files and the response set up
 * before the run.
 */
#include <gtest/gtest.h>

#include "installer_fixture.h"
#include "support/http_test_server.h"

namespace {

using namespace e2e::installer;

// Guards against the installer's script surface: the tables scripts read and replace,
// the on-demand test, digests, the size query, built-in resources and Util's files.
TEST(InstallerScript, MembersReachTheInstallerState) {
  testsupport::TestHttpServer server;
  server.Serve("/pkg.apk", {.body = std::string(4321, 'p')});
  std::string dir = e2e::ScratchDir("installer_script");
  // The script asks for this as "Config/hello", without the folder or the extension; "Config/none"
  // has no file, so its callback gets nil.
  e2e::WriteFile(dir + "/pkg/Resources/Config/hello.txt", "hello from the package");
  e2e::WriteFile(dir + "/file.bin", "abc");
  e2e::WriteFile(dir + "/main.lua", R"(
local gm = GameManager.instance
local out = {}
local function say(...) out[#out + 1] = table.concat({...}, " ") end
say("abworld", gm:GetABWorld(), GameManager.ABWorld)
local map = GameManager.packageHash
say("package", map.Count)
map:Set("a.ab", FileHash.New("0123", 42))
say("entry", GameManager.packageHash["a.ab"].md5, GameManager.packageHash:Get("a.ab").size,
    tostring(map:ContainsKey("a.ab")), tostring(map["b.ab"]))
local fresh = FileHashMap.New()
fresh:Add("z.ab", FileHash.New("ff", 1))
GameManager.webserverHash = fresh
for name, fh in GameManager.webserverHash:Pairs() do say("pair", name, fh.md5, fh.size) end
say("removed", tostring(fresh:Remove("z.ab")), fresh.Count)
GameManager.downloadHash:Add("voice.ab")
say("dlc", tostring(gm:IsDownloadFile("voice.ab")), tostring(gm:IgnoreDLCFile("VOICE.AB")))
say("md5", GameManager.md5file(arg[1] .. "/file.bin"))
say("size", gm:GetRemoteFileSize(arg[2]), gm:GetRemoteFileSize(arg[3]))
Util.str2file("written by a script", arg[1] .. "/util.txt")
say("file2str", Util.file2str(arg[1] .. "/util.txt"), tostring(Util.file2str(arg[1] .. "/missing.txt")))
say("android", tostring(Util.installAPK(arg[1] .. "/x.apk", true)))
gm:ResourcesLoadAsync("Config/hello", TextAsset, function(asset) say("loaded", asset.text) end)
local t = gm:CoResourcesLoadAsync("Config/none", TextAsset, function(asset) say("missing", tostring(asset)) end)
t:Start()
Timer.After(0.2, function()
  print(table.concat(out, "\n"))
  Application.Quit(0)
end)
)");
  // What follows main.lua reaches the script as arg: arg[1] is the scratch directory, arg[2] the
  // served address and arg[3] one with no response set up, hence sizes 4321 and -1.
  e2e::Result r = e2e::RunConch({"exec", "--data", dir + "/data", "--package", dir + "/pkg", "--quiet",
                                 dir + "/main.lua", dir, server.Url("/pkg.apk"), server.Url("/none.apk")});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // The comparison is exact, so the order of the say calls matters, including "loaded" before
  // "missing".
  EXPECT_EQ(r.out,
            "abworld ABWorld ABWorld\n"
            "package 0\n"
            "entry 0123 42 true nil\n"
            "pair z.ab ff 1\n"
            "removed true 0\n"
            "dlc true false\n"
            "md5 900150983cd24fb0d6963f7d28e17f72\n"
            "size 4321 -1\n"
            "file2str written by a script nil\n"
            "android false\n"
            "loaded hello from the package\n"
            "missing nil\n")
      << r.err;
  // The script only sees false from installAPK; the reason is looked for in the log under the data
  // directory.
  std::string log = e2e::ReadFile(dir + "/data/log/log1.txt");
  EXPECT_NE(log.find("installAPK e=failed to open class"), std::string::npos) << log;
}

}  // namespace
