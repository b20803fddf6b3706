/*
 * Carries out the startup update as a chain of awaited tasks: prepare the data directory, read the
 * local versions, fetch the server's, load the manifests, compare, then update and commit the
 * resources or start the world. Each phase reports through a Status that begins as Unfinished, and
 * InstallerBegin ends at the first one that is not ok. The phases pass their data through the
 * version fields of GameManager and the shared manifest tables, so their order matters: the
 * manifests are fetched under a key made from the server version, and the comparison reads fields
 * that earlier phases filled.
 */
#include "installer/installer.h"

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
#include "installer/flow_outcome.h"
#include "installer/manifest.h"
#include "installer/previous_release.h"
#include "installer/version_text.h"
#include "util/file_utils.h"

namespace installer {

namespace {

InstallerConfig& Config() {
  static InstallerConfig config;
  // Registers the reset hook once, on first use; after a run reset the settings are back at their
  // defaults until Configure is called again.
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { config = {}; });
  return config;
}

}  // namespace

std::string Installer::UpdateMarkerPath() {
  return boot::GameManager::externalStorage + "/" + std::string(kUpdateMarkerName);
}

void Installer::Configure(InstallerConfig config) { Config() = std::move(config); }
const InstallerConfig& Installer::Configured() { return Config(); }

Installer& Installer::Of(boot::GameManager& gm) {
  // Reuses the component already there, so repeated calls for one GameManager share a single
  // Installer and its state.
  if (auto* existing = gm.gameObject()->GetComponent<Installer>()) return *existing;
  return *gm.gameObject()->AddComponent<Installer>();
}

boot::GameManager& Installer::gm() {
  auto* g = gameObject()->GetComponent<boot::GameManager>();
  if (!g) throw std::logic_error("failed to run the installer: its object has no GameManager");
  return *g;
}

// CoDownloadFile calls this before each fetch, so a server address or data directory changed since
// the last one is handed on.
void Installer::Publish() { context_->Publish(boot::GameManager::webServer, boot::GameManager::externalStorage); }

// Callbacks that hold the context, like those of DownloadQueue, test exiting() and return early
// from here on.
void Installer::OnDestroy() { context_->Exit(); }

void Installer::ReadFileAsync(const std::string& fileName, TextCallback callback) {
  gm().StartTask(ReadFile(fileName, std::move(callback)).Named("ReadFile"));
}

// Needs versionWebserver, so FetchServerVersion has to store the server's text before a manifest
// or signature is fetched under this key.
std::string Installer::ManifestKey() { return boot::CacheKeys::ForVersion(gm().versionWebserver.value_or("")); }

// The parameters are taken by value because the coroutine keeps them across its suspensions, where
// a reference to a caller's temporary could dangle. The callback runs even when no text came, with
// an empty optional.
engine::Task Installer::CoDownloadFile(std::string fileName, TextCallback callback, std::string query) {
  Publish();
  std::optional<std::string> text;
  co_await FetchText(text_, fileName, query, &text).Named("FetchText");
  callback(text);
}

