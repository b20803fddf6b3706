// The installer's delta step (Installer::PlanPatches): "patches.txt" of the content
// server, its signature when a key is configured, and the patch plan the download
// queue works from.
#include <chrono>

#include <fmt/format.h>

#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/http/web_request.h"
#include "engine/http/web_request_handler.h"
#include "installer/content_signature.h"
#include "installer/installer.h"
#include "installer/patch_download.h"
#include "installer/patch_list.h"

namespace installer {

namespace {

constexpr int kAttempts = 3;
// The time all attempts at one list may take together.
constexpr auto kListBudget = std::chrono::seconds(30);
// The largest list accepted: well above a list of every file of a large game.
constexpr std::int64_t kMaxListBytes = std::int64_t{16} << 20;

// Keeps the body in memory up to kMaxListBytes; a longer announced length or body
// fails the request at once and marks the list too large.
class BoundedBody final : public engine::DownloadHandler {
 public:
  void ReceiveContentLength(std::int64_t contentLength) override {
    if (contentLength > kMaxListBytes) TooLarge();
  }
  bool ReceiveData(const std::uint8_t* data, int dataLength) override {
    if (static_cast<std::int64_t>(data_.size()) + dataLength > kMaxListBytes) TooLarge();
    data_.insert(data_.end(), data, data + dataLength);
    return true;
  }
  const std::vector<std::uint8_t>* GetData() override { return &data_; }
  bool tooLarge() const { return tooLarge_; }

 private:
  [[noreturn]] void TooLarge() {
    tooLarge_ = true;
    data_.clear();
    throw engine::Error(fmt::format("the list is larger than {} bytes", kMaxListBytes));
  }
  std::vector<std::uint8_t> data_;
  bool tooLarge_ = false;
};

// The text of content server + "/" + name + query, or none when the server answers
// 404 (it has no such file), the list is larger than kMaxListBytes, or it has not
// arrived after kAttempts tries within kListBudget: delta updates are an
// optimisation, and without them the update fetches whole files.
engine::Task FetchOptionalText(std::shared_ptr<DownloadContext> context, std::string name, std::string query,
                               std::optional<std::string>* out) {
  const auto deadline = std::chrono::steady_clock::now() + kListBudget;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) co_return;
    std::unique_ptr<engine::WebRequest> request = engine::WebRequest::Get(context->webServer() + "/" + name + query);
    request->set_timeout(static_cast<int>(left.count()));
    auto handler = std::make_unique<BoundedBody>();
    const BoundedBody* body = handler.get();
    request->set_downloadHandler(std::move(handler));
    request->Send();
    co_await engine::Until{[&] { return request->isDone(); }};
    if (!request->isHttpError() && !request->isNetworkError()) {
      *out = request->text();
      co_return;
    }
    if (request->responseCode() == 404) co_return;
    engine::LogWarning(fmt::format("PlanPatches {} attempt={} e={}", name, attempt, request->error()));
    if (body->tooLarge()) co_return;  // the same list again would be as large
    if (attempt < kAttempts) co_await engine::Seconds{DownloadContext::RetryDelay(attempt).count()};
  }
}

}  // namespace

engine::Task Installer::PlanPatches() {
  ClearPatchFolder(boot::GameManager::externalStorage, true);  // the patches an interrupted run fetched in part resume
  if (!Configured().deltaUpdates || !downloadQueue || downloadQueue->empty()) co_return;
  // A patch needs the copy it was made from: with none at hand (a first install)
  // there is nothing to ask patches.txt about.
  if (bases_.empty()) {
    engine::LogInfo("PlanPatches no local copies to patch");
    co_return;
  }
  Publish();
  std::optional<std::string> text;
  co_await FetchOptionalText(context_, "patches.txt", ManifestKey(), &text).Named("FetchPatchesTxt");
  if (!text) {
    engine::LogInfo("PlanPatches no patches.txt");
    co_return;
  }
  if (!Configured().contentPublicKey.empty()) {
    std::optional<std::string> signature;
    co_await FetchOptionalText(context_, "patches.txt.sig", ManifestKey(), &signature).Named("FetchPatchesTxt");
    engine::Status status = signature ? VerifyContentSignature(Configured().contentPublicKey, *text, *signature)
                                      : engine::Status::Failure("no signature");
    if (!status.ok()) {
      engine::LogError("PlanPatches signature of patches.txt refused: " + status.message() + "; fetching whole files");
      co_return;
    }
  }
  PatchList list = ParsePatchesTxt(text);
  if (!list.status.ok()) {
    engine::LogError(fmt::format("PlanPatches patches.txt malformed line={} e={}; fetching whole files", list.badLine,
                                 list.status.message()));
    co_return;
  }
  const boot::FileHashMap& table = *boot::Manifests().webserverHash;
  auto plan = std::make_shared<PatchPlan>();
  std::int64_t whole = downloadSize;
  for (const std::string& name : *downloadQueue) {
    auto base = bases_.find(name);
    auto want = table.find(name);
    if (base == bases_.end() || want == table.end() || !want->second) continue;
    const PatchEntry* entry = list.Find(name, base->second.second);
    if (!entry || entry->patchSize >= want->second->size) continue;
    downloadSize += entry->patchSize - want->second->size;
    patchedFileBytes_ += want->second->size;
    plan->Add({*entry, base->second.first});
  }
  engine::LogInfo(fmt::format("PlanPatches patches={} downloadSize={} bytes, whole files {} bytes", plan->size(),
                              downloadSize, whole));
  if (plan->size() > 0) {
    patches_ = std::move(plan);
  } else {
    patchedFileBytes_ = 0;
  }
}

}  // namespace installer
