#include "installer/installer.h"

#include <filesystem>
#include <future>
#include <utility>

#include <fmt/format.h>

#include "boot/app_const.h"
#include "boot/cache_key.h"
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/time.h"
#include "engine/platform/android/runtime.h"
#include "engine/platform/device.h"
#include "installer/content_signature.h"
#include "installer/display.h"
#include "installer/manifest.h"
#include "installer/patch_download.h"
#include "installer/previous_release.h"
#include "installer/version_text.h"
#include "net/storage_room.h"
#include "util/file_utils.h"

namespace installer {

namespace {

InstallerConfig& Config() {
  static InstallerConfig config;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { config = {}; });
  return config;
}

float FrameSeconds() { return static_cast<float>(engine::Clock().deltaTime); }

std::string MarkerPath() { return boot::GameManager::externalStorage + "/" + std::string(kUpdateMarkerName); }

// Ok for a manifest text that arrived; a fetch gives up only on one past its limit.
engine::Status Fetched(const std::optional<std::string>& text) {
  return text ? engine::Status::Ok() : engine::Status::Failure("larger than its limit");
}

}  // namespace

void Installer::Configure(InstallerConfig config) { Config() = std::move(config); }
const InstallerConfig& Installer::Configured() { return Config(); }

Installer& Installer::Of(boot::GameManager& gm) {
  if (auto* existing = gm.gameObject()->GetComponent<Installer>()) return *existing;
  return *gm.gameObject()->AddComponent<Installer>();
}

boot::GameManager& Installer::gm() {
  auto* g = gameObject()->GetComponent<boot::GameManager>();
  if (!g) throw std::logic_error("failed to run the installer: its object has no GameManager");
  return *g;
}

void Installer::Publish() { context_->Publish(boot::GameManager::webServer, boot::GameManager::externalStorage); }

void Installer::OnDestroy() { context_->Exit(); }

void Installer::ReadFileAsync(const std::string& fileName, TextCallback callback) {
  gm().StartTask(ReadFile(fileName, std::move(callback)).Named("ReadFile"));
}

std::string Installer::ManifestKey() { return boot::CacheKeys::ForVersion(gm().versionWebserver.value_or("")); }

engine::Task Installer::CoDownloadFile(std::string fileName, TextCallback callback, std::string query) {
  Publish();
  std::optional<std::string> text;
  co_await FetchText(text_, fileName, query, &text).Named("FetchText");
  callback(text);
}

engine::Task Installer::CheckSignature(std::string name, std::string text, engine::Status* outcome) {
  *outcome = engine::Status::Ok();
  const std::string& key = Config().contentPublicKey;
  if (key.empty()) co_return;
  std::optional<std::string> signature;
  co_await CoDownloadFile(
      name + ".sig", [&](const std::optional<std::string>& t) { signature = t; }, ManifestKey())
      .Named("CoDownloadFile");
  *outcome = VerifyContentSignature(key, text, signature.value_or(""));
  if (!outcome->ok()) {
    engine::LogError(fmt::format("InstallerBegin signature of {} refused: {}", name, outcome->message()));
    Hint(gm(), "资源校验失败");
  }
}

bool Installer::ManifestOk(const char* what, std::size_t line, const engine::Status& status) {
  if (status.ok()) return true;
  engine::LogError(
      fmt::format("InstallerHash {} malformed line={} e={}", what, line, engine::LogQuote(status.message())));
  Hint(gm(), "资源清单错误");
  return false;
}

engine::Task Installer::InstallerClearOldVersionDownloadFile() {
  boot::GameManager& g = gm();
  co_await ReadFileInternalStorage("version.txt", [&g](const std::optional<std::string>& t) {
    g.versionInternalStorage = t;
  }).Named("ReadFileInternalStorage");
  g.versionExternalStorage = ReadFileExternalStorage("version.txt");
  if (!g.versionInternalStorage || g.versionInternalStorage->empty() || !g.versionExternalStorage ||
      g.versionExternalStorage->empty())
    co_return;
  if (VersionField(g.versionInternalStorage, 0) != VersionField(g.versionExternalStorage, 0)) {
    ClearExternalStorage();
    DiscardPrevious(boot::GameManager::externalStorage);
  }
}

