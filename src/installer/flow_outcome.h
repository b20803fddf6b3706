// Outcomes the phases of the installer flow share (Installer::InstallerBegin).
//
// Thread safety: plain values; any thread.
#pragma once

#include <optional>
#include <string>

#include "engine/core/status.h"

namespace installer {

// What a phase's outcome holds until the phase sets it: a phase cut off by an
// exception (which ends its task) stops the flow.
inline engine::Status Unfinished() { return engine::Status::Failure("the phase did not finish"); }

// Ok for a manifest text that arrived; a fetch gives up only on one past its limit.
inline engine::Status Fetched(const std::optional<std::string>& text) {
  return text ? engine::Status::Ok() : engine::Status::Failure("larger than its limit");
}

}  // namespace installer
