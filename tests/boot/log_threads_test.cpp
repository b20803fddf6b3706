/*
 * Lets eight threads write numbered records through the engine log, then reads the log file back
 * and checks every record's form, order and number. The threads are joined before
 * OnApplicationQuit, so all 80000 records have been issued before the file is read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "app/world.h"
#include "boot/game_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "support/files.h"

namespace {

// Guards against records from many threads interleaving inside the log file.
TEST(GameManagerLog, RecordsFromEightThreadsStayWhole) {
  const std::string dir = testsupport::ScratchDir();
  app::World world;
  engine::Device().persistentDataPath = dir;
  auto* gm = world.AddGameManager(engine::GameObject::Create("GameManager"), false);
  constexpr int kThreads = 8, kPerThread = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int n = 0; n < kPerThread; ++n)
        engine::LogInfo("thread " + std::to_string(t) + " record " + std::to_string(n) + " end");
    });
  for (auto& th : threads) th.join();
  gm->OnApplicationQuit();

  std::ifstream in(dir + "/log/log1.txt");
  std::regex whole(R"(^\[Log\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d thread (\d) record (\d+) end$)");
  std::vector<int> next(kThreads, 0);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // Other log lines are skipped. A record damaged so badly that it lacks this text is still
    // noticed, as the final count falls short.
    if (line.find("thread ") == std::string::npos) continue;
    ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
    int t = std::stoi(m[1]);
    // Records of different threads may mix freely, but within one thread a lost, repeated or
    // swapped record breaks the sequence.
    ASSERT_EQ(std::stoi(m[2]), next[t]++) << "per-thread order";
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kPerThread);
}

}  // namespace