engine::Task Installer::InstallerHash() {
  boot::GameManager& g = gm();
  std::optional<std::string> text;
  co_await ReadFileInternalStorage("files.txt", [&](const std::optional<std::string>& t) {
    text = t;
  }).Named("ReadFileInternalStorage");
  ManifestResult parsed = ParseFilesTxt(text, *boot::Manifests().packageHash);
  manifestOk_ = ManifestOk("package files.txt", parsed.badLine, parsed.status);
  if (!manifestOk_) co_return;
  CountInstallerStep(g);
  co_await engine::NextFrame{};
  engine::LogInfo("download dlc begin");
  co_await FetchDlcList().Named("FetchDlcList");
  if (!manifestOk_) co_return;
  engine::LogInfo("download dlc end");
  CountInstallerStep(g);
  co_await engine::NextFrame{};
}

engine::Task Installer::FetchDlcList() {
  std::optional<std::string> text;
  co_await CoDownloadFile(
      "dlc.txt", [&](const std::optional<std::string>& t) { text = t; }, ManifestKey())
      .Named("CoDownloadFile");
  manifestOk_ = ManifestOk("dlc.txt", 0, Fetched(text));
  if (!manifestOk_) co_return;
  for (const std::string& refused : ParseDlcTxt(text, *boot::Manifests().downloadHash))
    engine::LogWarning("InstallerHash dlc.txt name refused=" + engine::LogQuote(refused));
}

