// ResourceManager: creation and destruction, the manifest, the bundle table and
// the accounting window.
#include "resources/resource_manager.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "resources/bundle_downloads.h"
#include "resources/pending_read.h"

namespace resources {
namespace {

// Keeps a handle instead of a pointer, so instance() yields null once the manager is gone. The
// reset hook is registered on the first call and empties the handle between runs.
engine::ObjectHandle& InstanceHandle() {
  static engine::ObjectHandle handle;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { handle = {}; });
  return handle;
}

}  // namespace

ResourceManager::AssetCache ResourceManager::assetLoadedList;
// The cache is static and outlives any one manager, so it is emptied on a run reset and not in the
// destructor.
[[maybe_unused]] static const bool reset = engine::OnRunReset([] { ResourceManager::assetLoadedList.clear(); });

// The ring has one slot more than the 2000 names it keeps, because Account writes the new name
// before dropping the oldest.
ResourceManager::ResourceManager()
    : downloads_(std::make_shared<BundleDownloads>(downloadThreadMax)), window_(assetCacheCount + 1, nullptr) {}

ResourceManager::~ResourceManager() {
  // End this component's tasks while its members still exist: their frames
  // refer to them.
  engine::tasks::KillOwnedBy(this);
  downloads_->Close();
}

ResourceManager* ResourceManager::instance() { return engine::ResolveAs<ResourceManager>(InstanceHandle()); }

void ResourceManager::Awake() {
  // Each manager that awakes overwrites the handle, which makes the newest one the result of
  // instance().
  InstanceHandle() = handle();
  StartTask(CoABRequest().Named("CoABRequest"));
}

void ResourceManager::Update() { downloads_->StartDue(); }

void ResourceManager::OnDestroy() {
  SetManifest(nullptr);
  downloads_->Close();
  engine::LogInfo("~ResourceManager was destroy!");
}

// Swaps the held manifest. The Retain here is paired with the Release at the next swap, and
// OnDestroy passes null to drop the last one. A null bundle, or one without the manifest asset,
// leaves no manifest.
void ResourceManager::SetManifest(engine::AssetBundle* bundle) {
  if (engine::Object* old = engine::Resolve(manifest_)) engine::AssetBundle::Release(old);
  manifest_ = {};
  if (!bundle) return;
  engine::Object* m = bundle->LoadAsset("AssetBundleManifest", engine::AssetType::AssetBundleManifest);
  if (!m) return;
  manifest_ = m->handle();
  engine::AssetBundle::Retain(m);
}

// Objects already taken from the bundles survive. Without removeKeys the entries stay behind with
// dead handles, which HasEntry erases when they are next looked up.
void ResourceManager::UnloadTable(bool removeKeys) {
  for (auto& [key, h] : abLoadedList)
    if (auto* b = engine::ResolveAs<engine::AssetBundle>(h)) b->Unload(false);
  if (removeKeys) abLoadedList.clear();
}

void ResourceManager::Init() {
  // A second Init must not strand the bundles of the first: they are unloaded
  // (objects kept) so that their files can be read again.
  UnloadTable(true);
  SetManifest(nullptr);
  // ReadAB hands back a bundle that is already loaded from the file, so the old one must be
  // unloaded first for the file to be read again.
  if (auto* old = assetbundle()) old->Unload(false);
  engine::AssetBundle* bundle = ReadAB("ABWorld");
  assetbundle_ = bundle ? bundle->handle() : engine::ObjectHandle{};
  SetManifest(bundle);
  // Testing the manifest instead of the bundle covers both failures: a file that did not open and
  // a bundle that holds no manifest asset.
  if (!manifest()) engine::LogError("[ERROR] ResourceManager.Initialize");
}

engine::AssetBundleManifest* ResourceManager::manifest() const {
  return engine::ResolveAs<engine::AssetBundleManifest>(manifest_);
}

engine::AssetBundle* ResourceManager::assetbundle() const {
  return engine::ResolveAs<engine::AssetBundle>(assetbundle_);
}

