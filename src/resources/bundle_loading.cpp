// Bundle loading: script requests and their pump, the loaders at once and
// frame-scheduled, dependencies first, and the on-demand download queue.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/core/time.h"
#include "resources/bundle_downloads.h"
#include "resources/pending_read.h"
#include "resources/resource_manager.h"

namespace resources {
namespace {

// Exceptions stop here, so a failing callback cannot end the CoABRequest loop that serves the
// other requests.
void CallBack(const PathCallback& callback, const std::string& path) {
  if (!callback) return;
  try {
    callback(path);
  } catch (const std::exception& e) {
    engine::LogError("ResourceManager.LoadAsync path=" + path + " callback failed: " + e.what());
  }
}

}  // namespace

void ResourceManager::LoadAsync(const std::string& path, PathCallback callback) {
  const ABPath& p = GetABPath(path);
  const std::string& key = p.abnameHash;
  if (HasEntry(key)) {
    CallBack(callback, path);
    return;
  }
  if (!ExistsAB(p.abname) && !downloadingList.count(key)) {
    downloadingList.insert(key);
    QueueDownload(key);
  }
  abRequestQueue.push_back({path, std::move(callback)});
}

void ResourceManager::QueueDownload(const std::string& key) {
  auto listedIn = [&key](const std::shared_ptr<const boot::FileHashMap>& table) -> const boot::FileHash* {
    if (!table) return nullptr;
    auto it = table->find(key);
    return it != table->end() ? it->second.get() : nullptr;
  };
  const boot::FileHash* listed = listedIn(boot::Manifests().webserverHash);
  if (!listed && fetchManifest_) {
    if (!fetchedManifest_) {
      awaitingManifest_.push_back(key);
      if (!fetching_) StartTask(FetchManifest().Named("FetchManifest"));
      return;
    }
    listed = listedIn(fetchedManifest_);
  }
  downloads_->Enqueue(key, boot::GameManager::webServer + "/" + boot::GameManager::ABWorld + "/",
                      boot::GameManager::externalStorage + "/", listed ? listed->md5 : std::string(),
                      listed ? listed->size : -1);
}

engine::Task ResourceManager::FetchManifest() {
  fetching_ = true;
  for (int failures = 0;; ++failures) {
    auto table = std::make_shared<boot::FileHashMap>();
    auto status = std::make_shared<engine::Status>();
    co_await fetchManifest_(table, status);
    if (status->ok()) {
      fetchedManifest_ = std::move(table);
      break;
    }
    const double delay = std::min(BundleDownloads::kMaxRetryDelay,
                                  BundleDownloads::kFirstRetryDelay * std::pow(2.0, std::min(failures, 16)));
    engine::LogError("ResourceManager on-demand downloads wait for the content server's manifest: " +
                     status->message());
    co_await engine::Seconds{delay};
  }
  fetching_ = false;
  engine::LogInfo("ResourceManager read the content server's manifest for on-demand downloads: " +
                  std::to_string(fetchedManifest_->size()) + " entries");
  for (const std::string& key : std::exchange(awaitingManifest_, {})) QueueDownload(key);
}

bool ResourceManager::IsLoaded(const std::string& path) { return HasEntry(GetABPath(path).abnameHash); }

bool ResourceManager::IsLoadedAB(const std::string& abnameHash) { return HasEntry(abnameHash); }

std::vector<std::string> ResourceManager::Dependencies(const std::string& name) {
  engine::AssetBundleManifest* m = manifest();
  if (!m) throw engine::Error("failed to list dependencies of '" + name + "': no bundle manifest was read");
  return m->GetAllDependencies(name);
}

engine::AssetBundle* ResourceManager::LoadAssetBundle(const std::string& abnameHash) {
  if (HasEntry(abnameHash)) return EntryBundle(abnameHash);
  LoadDependencies(abnameHash);
  ReadIntoTable(abnameHash);
  return EntryBundle(abnameHash);
}

void ResourceManager::ReadIntoTable(const std::string& key) {
  const bool inData = InDataDirectory(key);
  engine::AssetBundle* read = ReadAB(key);
  if (!read && inData && !InDataDirectory(key)) return;
  SetEntry(key, read);
}

void ResourceManager::LoadDependencies(const std::string& name) {
  // Each dependency comes after those it needs, so reading them in order loads
  // every one after its own.
  for (const std::string& dep : Dependencies(name))
    if (!HasEntry(dep)) ReadIntoTable(dep);
}

engine::Task ResourceManager::LoadChain(std::string key, bool withDependencies) {
  if (HasEntry(key)) co_return;
  if (auto it = reads_.find(key); it != reads_.end()) {
    auto pending = it->second;
    co_await pending->done;
    co_return;
  }
  auto pending = std::make_shared<PendingRead>();
  reads_[key] = pending;
  // Ends the read for those who joined it: they go on at once when it completes,
  // and in the scheduler's next pass when the task is ended with its owner.
  struct Finish {
    ResourceManager* self;
    std::string key;
    std::shared_ptr<PendingRead> pending;
    void End(bool resumeNow) {
      if (auto it = self->reads_.find(key); it != self->reads_.end() && it->second == pending) self->reads_.erase(it);
      resumeNow ? pending->done.Fire() : pending->done.FireLater();
    }
    ~Finish() { End(false); }
  } finish{this, key, pending};
  co_await ReadChain(key, withDependencies);
  finish.End(true);
}

engine::Task ResourceManager::ReadChain(std::string key, bool withDependencies) {
  if (withDependencies) {
    std::vector<std::string> deps;
    bool listed = true;
    try {
      deps = Dependencies(key);
    } catch (const std::exception& e) {
      engine::LogError(e.what());
      listed = false;
    }
    if (!listed) {
      SetEntry(key, nullptr);
      co_return;
    }
    co_await LoadInOrder(std::move(deps));
    if (HasEntry(key)) co_return;  // loaded at once while the dependencies loaded
  }
  engine::AssetBundle* read = nullptr;
  const bool inData = InDataDirectory(key);
  co_await ReadABAsync(key, [&read](engine::AssetBundle* b) { read = b; });
  // A data-directory copy that failed to open as a bundle was removed by the read: it
  // is fetched again, once a run, and read when it has arrived (the loads that wait
  // for this key wait for the download too).
  if (!read && inData && !InDataDirectory(key) && refetched_.insert(key).second) {
    engine::LogWarning("ResourceManager abname=" + key + ": fetching the removed bundle file again");
    downloadingList.insert(key);
    QueueDownload(key);
    while (!downloads_->IsDownloaded(key)) co_await engine::NextFrame{};
    co_await ReadABAsync(key, [&read](engine::AssetBundle* b) { read = b; });
  }
  SetEntry(key, read);
}

engine::Task ResourceManager::LoadInOrder(std::vector<std::string> deps) {
  // Each bundle to load, and whether a variant replaced the one listed.
  std::vector<std::pair<std::string, bool>> loads;
  loads.reserve(deps.size());
  for (const std::string& dep : deps) {
    std::string load = RemapVariantName(dep);
    const bool replaced = load != dep;
    loads.emplace_back(std::move(load), replaced);
  }
  // A dependency's own dependencies come before it in the list, so only one that
  // a variant replaced needs its own list. Once the frame's reads at once are
  // spent, the next ones are read ahead on the read threads meanwhile.
  constexpr std::size_t kReadAhead = 64;
  std::size_t readAheadTo = 0;
  for (std::size_t i = 0; i < loads.size(); ++i) {
    const auto& [load, replaced] = loads[i];
    if (HasEntry(load)) continue;
    if (i >= readAheadTo && !engine::AssetBundle::ReadsAtOnceNow()) {
      readAheadTo = std::min(loads.size(), i + kReadAhead);
      for (std::size_t j = i; j < readAheadTo; ++j) ReadAheadOf(loads[j].first);
    }
    co_await LoadChain(load, replaced);
  }
}

engine::Task ResourceManager::LoadAssetBundleAsync(std::string abnameHash) { return LoadChain(std::move(abnameHash)); }

engine::Task ResourceManager::CoLoadAsyncAB(std::string abname) { return LoadChain(std::move(abname)); }

engine::Task ResourceManager::LoadDependenciesAsync(std::string name) { co_await LoadInOrder(Dependencies(name)); }

engine::Task ResourceManager::CoLoadAsyncDependencies(std::string name) {
  return LoadDependenciesAsync(std::move(name));
}

engine::Task ResourceManager::LoadABAsync(std::string abnameHash, PathCallback callback, std::string path) {
  co_await LoadChain(abnameHash);
  CallBack(callback, path);
}

void ResourceManager::ReadAheadOf(const std::string& key) {
  if (HasEntry(key) || downloadingList.count(key) || ReadInFlight(key) || !IsPlainFileName(key)) return;
  engine::AssetBundle::ReadAhead(BundleLocation(key));
}

engine::Task ResourceManager::CoABRequest() {
  // The bundles of the next requests are read ahead on the read threads while the
  // pump works through the queue one request at a time: kReadAhead of them when
  // the queue fills, then one more for each request taken.
  constexpr std::size_t kReadAhead = 64;
  auto readAheadAt = [this](std::size_t index) {
    if (index < abRequestQueue.size()) ReadAheadOf(GetABPath(abRequestQueue[index].path).abnameHash);
  };
  // The pump works at most kPumpTimePerFrame of a frame (under a virtual clock,
  // as long as it needs), so that many requests for bundles loaded already do not
  // hold up one frame.
  constexpr auto kPumpTimePerFrame = std::chrono::milliseconds(8);
  std::uint64_t passFrame = ~std::uint64_t{0};
  std::chrono::steady_clock::time_point passBegan;
  auto timeIsUp = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (engine::Clock().frameCount != passFrame) {
      passFrame = engine::Clock().frameCount;
      passBegan = now;
      return false;
    }
    return !engine::Clock().virtualTime && now - passBegan > kPumpTimePerFrame;
  };
  for (;;) {
    if (!abRequestQueue.empty())
      for (std::size_t i = 0; i < kReadAhead; ++i) readAheadAt(i);
    while (!abRequestQueue.empty()) {
      if (timeIsUp()) {
        co_await engine::NextFrame{};
        continue;
      }
      ABRequest request = std::move(abRequestQueue.front());
      abRequestQueue.pop_front();
      readAheadAt(kReadAhead - 1);
      std::string key = GetABPath(request.path).abnameHash;
      if (HasEntry(key)) {
        CallBack(request.callback, request.path);
        continue;
      }
      if (downloadingList.count(key) && !downloads_->IsDownloaded(key)) {
        abRequestQueue.push_back(std::move(request));
        co_await engine::NextFrame{};
        continue;
      }
      co_await LoadABAsync(key, std::move(request.callback), request.path);
    }
    co_await engine::NextFrame{};
  }
}

}  // namespace resources