engine::Task Installer::InstallerBegin() {
  boot::GameManager& g = gm();
  engine::LogInfo("InstallerBegin");
  g.SetInstallerText("progress/Text", "");
  g.SetInstallerText("hint", "");
  co_await g.CheckNetworkConnection().Named("CheckNetworkConnection");

  Hint(g, "检查版本更新中, 请您稍后...");
  if (!g.IsUpgradeAB()) {
    g.InstallerEnd();
    co_return;
  }
  try {
    co_await InstallerClearOldVersionDownloadFile().Named("InstallerClearOldVersionDownloadFile");
    ClearDownloadingFile(true);  // what an interrupted run fetched in part, the downloads resume
    if (Config().errorRecovery)
      RecoverAtStart();
    else
      DropRecovery();
  } catch (const std::exception& e) {
    engine::LogError(std::string("InstallerBegin clear e=") + e.what());
    Hint(g, "清理旧版本资源失败");
    co_return;
  }
  if (rollbackReport_ && Config().reportError)
    co_await Config().reportError(*this, *std::exchange(rollbackReport_, std::nullopt)).Named("ReportRollback");

  if (!g.versionInternalStorage) {
    Hint(g, "获取本地游戏框架版本失败");
    co_return;
  }
  g.localVersionPackage = VersionField(g.versionInternalStorage, 0);
  co_await ReadFile("version.txt", [&g](const std::optional<std::string>& t) {
    g.versionExternalStorage = t;
  }).Named("ReadFile");

  if (!g.versionExternalStorage) {
    Hint(g, "获取本地游戏资源版本失败");
    co_return;
  }
  g.SetInstallerText("version", "Version " + *g.versionExternalStorage);
  engine::LogInfo("InstallerBegin versionInternalStorage=" + engine::LogQuote(*g.versionInternalStorage));
  engine::LogInfo("InstallerBegin versionExternalStorage=" + engine::LogQuote(*g.versionExternalStorage));
  if (!HasBothVersions(g.versionExternalStorage)) {
    engine::LogError("InstallerBegin versionExternalStorage has no asset version");
    Hint(g, "获取本地游戏资源版本失败");
    co_return;
  }
  g.localVersionAsset = VersionField(g.versionExternalStorage, 1);
  CountInstallerStep(g);
  co_await engine::NextFrame{};

  engine::LogInfo("download version begin");
  co_await CoDownloadFile("version.txt", [&g](const std::optional<std::string>& t) {
    g.versionWebserver = t;
  }).Named("CoDownloadFile");
  engine::Status signature;
  co_await CheckSignature("version.txt", g.versionWebserver.value_or(""), &signature).Named("CheckSignature");
  if (!signature.ok()) co_return;
  engine::LogInfo("download version end");
  CountInstallerStep(g);
  co_await engine::NextFrame{};

  g.remoteVersionPackage = VersionField(g.versionWebserver, 0);
  g.remoteVersionAsset = VersionField(g.versionWebserver, 1);
  engine::LogInfo("InstallerBegin versionWebserver=" + engine::LogQuote(g.versionWebserver.value_or("")));
  if (!g.remoteVersionAsset) {
    engine::LogError("InstallerBegin versionWebserver has no asset version");
    Hint(g, "服务器版本信息错误");
    co_return;
  }
  co_await InstallerHash().Named("InstallerHash");
  if (!manifestOk_) co_return;

  if (g.localVersionPackage == g.remoteVersionPackage) {
    engine::LogInfo("Package Newest");
    const bool interrupted = util::FileUtils::fileExists(MarkerPath());
    // Asked whatever the versions say: any other version text lifts a refusal.
    const bool refused = Config().errorRecovery && !interrupted && RefusedVersion();
    if ((g.localVersionAsset == g.remoteVersionAsset && !interrupted) || refused) {
      engine::LogInfo("Asset Newest");
      Hint(g, "本地游戏资源已更新到最新");
      StartWorld();
      co_return;
    }
    // An update that was cut off may have left files of a release the server has
    // withdrawn since: the whole manifest is checked again whatever the versions say.
    engine::LogInfo(interrupted ? "Asset Interrupted" : "Asset Old");
    Hint(g, "开始更新游戏资源");
  } else {
    engine::LogInfo("[ERROR] Package Old");
    if (engine::Device().platform == engine::PlatformKind::Android) {
      co_await InstallerApk().Named("InstallerApk");
      co_return;
    }
    Hint(g, "游戏安装包过期，请下载最新的安装包");
    co_return;
  }

  const std::string versionPath = boot::GameManager::externalStorage + "/version.txt";
  for (int pass = 0;; ++pass) {  // once more for each release that goes live during the update
    engine::LogInfo("download files begin");
    std::optional<std::string> files;
    co_await CoDownloadFile(
        "files.txt", [&](const std::optional<std::string>& t) { files = t; }, ManifestKey())
        .Named("CoDownloadFile");
    if (!ManifestOk("files.txt", 0, Fetched(files))) co_return;
    co_await CheckSignature("files.txt", files.value_or(""), &signature).Named("CheckSignature");
    if (!signature.ok()) co_return;
    if (pass > 0) boot::Manifests().webserverHash->clear();
    ManifestResult parsed = ParseFilesTxt(files, *boot::Manifests().webserverHash);
    if (!ManifestOk("files.txt", parsed.badLine, parsed.status)) co_return;
    readServerManifest_ = true;
    serverOrder = std::move(parsed.order);
    if (pass > 0) DropUnlistedDownloads();

    engine::LogInfo("download files end");
    Hint(g, "正在校验资源文件");
    g.StartTask(InstallerDiffMd5().Named("InstallerDiffMd5"));
    while (!downloadQueue) {
      std::size_t entries = boot::Manifests().webserverHash->size();
      InstallerProgressBar(g, entries ? static_cast<float>(diffMd5Counter) / static_cast<float>(entries) : 1.0f);
      co_await engine::NextFrame{};
    }
    Hint(g, "开始下载资源文件");
    co_await engine::NextFrame{};
    co_await PlanPatches().Named("PlanPatches");
    if (downloadQueue->empty()) break;

    co_await WaitForFreeSpace().Named("WaitForFreeSpace");
    try {  // downloads are about to replace files: record that, and the package they belong to
      WriteTextAtomically(MarkerPath(), *g.versionWebserver);
      WriteTextAtomically(versionPath, *g.localVersionPackage + "|" + *g.localVersionAsset);
    } catch (const std::exception& e) {
      engine::LogError(std::string("InstallerBegin write version.txt e=") + e.what());
      Hint(g, "写入版本文件失败");
      co_return;
    }
    if (Config().errorRecovery) try {
        KeepReplacedFiles();
      } catch (const std::exception& e) {
        engine::LogError(std::string("InstallerBegin keep replaced files e=") + e.what());
        Hint(g, "写入版本文件失败");
        co_return;
      }
    releaseChange_ = ReleaseChange::kNone;
    co_await InstallerDownload().Named("InstallerDownload");
    if (downloads_->blocked() || releaseChange_ == ReleaseChange::kStop) co_return;
    if (releaseChange_ == ReleaseChange::kNone) break;
    ResetDiff();
  }
  Hint(g, "下载资源文件完成");
  co_await engine::NextFrame{};

  try {
    // Files replaced by this run or an interrupted one reach the disk before the
    // version text that says they are there.
    if (util::FileUtils::fileExists(MarkerPath())) {  // on a thread of its own: the frames go on meanwhile
      auto flushed = std::async(std::launch::async, FlushFileSystem, boot::GameManager::externalStorage);
      while (flushed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) co_await engine::NextFrame{};
      flushed.get();
    }
    if (Config().errorRecovery) RecordTrial();
    WriteTextAtomically(versionPath, *g.versionWebserver);
  } catch (const std::exception& e) {
    engine::LogError(std::string("InstallerBegin write version.txt e=") + e.what());
    Hint(g, "写入版本文件失败");
    co_return;
  }
  std::error_code ec;
  std::filesystem::remove(MarkerPath(), ec);
  if (ec) engine::LogWarning("InstallerBegin failed to remove '" + MarkerPath() + "': " + ec.message());
  StartWorld();
}