// Picks the build whose variant comes first in m_Variants. With m_Variants {"hd", "sd"} and builds
// "ui.sd" and "ui.hd", a request for "ui.sd" finds ranks 1 and 0 and returns "ui.hd". A name that
// is unlisted, has no variant or has no build in m_Variants comes back unchanged.
std::string ResourceManager::RemapVariantName(const std::string& assetBundleName) const {
  engine::AssetBundleManifest* m = manifest();
  if (!m || m->GetAllAssetBundlesWithVariant().empty()) return assetBundleName;
  auto listed = m->bundles().find(assetBundleName);
  if (listed == m->bundles().end() || listed->second.variant.empty()) return assetBundleName;
  auto variantOf = [](const std::string& s) {
    std::size_t dot = s.find('.');
    return dot == std::string::npos ? std::string() : s.substr(dot + 1);
  };
  // Starts above every real rank so that the first match is taken; on equal ranks the earlier
  // build stays.
  int best = 2147483647;
  const std::string* chosen = nullptr;
  for (const std::string& entry : m->VariantBundlesOf(assetBundleName.substr(0, assetBundleName.find('.')))) {
    auto at = std::find(m_Variants.begin(), m_Variants.end(), variantOf(entry));
    if (at == m_Variants.end()) continue;
    int rank = static_cast<int>(at - m_Variants.begin());
    if (rank < best) {
      best = rank;
      chosen = &entry;
    }
  }
  return chosen ? *chosen : assetBundleName;
}

// A null handle counts as present: it records a read that gave no bundle. Only a handle that once
// named a bundle and no longer resolves is erased.
bool ResourceManager::HasEntry(const std::string& key) {
  auto it = abLoadedList.find(key);
  if (it == abLoadedList.end()) return false;
  // An entry whose bundle was unloaded elsewhere is as good as absent.
  if (it->second != engine::ObjectHandle{} && !engine::Resolve(it->second)) {
    abLoadedList.erase(it);
    return false;
  }
  return true;
}

engine::AssetBundle* ResourceManager::EntryBundle(const std::string& key) {
  // HasEntry has just confirmed the key, so the subscript cannot insert one.
  return HasEntry(key) ? engine::ResolveAs<engine::AssetBundle>(abLoadedList[key]) : nullptr;
}

void ResourceManager::SetEntry(const std::string& key, engine::AssetBundle* bundle) {
  // A failed read never replaces a live bundle, nor does a second copy.
  if (engine::AssetBundle* live = EntryBundle(key)) {
    if (bundle && bundle != live) bundle->Unload(false);
    return;
  }
  // A failed read is stored as a null handle, which a later successful read may replace.
  abLoadedList[key] = bundle ? bundle->handle() : engine::ObjectHandle{};
}

// Counts how often each cache-class bundle occurs among the last 2000 such loads. Other names
// leave the window and the counts as they are.
void ResourceManager::Account(const std::string& abname) {
  const std::size_t capacity = window_.size();
  if (IsCacheAB(abname)) {
    // The window stores the address of this key. Rehashing does not move map nodes, but erasing
    // one would leave a dangling pointer, so a key must stay while the window names it, and a
    // count that falls to 0 keeps its key.
    auto it = assetRequestDict.try_emplace(abname, 0).first;
    ++it->second;
    // With capacity 2001, head 5 and size 2000 this writes slot (5 + 2000) % 2001 = 4, the one
    // free slot. Slot 5 is then dropped, and the head moves to 6.
    window_[(windowHead_ + windowSize_) % capacity] = &it->first;
    ++windowSize_;
  }
  if (windowSize_ > static_cast<std::size_t>(assetCacheCount)) {
    const std::string* oldest = window_[windowHead_];
    windowHead_ = (windowHead_ + 1) % capacity;
    --windowSize_;
    if (auto it = assetRequestDict.find(*oldest); it != assetRequestDict.end()) --it->second;
  }
}

std::vector<std::string> ResourceManager::AssetRequestWindow() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < windowSize_; ++i) out.push_back(*window_[(windowHead_ + i) % window_.size()]);
  return out;
}

int ResourceManager::AssetRequestCount(const std::string& abname) const {
  auto it = assetRequestDict.find(abname);
  return it == assetRequestDict.end() ? 0 : it->second;
}

int ResourceManager::downloadThreadCount() const { return downloads_->downloadThreadCount(); }
int ResourceManager::peakDownloadThreadCount() const { return downloads_->peakThreadCount(); }
std::vector<std::string> ResourceManager::downloadQueue() const { return downloads_->Queued(); }
bool ResourceManager::IsDownloaded(const std::string& fileName) const { return downloads_->IsDownloaded(fileName); }

// Runs on download threads, so it goes straight to downloads_ and must not touch the manager's
// tables, which belong to the main thread.
void ResourceManager::DownloadEndCallback(bool isSuccess, const std::string& fileName) {
  downloads_->DownloadEndCallback(isSuccess, fileName);
}

}  // namespace resources
