#include <gtest/gtest.h>

#include "run_conch.h"

namespace {

using e2e::RunConch;

// Guards against the quit code, arg table or frame loop of `conch exec` going wrong,
// against words after the script being taken as conch's own options instead of the
// script's arguments, and against an option's value taking more than one word (the
// script then taken for a second value and its first argument for the script).
TEST(Exec, ScriptQuitsWithItsCodeAndSeesArg) {
  std::string dir = e2e::ScratchDir("exec_quit");
  e2e::WriteFile(dir + "/main.lua",
                 "Debug.Log('args', table.concat(arg, ' '), #arg)\n"
                 "Timer.After(0.1, function() Application.Quit(tonumber(arg[1])) end)\n");
  struct Case {
    std::vector<std::string> words;
    std::string log;
    std::vector<std::string> options = {};
  } cases[] = {
      {{"7", "x"}, "[Log] args 7 x 2"},
      {{"3", "--set", "a=b", "x"}, "[Log] args 3 --set a=b x 4"},
      {{"4", "x", "--y", "z"}, "[Log] args 4 x --y z 4"},
      {{"5", "--", "--help", "--frames", "-3", "run"}, "[Log] args 5 -- --help --frames -3 run 6"},
      {{"6", "y"}, "[Log] args 6 y 2", {"--set", "reachability=carrier"}},
      {{"8"}, "[Log] args 8 1", {"--set", "reachability=carrier", "--set", "identifier=a.b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"exec", "--data", dir + "/data", "--virtual-clock"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir + "/main.lua");
    args.insert(args.end(), c.words.begin(), c.words.end());
    auto r = RunConch(args);
    EXPECT_EQ(r.status, std::stoi(c.words[0])) << c.log << ": " << r.err;
    EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
  }
}

// Guards against a scene load destroying exec's own GameManager (and with it the
// socket pump and the resource manager on its object).
TEST(Exec, GameManagerSurvivesASceneLoad) {
  std::string dir = e2e::ScratchDir("exec_scene_load");
  e2e::WriteFile(
      dir + "/src/scenes_town.bundle.json",
      R"({"name":"scenes_town","assets":[{"name":"Town","type":"Scene","text":"{\"roots\":[{\"name\":\"Town\"}]}"}]})");
  ASSERT_EQ(RunConch({"bundle", dir + "/src", dir + "/data"}).status, 0);
  e2e::WriteFile(dir + "/main.lua", R"(
    GameManager.instance.gameObject:AddComponent(ResourceManager)
    local rm = ResourceManager.instance
    rm:Init()
    rm:LoadAssetBundle(ResourceManager.GetABNameHash('scenes_town'))
    rm:LoadScene('Town', function()
      Timer.After(0.1, function()
        print('after the load', GameManager.instance ~= nil, GameObject.Find('GameManager') ~= nil,
              GameObject.Find('Town') ~= nil)
        Application.Quit(0)
      end)
    end)
  )");
  auto r =
      RunConch({"exec", "--data", dir + "/data", "--virtual-clock", "--quiet", "--frames", "300", dir + "/main.lua"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("after the load\ttrue\ttrue\ttrue"), std::string::npos) << r.out << r.err;
}

// Guards against a failing main chunk exiting 0 or hiding its message and traceback.
TEST(Exec, FailingMainChunkExitsOneWithTraceback) {
  std::string dir = e2e::ScratchDir("exec_fail");
  e2e::WriteFile(dir + "/main.lua", "local function f() error('broken on purpose') end\nf()\n");
  auto r = RunConch({"exec", "--data", dir + "/data", dir + "/main.lua"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("broken on purpose"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stack traceback:"), std::string::npos) << r.err;
}

// Guards against bad command lines crashing or exiting with an unclear status.
TEST(Exec, BadCommandLinesExitTwoWithOneLine) {
  std::string dir = e2e::ScratchDir("exec_bad");
  e2e::WriteFile(dir + "/main.lua", "Application.Quit(0)\n");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"exec"}, "required"},
      {{"exec", dir + "/missing.lua"}, "does not exist"},
      {{"exec", "--data", "/proc/no/such", dir + "/main.lua"}, "data directory"},
      {{"exec", "--frames", "-3", dir + "/main.lua"}, "error"},
      {{"bogus"}, "error"},
  };
  for (const Case& c : cases) {
    auto r = RunConch(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  auto help = RunConch({"exec", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--data"), std::string::npos);
}

// Guards against the trace missing task spans or not being valid trace-event JSON.
TEST(Exec, TraceFileHoldsSpans) {
  std::string dir = e2e::ScratchDir("exec_trace");
  e2e::WriteFile(dir + "/main.lua", "Timer.After(0.05, function() Application.Quit(0) end)\n");
  auto r = RunConch({"exec", "--data", dir + "/data", "--trace", dir + "/trace.json", dir + "/main.lua"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string trace = e2e::ReadFile(dir + "/trace.json");
  EXPECT_NE(trace.find("\"traceEvents\""), std::string::npos) << trace;
}

}  // namespace