engine::Task Installer::WaitForFreeSpace() {
  std::string shown;
  for (;;) {
    std::int64_t free = net::FreeBytes(boot::GameManager::externalStorage, Config().dataQuota);
    const std::int64_t need = downloadSize + patchedFileBytes_;
    if (free < 0 || free >= need) co_return;
    std::string hint = StorageHint(need - free);
    if (hint != shown) {  // once per change of what the player sees, not at every check
      engine::LogWarning(
          fmt::format("InstallerBegin free space short free={} downloadSize={} need={}", free, downloadSize, need));
      Hint(gm(), hint);
      shown = hint;
    }
    co_await engine::Seconds{Config().freeSpaceRecheckSeconds};
  }
}

engine::Task Installer::InstallerDownload() {
  boot::GameManager& g = gm();
  Publish();
  auto expected = std::make_shared<const boot::FileHashMap>(*boot::Manifests().webserverHash);
  downloads_ = std::make_shared<DownloadQueue>(context_, expected);
  downloads_->UsePatches(patches_);
  downloads_->Begin(*downloadQueue);
  downloadSpeedTimer = 0;
  int mismatchesSeen = 0;
  for (;;) {
    if (downloads_->mismatches() > mismatchesSeen) {  // the server may hold another release by now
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
    ClearDownloadingFile();
  } catch (const std::exception& e) {
    engine::LogWarning(std::string("InstallerUpdate clear e=") + e.what());
  }
  engine::LogInfo("InstallerUpdate end");
  Hint(g, "更新完成");
}

void Prepare(InstallerConfig config) {
  Installer::Configure(std::move(config));
  engine::android::InstallRuntime();
}

engine::Task Flow(boot::GameManager& gm) { return Installer::Of(gm).InstallerBegin().Named("InstallerFlow"); }

}  // namespace installer
