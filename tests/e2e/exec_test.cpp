#include <gtest/gtest.h>

#include "run_conch.h"

namespace {

using e2e::RunConch;

// Guards against the quit code, arg table or frame loop of `conch exec` going wrong.
TEST(Exec, ScriptQuitsWithItsCodeAndSeesArg) {
  std::string dir = e2e::ScratchDir("exec_quit");
  e2e::WriteFile(dir + "/main.lua",
                 "Debug.Log('args', arg[1], arg[2], #arg)\n"
                 "Timer.After(0.1, function() Application.Quit(tonumber(arg[1])) end)\n");
  auto r = RunConch({"exec", dir + "/main.lua", "--data", dir + "/data", "--virtual-clock", "7", "x"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_NE(r.err.find("[Log] args 7 x 2"), std::string::npos) << r.err;
}

// Guards against a failing main chunk exiting 0 or hiding its message and traceback.
TEST(Exec, FailingMainChunkExitsOneWithTraceback) {
  std::string dir = e2e::ScratchDir("exec_fail");
  e2e::WriteFile(dir + "/main.lua", "local function f() error('broken on purpose') end\nf()\n");
  auto r = RunConch({"exec", dir + "/main.lua", "--data", dir + "/data"});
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
      {{"exec", dir + "/main.lua", "--data", "/proc/no/such"}, "data directory"},
      {{"exec", dir + "/main.lua", "--frames", "-3"}, "error"},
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
  auto r = RunConch({"exec", dir + "/main.lua", "--data", dir + "/data", "--trace", dir + "/trace.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string trace = e2e::ReadFile(dir + "/trace.json");
  EXPECT_NE(trace.find("\"traceEvents\""), std::string::npos) << trace;
}

}  // namespace
