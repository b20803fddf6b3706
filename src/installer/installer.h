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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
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
};

class Installer : public engine::Component {
 public:
  // The installer of `gm`, created on its scene object on first use.
  static Installer& Of(boot::GameManager& gm);
  static void Configure(InstallerConfig config);
  // The settings of the last Configure.
  static const InstallerConfig& Configured();

  // Steps of the flow; each a frame-scheduled task.
  engine::Task InstallerBegin();
  engine::Task InstallerClearOldVersionDownloadFile();
  engine::Task InstallerHash();
  engine::Task InstallerDiffMd5();
  engine::Task InstallerDownload();
  engine::Task InstallerApk();
  // CoDownloadFile: the text of content server + "/" + fileName, retried until it
  // arrives, handed to `callback`.
  engine::Task CoDownloadFile(std::string fileName, TextCallback callback);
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

  void OnDestroy() override;
  void OnApplicationQuit() override;
  const char* TypeName() const override { return "Installer"; }

 private:
  boot::GameManager& gm();
  // Copies GameManager.webServer and .externalStorage for download threads.
  void Publish();
  // Fetches "<name>.sig" and checks `text` against it when a key is configured;
  // false (hint shown) when it does not verify.
  engine::Task CheckSignature(std::string name, std::string text, bool* ok);
  // After the diff: fetches "patches.txt" (when the server has one and delta updates
  // are on) and plans a patch for each queued name whose local copy is a listed
  // base, counting the patch's bytes in downloadSize instead of the file's.
  engine::Task PlanPatches();
  // Waits until the data directory can take `downloadSize` bytes.
  engine::Task WaitForFreeSpace();
  // Shows the failure of a malformed manifest; returns false when `ok` is false.
  bool ManifestOk(const char* what, bool ok, std::size_t line, const std::string& error);

  std::shared_ptr<DownloadContext> context_ = std::make_shared<DownloadContext>();
  std::shared_ptr<TextDownload> text_ = std::make_shared<TextDownload>(context_);
  std::shared_ptr<DownloadQueue> downloads_;
  bool manifestOk_ = true;  // false once the package's files.txt was malformed
  // The diff's queued names with the copy the device has: where it is and its MD5.
  std::map<std::string, std::pair<std::string, std::string>> bases_;
  std::shared_ptr<PatchPlan> patches_;  // null when no patch is planned
};

// Sets the installer's settings for this run and registers the emulated Android
// runtime's classes.
void Prepare(InstallerConfig config = {});

// The installer flow for `gm`: the InstallerBegin task of its installer (created on
// its object on first use), unstarted.
engine::Task Flow(boot::GameManager& gm);

}  // namespace installer
