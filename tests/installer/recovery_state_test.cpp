// Error recovery's state in the data directory: the launch record and the files an
// update keeps in ".previous".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include <nlohmann/json.hpp>

#include "installer/launch_state.h"
#include "installer/previous_release.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace installer;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Guards against a record that loses a field on the way to the disk and back, a
// corrupt record that stops the start, and an empty record left as a file.
TEST(LaunchState, RoundTripsAndAnEmptyRecordIsNoFile) {
  const std::string dir = testsupport::ScratchDir("launch_state_round_trip");
  EXPECT_EQ(ReadLaunchState(dir), LaunchState{});
  const LaunchState state{"1.0|1.0.0.2\n", 1, "1.0|1.0.0.9"};
  WriteLaunchState(dir, state);
  EXPECT_EQ(ReadLaunchState(dir), state);
  WriteLaunchState(dir, {});
  EXPECT_FALSE(fs::exists(dir + "/launch_state.txt"));
  for (const char* bad : {"{", "[1]", "{\"failedLaunches\":\"two\"}"}) {
    WriteFile(dir + "/launch_state.txt", bad);
    EXPECT_EQ(ReadLaunchState(dir), LaunchState{}) << bad;
  }
}

// Guards against a record written in place: a kill at any moment of a write must
// leave the earlier record or the new one, whole. A child rewrites the record as fast
// as it can and is killed at a random moment, twenty times.
TEST(LaunchState, SurvivesAKillAtAnyPoint) {
  const std::string dir = testsupport::ScratchDir("launch_state_killed");
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int n = 1;; ++n) WriteLaunchState(dir, {"1.0|1.0.0.2", n, ""});
    }
    ::usleep(1000 + random() % 20000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!fs::exists(dir + "/launch_state.txt")) continue;                           // killed before the first rename
    nlohmann::json j = nlohmann::json::parse(ReadFile(dir + "/launch_state.txt"));  // throws when partial
    EXPECT_EQ(j.at("trial"), "1.0|1.0.0.2");
    EXPECT_GE(j.at("failedLaunches").get<int>(), 1);
  }
}

// Guards against a rollback that loses an earlier file, keeps a file the update added,
// or takes a later update's copy for the earlier one: two updates replace files in
// turn without settling, and the restore brings back the state before the first.
TEST(PreviousRelease, KeepsTheEarliestCopiesAndRestoresThem) {
  const std::string dir = testsupport::ScratchDir("previous_release");
  WriteFile(dir + "/a.ab", "a1");
  WriteFile(dir + "/c.ab", "c1");
  WriteFile(dir + "/version.txt", "1.0|1");

  std::map<std::string, std::string> kept = KeepReplaced(dir, {"a.ab", "b.ab"});
  EXPECT_EQ(kept.count("a.ab"), 1u);
  EXPECT_FALSE(kept.count("b.ab")) << "b.ab had no earlier copy";
  EXPECT_FALSE(fs::exists(dir + "/a.ab")) << "a kept file moves";
  WriteFile(dir + "/a.ab", "a2");
  WriteFile(dir + "/b.ab", "b2");
  WriteFile(dir + "/version.txt", "1.0|2");

  KeepReplaced(dir, {"a.ab", "c.ab"});  // the next update, before the first settled
  EXPECT_EQ(ReadFile(PreviousFolder(dir) + "/a.ab"), "a1");
  WriteFile(dir + "/a.ab", "a3");
  WriteFile(dir + "/c.ab", "c3");
  WriteFile(dir + "/version.txt", "1.0|3");

  RestorePrevious(dir);
  RestorePrevious(dir);  // again, as after a kill: nothing changes
  EXPECT_EQ(ReadFile(dir + "/a.ab"), "a1");
  EXPECT_EQ(ReadFile(dir + "/c.ab"), "c1");
  EXPECT_EQ(ReadFile(dir + "/version.txt"), "1.0|1");
  EXPECT_FALSE(fs::exists(dir + "/b.ab"));
  DiscardPrevious(dir);
  EXPECT_FALSE(HasPrevious(dir));
}

}  // namespace
