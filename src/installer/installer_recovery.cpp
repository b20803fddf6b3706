// The installer's error recovery: an update is on trial until its scripts reach a
// settled point (Main returned without an error and then the world ran
// kSettleSeconds, the application quit with code 0, or a script called
// GameManager.MarkUpdateGood). Until then the files it replaced wait in ".previous";
// every start of the trial is counted before its scripts run, and a settled point
// resets the count. A start that finds kFailedLaunchLimit counted starts puts the
// earlier files back and refuses that version text until the server offers another.
#include <filesystem>

#include <fmt/format.h>

#include "boot/game_manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "installer/installer.h"
#include "installer/launch_state.h"
#include "installer/previous_release.h"
#include "installer/version_text.h"
#include "script/script_runtime.h"
#include "util/file_utils.h"

namespace installer {
namespace {

const std::string& DataDir() { return boot::GameManager::externalStorage; }

std::string AssetVersion(const std::string& text) { return VersionField(text, 1).value_or(text); }

bool MainReturned(engine::GameObject& object) {
  auto* runtime = object.GetComponent<script::ScriptRuntime>();
  return runtime && runtime->mainReturned();
}

}  // namespace

void Installer::RecoverAtStart() {
  const std::string& dir = DataDir();
  if (util::FileUtils::fileExists(UpdateMarkerPath())) return;  // the update's own
  LaunchState state = ReadLaunchState(dir);
  const bool kept = HasPrevious(dir);
  if (!state.trial.empty() && kept && state.failedLaunches >= kFailedLaunchLimit) {
    // Decided on the record alone, so a restore cut off by a kill is done again.
    RestorePrevious(dir);
    const std::string message =
        fmt::format("Update {} rolled back after {} failed launches", AssetVersion(state.trial), state.failedLaunches);
    state.refused = state.trial;
    state.trial.clear();
    state.failedLaunches = 0;
    WriteLaunchState(dir, state);
    DiscardPrevious(dir);
    engine::LogError(message);
    rollbackReport_ = message;
    return;
  }
  const std::optional<std::string> version = ReadFileExternalStorage("version.txt");
  if (!state.trial.empty() && kept && version == state.trial) {
    onTrial_ = true;
    return;
  }
  if (kept) DiscardPrevious(dir);  // left by a trial that settled or was replaced
  if (!state.trial.empty()) {
    state.trial.clear();
    state.failedLaunches = 0;
    WriteLaunchState(dir, state);
  }
}

void Installer::DropRecovery() {
  const std::string& dir = DataDir();
  if (util::FileUtils::fileExists(UpdateMarkerPath())) return;
  if (HasPrevious(dir)) DiscardPrevious(dir);
  if (util::FileUtils::fileExists(dir + "/" + std::string(kLaunchStateName))) WriteLaunchState(dir, {});
}

bool Installer::RefusedVersion() {
  LaunchState state = ReadLaunchState(DataDir());
  if (state.refused.empty()) return false;
  if (gm().versionWebserver == state.refused) {
    engine::LogWarning("InstallerBegin versionWebserver refused after a rollback: " + state.refused);
    return true;
  }
  state.refused.clear();
  try {
    WriteLaunchState(DataDir(), state);
  } catch (const std::exception& e) {
    engine::LogError(std::string("InstallerBegin write launch state e=") + e.what());
  }
  return false;
}

void Installer::KeepReplacedFiles() {
  const std::string& dir = DataDir();
  std::vector<std::string> names(downloadQueue->begin(), downloadQueue->end());
  std::map<std::string, std::string> copies = KeepReplaced(dir, names);
  if (!patches_) return;
  for (const std::string& name : names) {
    auto copy = copies.find(name);
    if (copy == copies.end()) continue;
    std::optional<PatchSource> patch = patches_->Take(name);
    if (!patch) continue;
    if (patch->basePath == dir + "/" + name) patch->basePath = copy->second;
    patches_->Add(std::move(*patch));
  }
}

void Installer::RecordTrial() {
  const std::string& dir = DataDir();
  if (!HasPrevious(dir)) return;
  LaunchState state = ReadLaunchState(dir);
  state.trial = gm().versionWebserver.value_or("");
  state.failedLaunches = 0;
  WriteLaunchState(dir, state);
  onTrial_ = true;
}

void Installer::StartWorld() {
  if (onTrial_) {
    try {
      LaunchState state = ReadLaunchState(DataDir());
      state.failedLaunches += 1;
      WriteLaunchState(DataDir(), state);
      engine::LogInfo(
          fmt::format("InstallerEnd update {} on trial launch={}", AssetVersion(state.trial), state.failedLaunches));
    } catch (const std::exception& e) {
      engine::LogError(std::string("InstallerEnd write launch state e=") + e.what());
    }
    StartTask(WatchSettled().Named("WatchSettled"));
  }
  gm().InstallerEnd();
}

engine::Task Installer::WatchSettled() {
  co_await engine::Until{[this] { return gameObject()->GetComponent<script::ScriptRuntime>() != nullptr; }};
  if (!MainReturned(*gameObject())) co_return;  // a failed start: it stays counted
  double alive = 0;
  while (!markedGood_ && alive < kSettleSeconds) {
    co_await engine::NextFrame{};
    alive += engine::Clock().deltaTime;
  }
  Settle();
}

void Installer::MarkUpdateGood() {
  markedGood_ = true;
  if (MainReturned(*gameObject())) Settle();
}

void Installer::Settle() {
  if (!onTrial_ || settled_) return;
  settled_ = true;
  const std::string& dir = DataDir();
  LaunchState state = ReadLaunchState(dir);
  const std::string version = state.trial;
  state.trial.clear();
  state.failedLaunches = 0;
  try {
    WriteLaunchState(dir, state);
  } catch (const std::exception& e) {
    engine::LogError(std::string("InstallerEnd write launch state e=") + e.what());
    return;
  }
  DiscardPrevious(dir);
  engine::LogInfo("Update " + AssetVersion(version) + " settled");
}

void Installer::OnApplicationQuit() {
  if (onTrial_ && engine::Application::quitting() && engine::Application::exitCode() == 0 &&
      MainReturned(*gameObject()))
    Settle();
  context_->Exit();
}

}  // namespace installer
