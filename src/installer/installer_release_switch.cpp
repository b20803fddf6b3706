// Following a release that goes live while an update runs: a stored file that does
// not match the manifest may be the new release's file, so the server's version.txt
// is read again (version-keyed manifests make the check cheap for the edge). When
// the version text changed, the running queue is stopped and the update starts over
// from the diff against the new manifest; what the old queue stored stays only where
// the new manifest lists the same MD5 (the diff replaces the others, and the unlisted
// ones are deleted).
#include <filesystem>

#include <fmt/format.h>

#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/log.h"
#include "installer/display.h"
#include "installer/installer.h"
#include "installer/version_text.h"

namespace installer {

engine::Task Installer::CheckRelease() {
  boot::GameManager& g = gm();
  std::optional<std::string> text;
  co_await CoDownloadFile("version.txt", [&](const std::optional<std::string>& t) {
    text = t;
  }).Named("CoDownloadFile");
  if (!text || text == g.versionWebserver) co_return;
  const std::string before = g.versionWebserver.value_or("");
  engine::LogInfo(fmt::format("InstallerUpdate release changed from {} to {}", Trim(before), Trim(*text)));
  downloads_->Stop();
  co_await engine::Until{[this] { return downloads_->running() == 0; }};
  g.versionWebserver = text;
  engine::Status signature;
  co_await CheckSignature("version.txt", *text, &signature).Named("CheckSignature");
  g.remoteVersionPackage = VersionField(g.versionWebserver, 0);
  g.remoteVersionAsset = VersionField(g.versionWebserver, 1);
  releaseChange_ = ReleaseChange::kStop;
  if (!signature.ok()) co_return;
  if (!g.remoteVersionAsset) {
    engine::LogError("InstallerBegin versionWebserver has no asset version");
    Hint(g, "服务器版本信息错误");
    co_return;
  }
  if (g.remoteVersionPackage != g.localVersionPackage) {
    engine::LogInfo("[ERROR] Package Old");
    Hint(g, "游戏安装包过期，请下载最新的安装包");
    co_return;
  }
  try {
    WriteTextAtomically(UpdateMarkerPath(), *text);
  } catch (const std::exception& e) {
    (void)WriteFailed("write version.txt", e);  // releaseChange_ is kStop: the update stops on it
    co_return;
  }
  boot::Manifests().downloadHash->clear();
  engine::Status dlc;  // a dlc.txt past its limit is shown; the update goes on without its names
  co_await FetchDlcList(&dlc).Named("FetchDlcList");
  releaseChange_ = ReleaseChange::kRelease;
}

void Installer::DropUnlistedDownloads() {
  const boot::FileHashMap& table = *boot::Manifests().webserverHash;
  for (const std::string& name : downloads_->finishedNames()) {
    if (table.count(name)) continue;
    std::error_code ec;
    std::filesystem::remove(boot::GameManager::externalStorage + "/" + name, ec);
    if (ec) engine::LogWarning("InstallerUpdate failed to delete '" + name + "': " + ec.message());
  }
}

void Installer::ResetDiff() {
  diffMd5Counter = 0;
  downloadSize = 0;
  downloadQueue.reset();
  bases_.clear();
  patches_.reset();
}

}  // namespace installer
