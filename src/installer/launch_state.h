// The launch record of error recovery ("launch_state.txt" in the data directory): the
// update on trial (the version text it wrote) and how many of its starts failed
// before they settled, and the version text refused after a rollback. It is written
// by rename (WriteTextAtomically), so a kill at any point leaves the old record or the
// new one, never a part.
//
// Thread safety: main thread only (plain file calls on the given folder).
#pragma once

#include <string>
#include <string_view>

namespace installer {

inline constexpr std::string_view kLaunchStateName = "launch_state.txt";

struct LaunchState {
  std::string trial;       // the version text of the update on trial; "" when none
  int failedLaunches = 0;  // starts of the trial that did not settle
  std::string refused;     // a version text not to take again; "" when none

  bool operator==(const LaunchState&) const = default;
};

// The record in `dataDir`; an empty one when there is none. A record that cannot be
// read is logged and read as empty (a trial then settles at once: no rollback).
LaunchState ReadLaunchState(const std::string& dataDir);

// Replaces the record in `dataDir` by rename, flushed before it takes the name; an
// empty record deletes the file. Throws engine::Error when it cannot be written.
void WriteLaunchState(const std::string& dataDir, const LaunchState& state);

}  // namespace installer
