/*
 * Runs conch as a user would, with command-line arguments on small packages written to scratch
 * directories, and judges it by exit status, output, error text and log file. Most packages hold
 * one Lua script that prints what the test wants to know and then ends the run with
 * Application.Quit; a --frames limit ends runs whose script may never quit. The status tells
 * outcomes apart: 2 for arguments, packages or settings refused at the start, 1 for a broken first
 * scene, otherwise the number the script passed to Quit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "run_conch.h"

namespace {

using e2e::RunConch;

// CONCH_SOURCE_DIR must be defined by the build as a string, so that the demo is found whatever
// the working directory is.
std::string Demo() { return std::string(CONCH_SOURCE_DIR) + "/demo/package"; }

// Guards against the start-up report losing lines or changing their order.
TEST(Boot, LogFileHoldsTheDeviceLinesInOrder) {
  std::string data = e2e::ScratchDir("boot_lines");
  // The demo package lies in the source tree, so --data points the run at the scratch directory,
  // where the log is read afterwards.
  auto r = RunConch({"run", Demo(), "--data", data, "--virtual-clock", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string log = e2e::ReadFile(data + "/log/log1.txt");
  // Entries stop at '=' where the value depends on the device, and include the value where the run
  // must produce exactly that one. The first begins with a space because a time stamp stands
  // before it in the log.
  const char* order[] = {
      " InitScreen adjustor=0",
      "GameManager.Init depthTextureMode=",
      "GameManager.Init SupportsTextureFormat ASTC_RGBA_4x4=",
      "GameManager.Init SupportsTextureFormat ETC_RGB4=",
      "GameManager.Init SupportsTextureFormat ETC2_RGBA8=",
      "GameManager.Init SupportsTextureFormat PVRTC_RGBA4=",
      "GameManager.Init SupportsTextureFormat RGBA32=True",
      "GameManager.Init deviceUniqueIdentifier=",
      "GameManager.Init identifier=com.brinko.zt.vivo",
      "GameManager.Init IMEI 0=",
      "GameManager.Init IMEI 1=",
      "GameManager.Init MEID 0=",
      "GameManager.Init MEID 1=",
      "InstallerBegin",
      "CheckNetworkConnection begin=ReachableViaLocalAreaNetwork",
      "CheckNetworkConnection end=ReachableViaLocalAreaNetwork",
      "demo world started",
  };
  // Each search starts where the previous line was found, so a line that exists only further up
  // counts as missing. No entry is a prefix of the next, so one spot in the log cannot satisfy two
  // neighbours.
  std::size_t at = 0;
  for (const char* line : order) {
    std::size_t found = log.find(line, at);
    // Stops the test at the first gap: going on with npos as the start would report the remaining
    // lines as missing too.
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    at = found;
  }
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(^\[Log\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d InitScreen)")));
  EXPECT_NE(r.out.find("ui Canvas/Title: conch demo"), std::string::npos) << r.out;
}

// Guards against the content-server address ignoring the platform or the iOS identifier.
TEST(Boot, WebServerFollowsPlatformAndIdentifier) {
  std::string dir = e2e::ScratchDir("boot_webserver");
  // One script serves all cases, since only the command-line settings differ between them.
  e2e::WriteFile(dir + "/main.lua", "print(AppConst.WebServer .. ' ' .. AppConst.WebServerApk) Application.Quit(0)\n");
  // The android row expects a fixed package name in the path although its identifier is
  // com.other.app. On ios the endings tags and alpha lead to the game_tags folder, while beta,
  // trunk and an unrelated identifier share game_0628.
  struct Case {
    std::string platform, identifier, web, apk;
  } cases[] = {
      {"android", "com.other.app", "http://cdn.test/Android/com.brinko.zt.vivo", "http://cdn.test/t3/apk"},
      {"ios", "pomvel.dkrw.ios.game.tags", "http://10.0.0.1/t3/pomvel.dkrw.ios.game_tags", "http://lan:9527/apk"},
      {"ios", "pomvel.dkrw.ios.game.alpha", "http://10.0.0.1/t3/pomvel.dkrw.ios.game_tags", "http://lan:9527/apk"},
      {"ios", "pomvel.dkrw.ios.game.beta", "http://cdn.test/t3/pomvel.dkrw.ios.game_0628", "http://lan:9527/apk"},
      {"ios", "pomvel.dkrw.ios.game.trunk", "http://cdn.test/t3/pomvel.dkrw.ios.game_0628", "http://lan:9527/apk"},
      {"ios", "something.else", "http://cdn.test/t3/pomvel.dkrw.ios.game_0628", "http://lan:9527/apk"},
      {"editor", "com.brinko.zt.vivo", "http://lan:9527/Windows", "http://lan:9527/apk"},
      {"desktop", "com.brinko.zt.vivo", "http://lan:9527/Windows", "http://lan:9527/apk"},
  };
  for (const Case& c : cases) {
    // The three base addresses are all different, so the printed result shows which setting an
    // address was built from.
    auto r = RunConch({"exec", "--data", dir + "/data", "--platform", c.platform, "--set", "identifier=" + c.identifier,
                       "--set", "cdnDomainName=http://cdn.test", "--set", "cdnIPAddress=http://10.0.0.1", "--set",
                       "localAreaNetwork=http://lan:9527", "--quiet", dir + "/main.lua"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares the whole output, so any additional printed line fails the case as well.
    EXPECT_EQ(r.out, c.web + " " + c.apk + "\n") << c.platform << " " << c.identifier;
  }
}

// Guards against the canvas match or the adjustor being computed the wrong way round.
TEST(Boot, InitScreenMatchesWidthOrHeight) {
  // 1334x750 is the border case and belongs with the wider screens: adjustor 0, match 1. For
  // 1024x768 the adjustor fits (1334/750) / (1024/768) = 1.7787 / 1.3333, about 1.334, with the
  // last digits coming from float rounding.
  struct Case {
    std::string screen, adjustor;
    int match;
  } cases[] = {{"2340x1080", "0", 1}, {"1024x768", "1.3339999", 0}, {"1334x750", "0", 1}};
  for (const Case& c : cases) {
    std::string pkg = e2e::ScratchDir("boot_screen_pkg");
    // Main reads the scaler after start-up has set it, so the test sees the value that scripts
    // would see.
    e2e::WriteFile(pkg + "/Lua/Main.lua",
                   "function Main() print(GameObject.Find('Canvas'):GetComponent(CanvasScaler).matchWidthOrHeight) "
                   "Application.Quit(0) end\n");
    auto r = RunConch({"run", pkg, "--data", pkg + "/data", "--screen", c.screen, "--virtual-clock", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(c.match) + "\n"), std::string::npos) << c.screen << ": " << r.out;
    std::string log = e2e::ReadFile(pkg + "/data/log/log1.txt");
    EXPECT_NE(log.find("InitScreen adjustor=" + c.adjustor), std::string::npos) << c.screen << ": " << log;
  }
}

// Guards against the back key reaching scripts before the world exists, or not after.
TEST(Boot, EscapeReachesTheScriptsOnlyOnceTheWorldRuns) {
  std::string pkg = e2e::ScratchDir("boot_escape");
  // Quit(5) marks a delivered key: if the callback ran even once, the status would be 5 rather
  // than the 0 of a run ended by its frame limit.
  e2e::WriteFile(pkg + "/Lua/Main.lua",
                 "function onExternalInterface(j) print('got ' .. j) Application.Quit(5) end\n"
                 "function Main() print('world') end\n");
  // Unreachable for 0.5 s: the escape typed at once arrives before the world.
  auto r = RunConch({"run", pkg, "--data", pkg + "/data", "--set", "reachability=none", "--set", "reachableAfter=0.5",
                     "--frames", "100", "--quiet"},
                    "escape\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("got "), std::string::npos) << r.out;
  // This notice says that the network cannot be reached. Finding it proves that the run really
  // passed through the offline stretch in which the key arrives.
  EXPECT_NE(r.out.find("网络连接不上"), std::string::npos) << r.out;
}

// Guards against a script never hearing the back key once it runs.
TEST(Boot, EscapeAfterTheWorldCallsOnExternalInterface) {
  std::string pkg = e2e::ScratchDir("boot_escape_after");
  e2e::WriteFile(pkg + "/Lua/Main.lua",
                 "function onExternalInterface(j) print('got ' .. j) Application.Quit(5) end\n"
                 "function Main() print('world') end\n");
  // The reader thread sees the line at once; the world is up after the first frame.
  e2e::WriteFile(pkg + "/scene.json", "");  // empty description: invalid
  auto broken = RunConch({"run", pkg, "--data", pkg + "/data", "--quiet"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("broken first scene"), std::string::npos) << broken.err;
  // Nested far deeper than any scene: refused while read, not walked until the stack ends.
  std::string deep = R"({"objects":[)";
  // Every round opens an object and an array, two levels, so the limit of 256 is passed after
  // about 128 rounds and the full text is some 100,000 levels deep.
  for (int i = 0; i < 50000; ++i) deep += R"({"name":"n","children":[)";
  // Closes in reverse order, array before object. The text stays well formed, which leaves its
  // depth as the only reason to refuse it.
  for (int i = 0; i < 50000; ++i) deep += "]}";
  e2e::WriteFile(pkg + "/scene.json", deep + "]}");
  broken = RunConch({"run", pkg, "--data", pkg + "/data", "--quiet"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("broken first scene '" + pkg + "/scene.json': JSON nested deeper than 256 levels"),
            std::string::npos)
      << broken.err;
  // Valid JSON this time, but the scene lacks the Canvas root, so the error must come from
  // checking the objects and not from parsing.
  e2e::WriteFile(pkg + "/scene.json", R"({"objects":[{"name":"GameManager","components":["GameManager"]}]})");
  broken = RunConch({"run", pkg, "--data", pkg + "/data", "--quiet"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("broken first scene: no root object 'Canvas'"), std::string::npos) << broken.err;
  // Without a scene.json the package starts normally again, which the escape run below needs.
  std::remove((pkg + "/scene.json").c_str());
  // The last argument is the line Main prints once the world is up; the test above passes none and
  // sends its escape at once. Status 5 can come only from the callback, as the frame limit would
  // end the run with 0.
  auto r = RunConch({"run", pkg, "--data", pkg + "/data", "--frames", "300", "--quiet"}, "escape\n", "world\n");
  EXPECT_EQ(r.status, 5) << r.err << r.out;
  EXPECT_NE(r.out.find(R"(got {"callback":"onApplicationQuit"})"), std::string::npos) << r.out;
}

// Guards against bad packages or data directories crashing instead of one clear line.
TEST(Boot, BadPackagesExitTwo) {
  std::string pkg = e2e::ScratchDir("boot_bad");
  auto missing = RunConch({"run", pkg + "/nope"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos);
  auto noMain = RunConch({"run", pkg, "--data", pkg + "/data"});
  EXPECT_EQ(noMain.status, 2);
  EXPECT_NE(noMain.err.find("no main script"), std::string::npos);
  // From here on the package has a main script, so the remaining refusals must come from the data
  // directory, the setting or conch.json.
  e2e::WriteFile(pkg + "/Lua/Main.lua", "function Main() end\n");
  // Directories cannot be created under /proc, not even by root, so this path fails for every
  // user.
  auto badData = RunConch({"run", pkg, "--data", "/proc/nope"});
  EXPECT_EQ(badData.status, 2);
  auto badSet = RunConch({"run", pkg, "--data", pkg + "/data", "--set", "nosuch=1"});
  EXPECT_EQ(badSet.status, 2);
  EXPECT_NE(badSet.err.find("unknown setting 'nosuch'"), std::string::npos);
  // The brackets balance, so only the depth of 100,001 levels is wrong with this file.
  e2e::WriteFile(pkg + "/conch.json", R"({"platform":)" + std::string(100000, '[') + std::string(100000, ']') + "}");
  auto deepSettings = RunConch({"run", pkg, "--data", pkg + "/data"});
  EXPECT_EQ(deepSettings.status, 2);
  EXPECT_NE(deepSettings.err.find("is not valid JSON: JSON nested deeper than 256 levels"), std::string::npos)
      << deepSettings.err;
}

// Guards against a setting that is no whole number in range, or no finite number,
// being cast and used instead of being refused with one line.
TEST(Boot, BadNumberSettingsExitTwoWithOneLine) {
  std::string pkg = e2e::ScratchDir("boot_bad_numbers");
  // The script quits with 0, so a bad value that slipped through would show up as status 0 instead
  // of 2.
  e2e::WriteFile(pkg + "/Lua/Main.lua", "function Main() Application.Quit(0) end\n");
  std::vector<std::string> base = {"run", pkg, "--data", pkg + "/data", "--virtual-clock", "--frames", "50"};
  // Several values sit just past a limit: 2147483648 is 2^31, one more than a signed 32-bit
  // integer holds, and 9223372036854775808 is 2^63, one more than a signed 64-bit one holds. Signs
  // and spaces before a number are refused too, not trimmed.
  struct Case {
    std::string json;  // conch.json, or empty
    std::string set;   // --set assignment, or empty
  } cases[] = {
      {"", "apiLevel=23.9"},
      {"", "apiLevel=nan"},
      {"", "dataQuota=inf"},
      {"", "dataQuota=1e300"},
      {"", "dataQuota=-2"},
      {"", "dataQuota=9223372036854775808"},
      {"", "apiLevel=0"},
      {"", "apiLevel=2147483648"},
      {"", "apiLevel=+30"},
      {"", "apiLevel= 30"},
      {"", "apiLevel="},
      {"", "reachableAfter=nan"},
      {"", "reachableAfter=inf"},
      {R"({"apiLevel": 23.9})", ""},
      {R"({"dataQuota": 1e300})", ""},
      {R"({"dataQuota": 18446744073709551615})", ""},
  };
  for (const Case& c : cases) {
    std::string what = c.json + c.set;
    // Clears the file of the previous case, which would otherwise decide this one as well.
    // Removing a file that does not exist is no error here.
    std::filesystem::remove(pkg + "/conch.json");
    if (!c.json.empty()) e2e::WriteFile(pkg + "/conch.json", c.json);
    std::vector<std::string> args = base;
    if (!c.set.empty()) args.insert(args.end(), {"--set", c.set});
    auto r = RunConch(args);
    EXPECT_EQ(r.status, 2) << what << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    EXPECT_NE(r.err.find("conch: error: setting '"), std::string::npos) << what << ": " << r.err;
  }
  // The last case leaves a conch.json with a refused dataQuota, which must not reach the runs
  // below.
  std::filesystem::remove(pkg + "/conch.json");
  // The accepted side of the same limits: 9223372036854775807 is 2^63 - 1, and -1 is allowed for
  // dataQuota although -2 is not. reachableAfter takes fractions, unlike apiLevel.
  for (std::string good : {"apiLevel=35", "dataQuota=-1", "dataQuota=9223372036854775807", "reachableAfter=0.5"}) {
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--set", good});
    EXPECT_EQ(RunConch(args).status, 0) << good;
  }
}

}  // namespace

namespace {

// Guards against the script world missing the socket library that the scripts expect.
TEST(Boot, ScriptWorldLoadsLuaSocket) {
  std::string pkg = e2e::ScratchDir("boot_luasocket");
  // Prints the type of the time, not the time itself, which would differ from run to run.
  e2e::WriteFile(pkg + "/Lua/Main.lua",
                 "function Main() local s = require('socket') print(type(s.gettime())) Application.Quit(0) end\n");
  auto r = e2e::RunConch({"run", pkg, "--data", pkg + "/data", "--virtual-clock", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("number\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
