// InstallerApk: the package update of the installer flow (a member of Installer).
#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "boot/app_const.h"
#include "boot/cache_key.h"
#include "boot/game_manager.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/http/url_escape.h"
#include "engine/http/web_request.h"
#include "engine/platform/device.h"
#include "installer/display.h"
#include "installer/flow_outcome.h"
#include "installer/installer.h"
#include "installer/manifest.h"
#include "installer/remote_size.h"
#include "installer/util.h"
#include "installer/version_text.h"
#include "net/download_handler_v2_new.h"
#include "net/storage_room.h"

namespace installer {

namespace {

// Downloads `url` into `target`, showing the progress and speed of "安装包" about
// once a second and once at the end. Sets `*outcome` to ok once exactly `announced`
// bytes arrived, or to the error (a target that was written to is deleted).
engine::Task DownloadPackage(boot::GameManager& g, std::string url, std::string target, std::int64_t announced,
                             engine::Status* outcome) {
  *outcome = Unfinished();
  std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(url);
  try {
    // The body may have no more bytes than the size query announced, so the bar stops at 100%.
    request->set_downloadHandler(
        std::make_unique<net::DownloadHandlerV2New>(std::vector<std::uint8_t>(65536), target, announced));
  } catch (const std::exception& e) {
    *outcome = engine::Status::Failure(e.what());
    co_return;
  }
  request->Send();
  const float packageSize = static_cast<float>(announced);
  float timer = 0, bytesInInterval = 0, bytesSoFar = 0;
  // What arrived, counted up to the announced size: the bytes a refused body brought past it were never stored.
  auto arrived = [&] { return std::min(static_cast<std::int64_t>(request->downloadedBytes()), announced); };
  auto accumulate = [&] {
    timer += static_cast<float>(engine::Clock().deltaTime);
    float received = static_cast<float>(arrived());
    bytesInInterval += received - bytesSoFar;
    bytesSoFar = received;
  };
  auto show = [&] {
    InstallerProgressShow(g, "安装包", packageSize, static_cast<float>(arrived()) / packageSize,
                          timer > 0 ? bytesInInterval / timer : 0.0f);
  };
  while (!request->isDone()) {
    accumulate();
    if (timer >= 1.0f) {
      show();
      timer = 0;
      bytesInInterval = 0;
    }
    co_await engine::NextFrame{};
  }
  accumulate();
  show();
  co_await engine::NextFrame{};

  if (request->isHttpError() || request->isNetworkError()) {
    *outcome = engine::Status::Failure(request->error());
  } else if (static_cast<std::int64_t>(request->downloadedBytes()) != announced) {
    *outcome = engine::Status::Failure(
        fmt::format("received {} of the announced {} bytes", request->downloadedBytes(), announced));
  } else {
    *outcome = engine::Status::Ok();
    co_return;
  }
  std::error_code ec;
  std::filesystem::remove(target, ec);
}

}  // namespace

engine::Task Installer::InstallerApk() {
  boot::GameManager& g = gm();
  const std::string version = g.remoteVersionPackage.value_or("");
  const std::string fileApk = fmt::format("{}_{}.apk", engine::Device().applicationIdentifier, version);
  const std::string failed = fmt::format("APK包更新 {} 失败", fileApk);
  engine::LogInfo("fileApk=" + fileApk);
  if (!IsSafePackageVersion(version) || !IsSafeFileName(fileApk)) {
    engine::LogError("InstallerApk refused package version=" + version);
    Hint(g, failed);
    co_return;
  }

  const std::string url =
      boot::AppConst::WebServerApk() + "/" + engine::EscapePathSegment(fileApk) + boot::CacheKeys::ForVersion(version);
  const std::int64_t announced = GetRemoteFileSize(url);
  if (announced <= 0) {
    engine::LogInfo("InstallerApk downloadSize=" + std::to_string(announced));
    Hint(g, failed);
    co_return;
  }
  // A package that cannot fit is refused before its first byte.
  if (const std::int64_t room = net::StorageRoom(boot::GameManager::externalStorage); announced > room) {
    engine::LogError(fmt::format("InstallerApk free space short free={} downloadSize={}", room, announced));
    Hint(g, StorageHint(announced - room));
    co_return;
  }

  const std::string target = boot::GameManager::externalStorage + "/" + fileApk;
  engine::Status downloaded;
  co_await DownloadPackage(g, url, target, announced, &downloaded).Named("DownloadPackage");
  if (!downloaded.ok()) {
    engine::LogError("Download Apk error=" + downloaded.message());
    Hint(g, failed);
    co_return;
  }
  Hint(g, fmt::format("APK包更新 {} 完成", fileApk));
  Hint(g, "开始安装APK包");
  const bool installed = Util::installAPK(target, true);
  Hint(g, installed ? "安装APK包完成" : "安装APK包失败");
}

}  // namespace installer