engine::Task Installer::CheckSignature(std::string name, std::string text, engine::Status* outcome) {
  *outcome = engine::Status::Ok();
  const std::string& key = Config().contentPublicKey;
  // Without a configured key no signature is fetched and the Ok set above stands.
  if (key.empty()) co_return;
  // If no signature text arrives, an empty one goes to VerifyContentSignature, so a missing
  // signature takes the same path as a wrong one.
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

// Passes the status through, so a caller can check and assign in one expression; only a failure
// logs and shows the hint.
engine::Status Installer::ManifestChecked(const char* what, std::size_t line, engine::Status status) {
  if (status.ok()) return status;
  engine::LogError(
      fmt::format("InstallerHash {} malformed line={} e={}", what, line, engine::LogQuote(status.message())));
  Hint(gm(), "资源清单错误");
  return status;
}

// The hint is what the player sees, the reason is what the returned status carries.
engine::Status Installer::StopFlow(const std::string& hint, std::string reason) {
  Hint(gm(), hint);
  return engine::Status::Failure(std::move(reason));
}

engine::Status Installer::WriteFailed(const std::string& what, const std::exception& error) {
  engine::LogError("InstallerBegin " + what + " e=" + error.what());
  return StopFlow("写入版本文件失败", what + ": " + error.what());
}

engine::Task Installer::InstallerClearOldVersionDownloadFile() {
  boot::GameManager& g = gm();
  co_await ReadFileInternalStorage("version.txt", [&g](const std::optional<std::string>& t) {
    g.versionInternalStorage = t;
  }).Named("ReadFileInternalStorage");
  g.versionExternalStorage = ReadFileExternalStorage("version.txt");
  // Without a version text on both sides there is nothing to compare, as on a first start with an
  // empty data directory, and the files stay.
  if (!g.versionInternalStorage || g.versionInternalStorage->empty() || !g.versionExternalStorage ||
      g.versionExternalStorage->empty())
    co_return;
  // Only the package version, field 0, decides: data from package 1 under package 2 is cleared,
  // while a mere difference in the asset version, field 1, keeps the files.
  if (VersionField(g.versionInternalStorage, 0) != VersionField(g.versionExternalStorage, 0)) {
    ClearExternalStorage();
    DiscardPrevious(boot::GameManager::externalStorage);
  }
}

engine::Task Installer::InstallerHash(engine::Status* outcome) {
  *outcome = Unfinished();
  boot::GameManager& g = gm();
  std::optional<std::string> text;
  co_await ReadFileInternalStorage("files.txt", [&](const std::optional<std::string>& t) {
    text = t;
  }).Named("ReadFileInternalStorage");
  // Fills the shared packageHash table in place; the result carries only the status and the line
  // that could not be read.
  ManifestResult parsed = ParseFilesTxt(text, *boot::Manifests().packageHash);
  engine::Status status = ManifestChecked("package files.txt", parsed.badLine, parsed.status);
  if (!status.ok()) {
    *outcome = status;
    co_return;
  }
  CountInstallerStep(g);
  // Gives the display a frame to show the new step before the next phase begins.
  co_await engine::NextFrame{};
  engine::LogInfo("download dlc begin");
  co_await FetchDlcList(&status).Named("FetchDlcList");
  if (!status.ok()) {
    *outcome = status;
    co_return;
  }
  engine::LogInfo("download dlc end");
  CountInstallerStep(g);
  co_await engine::NextFrame{};
  *outcome = engine::Status::Ok();
}

engine::Task Installer::FetchDlcList(engine::Status* outcome) {
  *outcome = Unfinished();
  std::optional<std::string> text;
  co_await CoDownloadFile(
      "dlc.txt", [&](const std::optional<std::string>& t) { text = t; }, ManifestKey())
      .Named("CoDownloadFile");
  *outcome = ManifestChecked("dlc.txt", 0, Fetched(text));
  if (!outcome->ok()) co_return;
  // Refused names are only logged and do not stop the flow. The accepted ones land in
  // downloadHash.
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

  // One status serves all phases. Each overwrites it with Unfinished first, so an Ok left by an
  // earlier phase cannot pass for the result of a later one.
  engine::Status status;
  co_await PrepareDataDirectory(&status).Named("PrepareDataDirectory");
  if (!status.ok()) co_return;
  co_await ReadLocalVersions(&status).Named("ReadLocalVersions");
  if (!status.ok()) co_return;
  co_await FetchServerVersion(&status).Named("FetchServerVersion");
  if (!status.ok()) co_return;
  // Runs before the comparison, so the package and DLC tables are filled even when the assets turn
  // out to be current.
  co_await InstallerHash(&status).Named("InstallerHash");
  if (!status.ok()) co_return;

  switch (CompareVersions()) {
    case Verdict::kAssetsNewest: StartWorld(); co_return;
    case Verdict::kPackageOld:
      // Either way the flow ends here without starting the world, since resources of the new
      // release are not fetched for an old package.
      if (engine::Device().platform == engine::PlatformKind::Android) {
        co_await InstallerApk().Named("InstallerApk");
      } else {
        Hint(g, "游戏安装包过期，请下载最新的安装包");
      }
      co_return;
    case Verdict::kAssetsOld: break;
  }
  co_await UpdateResources(&status).Named("UpdateResources");
  if (!status.ok()) co_return;
  co_await CommitUpdate(&status).Named("CommitUpdate");
  if (!status.ok()) co_return;
  StartWorld();
}

engine::Task Installer::PrepareDataDirectory(engine::Status* outcome) {
  *outcome = Unfinished();
  // An exception while clearing or recovering becomes a stopped flow with a hint, instead of
  // ending the task without a word to the player.
  try {
    co_await InstallerClearOldVersionDownloadFile().Named("InstallerClearOldVersionDownloadFile");
    ClearDownloadingFile(true);  // what an interrupted run fetched in part, the downloads resume
    if (Config().errorRecovery)
      RecoverAtStart();
    else
      DropRecovery();
  } catch (const std::exception& e) {
    engine::LogError(std::string("InstallerBegin clear e=") + e.what());
    *outcome = StopFlow("清理旧版本资源失败", e.what());
    co_return;
  }
  // The exchange empties rollbackReport_ before the report is awaited, so the same report is not
  // sent twice. It stays outside the try block, so its failure is not taken for a clearing error.
  if (rollbackReport_ && Config().reportError)
    co_await Config().reportError(*this, *std::exchange(rollbackReport_, std::nullopt)).Named("ReportRollback");
  *outcome = engine::Status::Ok();
}

engine::Task Installer::ReadLocalVersions(engine::Status* outcome) {
  *outcome = Unfinished();
  boot::GameManager& g = gm();
  // Read by InstallerClearOldVersionDownloadFile in the phase before, which therefore has to run
  // first.
  if (!g.versionInternalStorage) {
    *outcome = StopFlow("获取本地游戏框架版本失败", "the package has no version.txt");
    co_return;
  }
  g.localVersionPackage = VersionField(g.versionInternalStorage, 0);
  // Replaces the value the clearing phase read from the data directory alone; on a first start
  // this can be the package's own text.
  co_await ReadFile("version.txt", [&g](const std::optional<std::string>& t) {
    g.versionExternalStorage = t;
  }).Named("ReadFile");
  if (!g.versionExternalStorage) {
    *outcome = StopFlow("获取本地游戏资源版本失败", "no version.txt in the data directory or the package");
    co_return;
  }
  g.SetInstallerText("version", "Version " + *g.versionExternalStorage);
  engine::LogInfo("InstallerBegin versionInternalStorage=" + engine::LogQuote(*g.versionInternalStorage));
  engine::LogInfo("InstallerBegin versionExternalStorage=" + engine::LogQuote(*g.versionExternalStorage));
  // Asked before field 1 is used, so localVersionAsset is set only from a text that has both
  // versions.
  if (!HasBothVersions(g.versionExternalStorage)) {
    engine::LogError("InstallerBegin versionExternalStorage has no asset version");
    *outcome = StopFlow("获取本地游戏资源版本失败", "the local version text has no asset version");
    co_return;
  }
  g.localVersionAsset = VersionField(g.versionExternalStorage, 1);
  CountInstallerStep(g);
  co_await engine::NextFrame{};
  *outcome = engine::Status::Ok();
}

engine::Task Installer::FetchServerVersion(engine::Status* outcome) {
  *outcome = Unfinished();
  boot::GameManager& g = gm();
  engine::LogInfo("download version begin");
  // Fetched without ManifestKey, because that key is made from the very text this fetch brings.
  co_await CoDownloadFile("version.txt", [&g](const std::optional<std::string>& t) {
    g.versionWebserver = t;
  }).Named("CoDownloadFile");
  engine::Status signature;
  // Checked before any field of the text is used, so a refused text never reaches the remote
  // version fields.
  co_await CheckSignature("version.txt", g.versionWebserver.value_or(""), &signature).Named("CheckSignature");
  if (!signature.ok()) {
    *outcome = signature;
    co_return;
  }
  engine::LogInfo("download version end");
  CountInstallerStep(g);
  co_await engine::NextFrame{};

  g.remoteVersionPackage = VersionField(g.versionWebserver, 0);
  g.remoteVersionAsset = VersionField(g.versionWebserver, 1);
  engine::LogInfo("InstallerBegin versionWebserver=" + engine::LogQuote(g.versionWebserver.value_or("")));
  if (!g.remoteVersionAsset) {
    engine::LogError("InstallerBegin versionWebserver has no asset version");
    *outcome = StopFlow("服务器版本信息错误", "the server's version text has no asset version");
    co_return;
  }
  *outcome = engine::Status::Ok();
}

Installer::Verdict Installer::CompareVersions() {
  boot::GameManager& g = gm();
  // Tests for a difference, not an order: local 3 against remote 2 also counts as an old package.
  if (g.localVersionPackage != g.remoteVersionPackage) {
    engine::LogInfo("[ERROR] Package Old");
    return Verdict::kPackageOld;
  }
  engine::LogInfo("Package Newest");
  const bool interrupted = util::FileUtils::fileExists(UpdateMarkerPath());
  // Asked whatever the versions say: any other version text lifts a refusal.
  const bool refused = Config().errorRecovery && !interrupted && RefusedVersion();
  // Equal versions without a marker are current, and so is a refused version. With the marker
  // present `refused` is false, so an interrupted update goes on even if the versions match.
  if ((g.localVersionAsset == g.remoteVersionAsset && !interrupted) || refused) {
    engine::LogInfo("Asset Newest");
    Hint(g, "本地游戏资源已更新到最新");
    return Verdict::kAssetsNewest;
  }
  // An update that was cut off may have left files of a release the server has
  // withdrawn since: the whole manifest is checked again whatever the versions say.
  engine::LogInfo(interrupted ? "Asset Interrupted" : "Asset Old");
  Hint(g, "开始更新游戏资源");
  return Verdict::kAssetsOld;
}

// Belongs before Flow, whose phases read these settings.
void Prepare(InstallerConfig config) {
  Installer::Configure(std::move(config));
  engine::android::InstallRuntime();
}

// Not a coroutine itself: the Installer is found or added during this call, while the flow is in
// the task returned to the caller.
engine::Task Flow(boot::GameManager& gm) { return Installer::Of(gm).InstallerBegin().Named("InstallerFlow"); }

}  // namespace installer
