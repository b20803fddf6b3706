/*
 * Fetches files.txt under a key made from the version text, checks its signature when a public key
 * is configured, and only then parses it into the caller's table. The outcome goes into the shared
 * status, which is written once on each path that runs to its end, so a caller reads it after the
 * task has finished.
 */
#include "installer/server_manifest.h"

#include <optional>

#include <fmt/format.h>

#include "boot/cache_key.h"
#include "boot/game_manager.h"
#include "installer/content_signature.h"
#include "installer/installer.h"
#include "installer/manifest.h"
#include "installer/text_download.h"

namespace installer {

engine::Task FetchServerManifest(std::string versionText, std::shared_ptr<boot::FileHashMap> table,
                                 std::shared_ptr<engine::Status> status) {
  auto context = std::make_shared<DownloadContext>();
  // The attempts stop with the task, however it ends.
  struct ExitAtEnd {
    // A local object's destructor also runs when the suspended coroutine is destroyed, so the
    // context is told to exit on early returns and on cancellation alike.
    std::shared_ptr<DownloadContext> context;
    ~ExitAtEnd() { context->Exit(); }
  } exitAtEnd{context};
  context->Publish(boot::GameManager::webServer, boot::GameManager::externalStorage);
  auto download = std::make_shared<TextDownload>(context);
  const std::string key = boot::CacheKeys::ForVersion(versionText);
  std::optional<std::string> files;
  co_await FetchText(download, boot::GameManager::filesTxt, key, &files).Named("FetchText");
  if (!files) {
    *status = engine::Status::Failed("read", "files.txt", "larger than its limit");
    co_return;
  }
  if (const std::string& publicKey = Installer::Configured().contentPublicKey; !publicKey.empty()) {
    std::optional<std::string> signature;
    // The signature is asked for with the same key as the list, so both belong to one release.
    co_await FetchText(download, std::string(boot::GameManager::filesTxt) + ".sig", key, &signature).Named("FetchText");
    // The raw text is verified before parsing, so a refused list never touches the table. An
    // absent signature is still put through the check, as an empty one.
    if (engine::Status s = VerifyContentSignature(publicKey, *files, signature.value_or("")); !s.ok()) {
      *status = engine::Status::Failed("read", "files.txt", "signature refused: " + s.message());
      co_return;
    }
  }
  ManifestResult parsed = ParseFilesTxt(files, *table);
  *status = parsed.status.ok()
                ? engine::Status::Ok()
                : engine::Status::Failed("read", "files.txt",
                                         fmt::format("line {}: {}", parsed.badLine, parsed.status.message()));
}

}  // namespace installer
