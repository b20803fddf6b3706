// The resource update of the installer flow (members of Installer): the passes that
// bring the data directory to the server's manifest, the downloads of each pass,
// and the commit that ends the update.
#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "installer/display.h"
#include "installer/flow_outcome.h"
#include "installer/installer.h"
#include "installer/manifest.h"
#include "installer/patch_download.h"
#include "net/storage_room.h"
#include "util/file_utils.h"

namespace installer {

namespace {

float FrameSeconds() { return static_cast<float>(engine::Clock().deltaTime); }

std::string VersionPath() { return boot::GameManager::externalStorage + "/version.txt"; }

}  // namespace

// Each pass reads the server's manifest, finds what differs, waits for room, records that files
// are being replaced, and only then downloads. *outcome holds Unfinished() until one of the exits
// sets it. CommitUpdate is not called from here, so Ok means the downloads are done, not that the
// new version text is written.
engine::Task Installer::UpdateResources(engine::Status* outcome) {
  *outcome = Unfinished();
  for (bool again = false;; again = true) {  // once more for each release that goes live during the update
    engine::Status manifest;
    co_await FetchServerManifest(again, &manifest).Named("FetchServerManifest");
    if (!manifest.ok()) {
      *outcome = manifest;
      co_return;
    }
    co_await DiffResources().Named("DiffResources");
    // With nothing to download the loop ends before BeginReplacing, so this pass writes no update
    // marker and leaves version.txt alone.
    if (downloadQueue->empty()) break;

    co_await WaitForFreeSpace().Named("WaitForFreeSpace");
    if (engine::Status replacing = BeginReplacing(); !replacing.ok()) {
      *outcome = replacing;
      co_return;
    }
    // Cleared before the downloads start, because InstallerDownload and the tests below take any
    // other value as a change seen during this pass.
    releaseChange_ = ReleaseChange::kNone;
    co_await InstallerDownload().Named("InstallerDownload");
    if (downloads_->blocked() || releaseChange_ == ReleaseChange::kStop) {
      *outcome = engine::Status::Failure("the downloads stopped");
      co_return;
    }
    // kNone here means that InstallerDownload ran to its end. Any value other than kNone and kStop
    // sends the loop round again with a fresh manifest.
    if (releaseChange_ == ReleaseChange::kNone) break;
    // The wait in DiffResources ends as soon as downloadQueue is set, so the next pass relies on
    // the old queue being gone by then.
    ResetDiff();
  }
  Hint(gm(), "下载资源文件完成");
  co_await engine::NextFrame{};
  *outcome = engine::Status::Ok();
}

engine::Task Installer::FetchServerManifest(bool again, engine::Status* outcome) {
  *outcome = Unfinished();
  engine::LogInfo("download files begin");
  std::optional<std::string> files;
  // The callback writes to a local by reference, which holds because this coroutine stays
  // suspended, its frame alive, until the download task is done.
  co_await CoDownloadFile(
      "files.txt", [&](const std::optional<std::string>& t) { files = t; }, ManifestKey())
      .Named("CoDownloadFile");
  if (engine::Status fetched = ManifestChecked("files.txt", 0, Fetched(files)); !fetched.ok()) {
    *outcome = fetched;
    co_return;
  }
  engine::Status signature;
  // The signature is checked on the raw text before anything is parsed, so a text that fails it
  // never reaches the manifest table.
  co_await CheckSignature("files.txt", files.value_or(""), &signature).Named("CheckSignature");
  if (!signature.ok()) {
    *outcome = signature;
    co_return;
  }
  // ParseFilesTxt only adds and overwrites entries, so names that the newer release dropped would
  // otherwise stay in the table. On the first pass, entries already there are kept.
  if (again) boot::Manifests().webserverHash->clear();
  ManifestResult parsed = ParseFilesTxt(files, *boot::Manifests().webserverHash);
  if (engine::Status status = ManifestChecked("files.txt", parsed.badLine, parsed.status); !status.ok()) {
    *outcome = status;
    co_return;
  }
  readServerManifest_ = true;
  serverOrder = std::move(parsed.order);
  if (again) DropUnlistedDownloads();
  engine::LogInfo("download files end");
  *outcome = engine::Status::Ok();
}

// InstallerDiffMd5 runs as a task of its own while this one draws its progress once a frame. The
// signal that it is done is downloadQueue becoming non-null; an empty queue counts too and means
// there is nothing to download.
engine::Task Installer::DiffResources() {
  boot::GameManager& g = gm();
  Hint(g, "正在校验资源文件");
  g.StartTask(InstallerDiffMd5().Named("InstallerDiffMd5"));
  while (!downloadQueue) {
    std::size_t entries = boot::Manifests().webserverHash->size();
    // An empty table shows a full bar instead of dividing by zero; 50 of 200 entries give 0.25.
    InstallerProgressBar(g, entries ? static_cast<float>(diffMd5Counter) / static_cast<float>(entries) : 1.0f);
    co_await engine::NextFrame{};
  }
  Hint(g, "开始下载资源文件");
  co_await engine::NextFrame{};
  co_await PlanPatches().Named("PlanPatches");
}

// A failure here stops the update before this pass has replaced a file. The marker goes first, and
// its presence is what later makes CommitUpdate flush the file system.
engine::Status Installer::BeginReplacing() {
  boot::GameManager& g = gm();
  try {  // downloads are about to replace files: record that, and the package they belong to
    WriteTextAtomically(UpdateMarkerPath(), *g.versionWebserver);
    // version.txt gets the local package and asset versions joined by '|', not the server's
    // version; that one follows in CommitUpdate.
    WriteTextAtomically(VersionPath(), *g.localVersionPackage + "|" + *g.localVersionAsset);
  } catch (const std::exception& e) {
    return WriteFailed("write version.txt", e);
  }
  // The old files must be kept now, since the downloads that follow overwrite them.
  if (Configured().errorRecovery) try {
      KeepReplacedFiles();
    } catch (const std::exception& e) {
      return WriteFailed("keep replaced files", e);
    }
  return engine::Status::Ok();
}

engine::Task Installer::WaitForFreeSpace() {
  std::string shown;
  for (;;) {
    std::int64_t free = net::FreeBytes(boot::GameManager::externalStorage, Configured().dataQuota);
    const std::int64_t need = downloadSize + patchedFileBytes_;
    // A negative reading ends the wait just as enough room does. With 300 MB to download, 100 MB
    // of patchedFileBytes_ and 250 MB free, the player is asked for the missing 150 MB.
    if (free < 0 || free >= need) co_return;
    std::string hint = StorageHint(need - free);
    if (hint != shown) {  // once per change of what the player sees, not at every check
      engine::LogWarning(
          fmt::format("InstallerBegin free space short free={} downloadSize={} need={}", free, downloadSize, need));
      Hint(gm(), hint);
      shown = hint;
    }
    co_await engine::Seconds{Configured().freeSpaceRecheckSeconds};
  }
}

// Returns when every request has finished, when a download is blocked, or when CheckRelease
// reports a change. It has no outcome of its own: UpdateResources tells the cases apart by
// blocked() and releaseChange_. Only the first case reaches the cleanup at the end.
engine::Task Installer::InstallerDownload() {
  boot::GameManager& g = gm();
  Publish();
  // The map is copied because a repeat pass clears and refills the live table. ParseFilesTxt puts
  // in new FileHash objects rather than editing old ones, so the copy keeps the sizes and digests
  // it was made with.
  auto expected = std::make_shared<const boot::FileHashMap>(*boot::Manifests().webserverHash);
  downloads_ = std::make_shared<DownloadQueue>(context_, expected);
  downloads_->UsePatches(patches_);
  downloads_->Begin(*downloadQueue);
  downloadSpeedTimer = 0;
  int mismatchesSeen = 0;
  for (;;) {
    if (downloads_->mismatches() > mismatchesSeen) {  // the server may hold another release by now
      // Stored before the wait, so a mismatch that arrives while CheckRelease runs causes another
      // check. Two that arrive together cause just one.
      mismatchesSeen = downloads_->mismatches();
      co_await CheckRelease().Named("CheckRelease");
      if (releaseChange_ != ReleaseChange::kNone) co_return;
    }
    downloadSpeedTimer += FrameSeconds();
    if (downloadSpeedTimer >= 1.0f) {
      const std::int64_t speed = downloads_->TakeSpeed();
      if (const std::int64_t shortfall = downloads_->storageShortfall(); shortfall > 0) {
        Hint(g, StorageHint(shortfall));  // downloads wait for room: say why nothing moves
      } else {
        Hint(g, fmt::format("本次更新{}MB, 下载速度{}MB/S", Byte2MB(downloadSize), Byte2MB(speed)));
      }
      downloadSpeedTimer = 0;
    }
    if (auto blocked = downloads_->blocked()) {
      engine::LogError("InstallerUpdate stopped: cannot store '" + *blocked + "', a directory stands there");
      Hint(g, "资源文件无法保存: " + *blocked);
      co_return;
    }
    int finished = downloads_->downloadFinishedCount();
    int requested = downloads_->downloadRequestCount();
    InstallerProgressBar(g, static_cast<float>(finished) / static_cast<float>(requested));
    if (finished == requested) break;
    co_await engine::NextFrame{};
  }
  ClearPatchFolder(boot::GameManager::externalStorage);  // kept partials of an earlier run's patches too
  try {                                                  // every file is in place: no partial is wanted any more
    // A failure is only logged, since the resources themselves are already in place.
    ClearDownloadingFile();
  } catch (const std::exception& e) {
    engine::LogWarning(std::string("InstallerUpdate clear e=") + e.what());
  }
  engine::LogInfo("InstallerUpdate end");
  Hint(g, "更新完成");
}

// The order of the steps carries the guarantee: flush the files, record the trial, write the
// version text, remove the marker. A kill before the last step leaves the marker, so the next
// commit flushes again.
engine::Task Installer::CommitUpdate(engine::Status* outcome) {
  *outcome = Unfinished();
  try {
    // Files replaced by this run or an interrupted one reach the disk before the
    // version text that says they are there.
    if (util::FileUtils::fileExists(UpdateMarkerPath())) {  // on a thread of its own: the frames go on meanwhile
      auto flushed = std::async(std::launch::async, FlushFileSystem, boot::GameManager::externalStorage);
      while (flushed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) co_await engine::NextFrame{};
      // get() rethrows what the flush threw, so a failed flush ends in the catch below and the
      // version text is not written.
      flushed.get();
    }
    // Recorded before the version text, so a kill between the two cannot leave the new version in
    // force without its trial record.
    if (Configured().errorRecovery) RecordTrial();
    WriteTextAtomically(VersionPath(), *gm().versionWebserver);
  } catch (const std::exception& e) {
    *outcome = WriteFailed("write version.txt", e);
    co_return;
  }
  std::error_code ec;
  // A missing marker is no error for this overload, and a real failure is only logged because the
  // version text is already written.
  std::filesystem::remove(UpdateMarkerPath(), ec);
  if (ec) engine::LogWarning("InstallerBegin failed to remove '" + UpdateMarkerPath() + "': " + ec.message());
  *outcome = engine::Status::Ok();
}

}  // namespace installer
