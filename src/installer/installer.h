// The hot update installer: the flow that InstallerBegin runs (network, versions,
// manifests, then either the world at once, a resource update, or a package
// update), with its steps as frame-scheduled tasks. It lives as a component beside
// GameManager on the same scene object and keeps the installer's own state (the
// diff's counters, the queue, the download state shared with download threads).
// Its destruction raises the shared exit flag, so download callbacks that end
// later touch nothing of it.
//
// Thread safety: main thread only; what download threads reach is in
// DownloadContext, TextDownload and DownloadQueue.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/status.h"
#include "engine/core/task.h"
#include "installer/download_context.h"
#include "installer/download_queue.h"
#include "installer/patch_plan.h"
#include "installer/storage.h"
#include "installer/text_download.h"

namespace boot {
class GameManager;
}

namespace installer {

// Deployment settings the installer reads.
struct InstallerConfig {
  // When not empty, "version.txt" and "files.txt" of the content server must carry a
  // valid Ed25519 signature ("<name>.sig") under this key.
  std::string contentPublicKey;
  // Emulated storage of the data directory in bytes; negative: the file system's.
  std::int64_t dataQuota = -1;
  // Seconds between checks of the free space while it is short.
  double freeSpaceRecheckSeconds = 3;
  // Whether changed files are fetched as delta patches when the server lists them.
  bool deltaUpdates = true;
  // Whether an update keeps the files it replaces until its scripts have settled,
  // and is rolled back after kFailedLaunchLimit starts that did not settle.
  bool errorRecovery = true;
  // Sends an error record to the log collector, as a task owned by `owner` that ends
  // once it is answered (or given up); empty, or a task that ends at once, when no
  // collector is set. Used to report a rollback.
  std::function<engine::Task(engine::Component& owner, std::string record)> reportError = nullptr;
};

class Installer : public engine::Component {
 public:
  // Starts of an update that may fail before it is rolled back.
  static constexpr int kFailedLaunchLimit = 2;
  // Seconds the script world must run, after Main returned, to settle an update.
  static constexpr double kSettleSeconds = 10;

  // The installer of `gm`, created on its scene object on first use.
  static Installer& Of(boot::GameManager& gm);
  static void Configure(InstallerConfig config);
  // The settings of the last Configure.
  static const InstallerConfig& Configured();

  // Steps of the flow; each a frame-scheduled task.
  // InstallerBegin: the whole flow, as the sequence of its phases (below).
  engine::Task InstallerBegin();
  engine::Task InstallerClearOldVersionDownloadFile();
  // InstallerHash: the package's files.txt into packageHash and the server's dlc.txt
  // into downloadHash, counting two steps. Sets `*outcome` to ok, or to the fault of
  // a manifest (logged, hint shown).
  engine::Task InstallerHash(engine::Status* outcome);
  engine::Task InstallerDiffMd5();
  engine::Task InstallerDownload();
  engine::Task InstallerApk();
  // CoDownloadFile: the text of content server + "/" + fileName (asked with `query`,
  // "" or a cache key), retried until it arrives, handed to `callback`.
  engine::Task CoDownloadFile(std::string fileName, TextCallback callback, std::string query = {});
  // ReadFileAsync: starts ReadFile under GameManager.
  void ReadFileAsync(const std::string& fileName, TextCallback callback);

  // The diff's state.
  // Names of the server's files.txt in first-appearance order; the diff takes
  // the manifest's entries in this order (the unlisted ones after, by name).
  std::vector<std::string> serverOrder;
  // Share of each frame (at the target frame rate) the diff's main-thread part may
  // take before it waits for the next frame, every entry counted as at least
  // kDiffEntryCostMicros; 0 takes one entry per frame.
  double diffHashShare = 0.5;
  static constexpr int kDiffEntryCostMicros = 5;
  int diffMd5Counter = 0;
  std::int64_t downloadSize = 0;
  // None until the diff has finished; then the names to fetch in discovery order.
  std::optional<std::deque<std::string>> downloadQueue;
  float downloadSpeedTimer = 0;

  // The download state of InstallerDownload (null before it runs).
  const std::shared_ptr<DownloadQueue>& downloads() const { return downloads_; }
  const std::shared_ptr<DownloadContext>& context() const { return context_; }

  // True once this run's flow read the content server's "files.txt" into
  // webserverHash (it does only when the asset versions differ).
  bool readServerManifest() const { return readServerManifest_; }

  // GameManager.MarkUpdateGood: the update on trial has proven itself, once Main
  // has returned without an error (nothing otherwise).
  void MarkUpdateGood();

  void OnDestroy() override;
  void OnApplicationQuit() override;
  const char* TypeName() const override { return "Installer"; }

 private:
  boot::GameManager& gm();
  // The data directory's update marker (kUpdateMarkerName).
  static std::string UpdateMarkerPath();
  // Copies GameManager.webServer and .externalStorage for download threads.
  void Publish();
  // The cache key of the manifests of the server's version text just read.
  std::string ManifestKey();
  // Fetches "<name>.sig" and checks `text` against it when a key is configured.
  // Sets `*outcome` to ok, or to the reason (logged, hint shown) when it does not
  // verify.
  engine::Task CheckSignature(std::string name, std::string text, engine::Status* outcome);
  // After the diff: fetches "patches.txt" (when the server has one and delta updates
  // are on) and plans a patch for each queued name whose local copy is a listed
  // base, counting the patch's bytes in downloadSize instead of the file's.
  engine::Task PlanPatches();
  // Waits until the data directory can take what the update occupies at its peak:
  // `downloadSize` and, for each patched file, its new copy rebuilt beside the old.
  engine::Task WaitForFreeSpace();
  // Downloads "dlc.txt" of the server's version into downloadHash. Sets `*outcome`
  // to ok, or to the fault of the list (logged, hint shown).
  engine::Task FetchDlcList(engine::Status* outcome);

