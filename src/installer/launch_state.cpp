/*
 * Keeps the launch record as a small JSON file, where a missing file and an empty record mean the
 * same. Reading therefore falls back to an empty record on any failure, while writing reports its
 * failures by throwing.
 */
#include "installer/launch_state.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "installer/storage.h"
#include "util/file_utils.h"

namespace installer {
namespace {
std::string PathIn(const std::string& dataDir) { return dataDir + "/" + std::string(kLaunchStateName); }
}  // namespace

LaunchState ReadLaunchState(const std::string& dataDir) {
  const std::string path = PathIn(dataDir);
  if (!util::FileUtils::fileExists(path)) return {};
  try {
    std::optional<std::string> text = util::FileUtils::read(path);
    // Thrown to reach the catch below, so that an unreadable file and broken JSON are logged and
    // handled alike.
    if (!text) throw std::runtime_error("it cannot be read");
    nlohmann::json j = engine::ParseJson(*text);
    LaunchState state;
    // A missing key takes the default given here, but a value of the wrong type throws, and the
    // whole record then reads as empty.
    state.trial = j.value("trial", std::string());
    state.failedLaunches = j.value("failedLaunches", 0);
    state.refused = j.value("refused", std::string());
    return state;
  } catch (const std::exception& e) {
    engine::LogError("failed to read '" + path + "': " + e.what());
    return {};
  }
}

void WriteLaunchState(const std::string& dataDir, const LaunchState& state) {
  if (state == LaunchState{}) {  // nothing to remember: no record at all
    std::error_code ec;
    // Deleting a file that is not there sets no error, so writing an empty record twice is fine.
    std::filesystem::remove(PathIn(dataDir), ec);
    if (ec) engine::Fail("delete", PathIn(dataDir), ec.message());
    return;
  }
  nlohmann::json j = {{"trial", state.trial}, {"failedLaunches", state.failedLaunches}, {"refused", state.refused}};
  WriteTextAtomically(PathIn(dataDir), j.dump());
}

}  // namespace installer
