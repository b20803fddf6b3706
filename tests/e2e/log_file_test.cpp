/*
 * Runs one Lua script five times over the same data directory, so that each run meets the logs of
 * the runs before it, and then checks the numbered log files left behind.
 */
#include <gtest/gtest.h>

#include "run_conch.h"

namespace {

using e2e::RunConch;

// Guards against rotation losing or shifting generations, warnings written twice,
// and error records without their stack line.
TEST(LogFile, FiveRunsKeepFourGenerationsAndDeduplicateWarnings) {
  std::string dir = e2e::ScratchDir("log_rotation");
  e2e::WriteFile(dir + "/main.lua",
                 "Debug.Log('run ' .. arg[1])\n"
                 "for i = 1, 100 do Debug.LogWarning('same warning') end\n"
                 "Debug.LogError('an error') Debug.LogError('an error')\n"
                 "Application.Quit(0)\n");
  for (int run = 1; run <= 5; ++run) {
    // The run number reaches the script as arg[1] and is logged, which is what later tells the
    // generations apart.
    auto r = RunConch({"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", std::to_string(run)});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (int gen = 1; gen <= 4; ++gen) {
    std::string log = e2e::ReadFile(dir + "/data/log/log" + std::to_string(gen) + ".txt");
    // log1 is the newest: gen 1 must hold run 5 and gen 4 run 2.
    EXPECT_NE(log.find("run " + std::to_string(6 - gen) + "\n"), std::string::npos) << gen << ": " << log;
    std::size_t first = log.find("same warning");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("same warning", first + 1), std::string::npos) << "warning written twice";
    std::size_t e1 = log.find("[Error] ");
    ASSERT_NE(e1, std::string::npos);
    std::size_t e2 = log.find("[Error] ", e1 + 1);
    ASSERT_NE(e2, std::string::npos) << "the second error is written too";
    // Takes the 16 characters after the first error's line, exactly the length of "stack
    // traceback:".
    std::string afterFirst = log.substr(log.find('\n', e1) + 1, 16);
    EXPECT_EQ(afterFirst.rfind("stack traceback:", 0), 0u) << afterFirst;
  }
  // Run 1 would be here if a fifth generation were kept.
  EXPECT_EQ(e2e::ReadFile(dir + "/data/log/log5.txt"), "");
}

}  // namespace