  // The phases of InstallerBegin, in their order. Each phase that can stop the flow
  // sets `*outcome` to ok when the flow goes on, or to the failure it logged and
  // showed as a hint (the flow then stops, the screen keeping that hint).
  //
  // Discards what an older package or an interrupted run left in the data
  // directory, rolls back or resumes error recovery's trial, and reports a rollback.
  engine::Task PrepareDataDirectory(engine::Status* outcome);
  // Reads the package's and the data directory's version texts into the local
  // versions and shows the asset version; counts one step.
  engine::Task ReadLocalVersions(engine::Status* outcome);
  // Downloads the server's version.txt (and checks its signature) into the remote
  // versions; counts one step.
  engine::Task FetchServerVersion(engine::Status* outcome);
  // Compares the local versions with the server's: logs the verdict and shows it,
  // unless the package is out of date (InstallerBegin handles that).
  enum class Verdict {
    kAssetsNewest,  // the files the device has are current (or the server's are refused)
    kAssetsOld,     // the resource files must be brought up to date
    kPackageOld,    // the application package is out of date
  };
  Verdict CompareVersions();
  // Brings the data directory to the server's manifest: its files.txt, the diff, the
  // patch plan, the room, then the downloads; starts over for each release that goes
  // live meanwhile. Shows "下载资源文件完成" once every file is in place.
  engine::Task UpdateResources(engine::Status* outcome);
  // Commits the update: the replaced files reach the disk, error recovery records its
  // trial, the server's version text replaces the data directory's, and the update's
  // marker goes.
  engine::Task CommitUpdate(engine::Status* outcome);

  // The steps of one pass of UpdateResources.
  // Downloads the server's files.txt (and checks its signature) into webserverHash
  // and serverOrder; `again` (a later pass) replaces the table and deletes what the
  // stopped queue stored that the new one does not list.
  engine::Task FetchServerManifest(bool again, engine::Status* outcome);
  // Runs InstallerDiffMd5 with its progress on the bar until downloadQueue is set,
  // then plans the queue's patches.
  engine::Task DiffResources();
  // Before the queue replaces files: writes the update's marker and the package's
  // version text, and keeps the files to be replaced when error recovery is on.
  engine::Status BeginReplacing();

  // Shows `hint` and returns the failure `reason`, for a phase to stop the flow on.
  engine::Status StopFlow(const std::string& hint, std::string reason);
  // Logs "InstallerBegin <what> e=<error>", shows "写入版本文件失败" and returns the
  // failure.
  engine::Status WriteFailed(const std::string& what, const std::exception& error);

  // A release that goes live during the update (installer_release_switch.cpp).
  enum class ReleaseChange { kNone, kRelease, kStop };
  // After a stored file did not match the manifest: reads the server's version.txt
  // again. When it changed, stops the queue, waits for its downloads to end, takes
  // the new version and its dlc.txt and sets releaseChange_ (kRelease: start over
  // from the diff against the new manifest; kStop: the hint says why not).
  engine::Task CheckRelease();
  // After the new manifest is read: deletes files the stopped queue stored that it
  // does not list (the diff replaces those it lists with another MD5).
  void DropUnlistedDownloads();
  // Clears what the diff and the patch plan found, for the next diff.
  void ResetDiff();

  // Error recovery (installer_recovery.cpp).
  // At the start: rolls back an update that failed kFailedLaunchLimit starts, drops
  // what a settled or abandoned trial left, and notes whether this start is a trial.
  void RecoverAtStart();
  // With recovery off: drops what it kept and recorded (not during an update).
  void DropRecovery();
  // True (logged) when the server's version text is the one refused after a
  // rollback; a different one lifts the refusal.
  bool RefusedVersion();
  // Before the files of the queue are replaced: keeps them in ".previous" and points
  // the planned patches at the kept copies.
  void KeepReplacedFiles();
  // Once the update's files are in place, before its version text: records the trial.
  void RecordTrial();
  // Counts the start of a trial, starts the watch for the settled point, then
  // InstallerEnd.
  void StartWorld();
  engine::Task WatchSettled();
  void Settle();

  // Shows the failure `status` of a malformed manifest (its line `line`, 0 for the
  // whole text); returns `status`.
  engine::Status ManifestChecked(const char* what, std::size_t line, engine::Status status);

  std::shared_ptr<DownloadContext> context_ = std::make_shared<DownloadContext>();
  std::shared_ptr<TextDownload> text_ = std::make_shared<TextDownload>(context_);
  std::shared_ptr<DownloadQueue> downloads_;
  bool readServerManifest_ = false;
  // The diff's queued names with the copy the device has: where it is and its MD5.
  std::map<std::string, std::pair<std::string, std::string>> bases_;
  std::shared_ptr<PatchPlan> patches_;  // null when no patch is planned
  std::int64_t patchedFileBytes_ = 0;   // the new sizes of the files patches_ rebuilds
  ReleaseChange releaseChange_ = ReleaseChange::kNone;
  bool onTrial_ = false;  // this start runs an update that has not settled
  bool settled_ = false;
  bool markedGood_ = false;                    // a script called MarkUpdateGood
  std::optional<std::string> rollbackReport_;  // the rollback of this start, to report
};

// Sets the installer's settings for this run and registers the emulated Android
// runtime's classes.
void Prepare(InstallerConfig config = {});

// The installer flow for `gm`: the InstallerBegin task of its installer (created on
// its object on first use), unstarted.
engine::Task Flow(boot::GameManager& gm);

}  // namespace installer
