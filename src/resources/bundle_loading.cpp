// Bundle loading: script requests and their pump, the loaders at once and
// frame-scheduled, dependencies first, and the on-demand download queue.
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "resources/bundle_downloads.h"
#include "resources/pending_read.h"
#include "resources/resource_manager.h"

namespace resources {
namespace {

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
    std::string md5;
    if (const auto& remote = boot::Manifests().webserverHash)
      if (auto it = remote->find(key); it != remote->end() && it->second) md5 = it->second->md5;
    downloads_->Enqueue(key, boot::GameManager::webServer + "/" + boot::GameManager::ABWorld + "/",
                        boot::GameManager::externalStorage + "/", md5);
  }
  abRequestQueue.push_back({path, std::move(callback)});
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
  SetEntry(abnameHash, ReadAB(abnameHash));
  return EntryBundle(abnameHash);
}

void ResourceManager::LoadDependencies(const std::string& name) {
  // Each dependency comes after those it needs, so reading them in order loads
  // every one after its own.
  for (const std::string& dep : Dependencies(name))
    if (!HasEntry(dep)) SetEntry(dep, ReadAB(dep));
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
  co_await ReadABAsync(key, [&read](engine::AssetBundle* b) { read = b; });
  SetEntry(key, read);
}

engine::Task ResourceManager::LoadInOrder(std::vector<std::string> deps) {
  // A dependency's own dependencies come before it in the list, so only one that
  // a variant replaced needs its own list.
  for (const std::string& dep : deps) {
    std::string load = RemapVariantName(dep);
    if (HasEntry(load)) continue;
    const bool replaced = load != dep;
    co_await LoadChain(std::move(load), replaced);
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

engine::Task ResourceManager::CoABRequest() {
  for (;;) {
    while (!abRequestQueue.empty()) {
      ABRequest request = std::move(abRequestQueue.front());
      abRequestQueue.pop_front();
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
