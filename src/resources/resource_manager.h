// ResourceManager: the shell's single owner of asset bundles. Scripts name assets
// by slash-separated paths ("ui/login/LoginPanel": bundle "ui_login", asset
// "LoginPanel"); the manager finds the bundle file (data directory first, then
// the package), downloads a missing one from the content server's bundle folder,
// loads bundles after their dependencies (at once or frame-scheduled), hands out
// assets through a process-wide cache, switches and adds scenes, and unloads the
// cache-class bundles that no recent asset load used.
//
// One component lives on GameManager's object when the game runs from bundles;
// `instance()` finds it. Bundles are keyed in `abLoadedList` by their file name
// (the MD5 of the bundle name and ".ab"), except the typed frame-scheduled load,
// which keys and reads its bundle under a plain name ("x/y/z" -> "x_y.ab").
//
// Failures: loads that scripts wait for never raise; they call back (bundle
// requests), end without calling back (typed and generic frame-scheduled asset
// loads, scene loads that cannot start), or return none. Immediate loads raise a
// std::exception (a script error at the script edge) when a dependency list is
// needed and the manifest is missing or broken, and when an asset is asked of a
// bundle whose read failed. A script path without "/" is an argument error. A
// data-directory bundle file that does not open is removed; a frame-scheduled load
// of it fetches it again, once a run, and waits for that download (as the request
// pump does), where an immediate load returns none and leaves the next request to
// fetch it.
//
// Thread safety: main thread only, except DownloadEndCallback and
// DownloadProgressCallback, which download threads call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "boot/file_hash.h"
#include "engine/assets/asset_types.h"
#include "engine/bundles/bundle.h"
#include "engine/bundles/bundle_manifest.h"
#include "engine/core/component.h"
#include "engine/core/status.h"
#include "engine/core/task.h"

namespace resources {

class BundleDownloads;

// A script path split into bundle name, asset name and bundle file name.
struct ABPath {
  std::string abname;      // before the last "/", "/" -> "_", lower-cased
  std::string assetname;   // after the last "/", case kept
  std::string abnameHash;  // GetABNameHash(abname)
};

using PathCallback = std::function<void(const std::string& path)>;
using AssetCallback = std::function<void(engine::Object* asset)>;
using BundleCallback = std::function<void(engine::AssetBundle* bundle)>;
using SceneCallback = std::function<void()>;

// A task that fetches the content server's "files.txt" into the table and sets the
// status (ok: read; else why not). The World hands one to the resource manager of a
// run whose installer did not read the manifest.
using ManifestFetch =
    std::function<engine::Task(std::shared_ptr<boot::FileHashMap> table, std::shared_ptr<engine::Status> status)>;

// One waiting script request for a bundle.
struct ABRequest {
  std::string path;
  PathCallback callback;  // may be empty
};

class ResourceManager : public engine::Component {
 public:
  static constexpr int downloadThreadMax = 2;
  static constexpr int assetCacheCount = 2000;

  // bundle name -> asset type -> asset name -> asset (a null handle: none)
  using AssetCache =
      std::unordered_map<std::string,
                         std::unordered_map<engine::AssetType, std::unordered_map<std::string, engine::ObjectHandle>>>;

  ResourceManager();
  ~ResourceManager() override;

  // The live resource manager (the newest one added), or nullptr.
  static ResourceManager* instance();

  // ---- naming and location -------------------------------------------------
  // Splits a script path; the same path gives the same record (it lives for the
  // process). Throws std::invalid_argument for a path without "/".
  static const ABPath& GetABPath(const std::string& path);
  // md5hexdigest(abname) + ".ab"; the case of `abname` is kept.
  static std::string GetABNameHash(const std::string& abname);
  static std::string ConcatString(const std::string& a, const std::string& b);
  static std::string ConcatString(const std::string& a, const std::string& b, const std::string& c);
  static std::string ConcatString(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d);
  // True for names starting "model_", "effect_", "ui_effect_", "map_" or "audio_".
  static bool IsCacheAB(const std::string& abname);
  // True for a name that can only name a file of one folder: not empty, not "."
  // or "..", no "/" or "\".
  static bool IsPlainFileName(const std::string& name);
  // Where the bundle file `fileName` is read from: the data directory's copy when
  // present, else the package's ("PACKAGE!assets/NAME" on Android).
  static std::string BundleLocation(const std::string& fileName);
  // Reads the bundle file `abname` now; nullptr when it is missing, unreadable,
  // or `abname` is no plain file name (logged). A bundle already loaded from that
  // file (by a manager that was destroyed, say) is returned as it is. The engine
  // owns the bundle.
  static engine::AssetBundle* ReadAB(const std::string& abname);
  // A task that reads the bundle file frame-scheduled (or takes the bundle already
  // loaded from it) and calls `callback` once with it or nullptr.
  static engine::Task ReadABAsync(std::string abname, BundleCallback callback);
  // True when the bundle's file is in the data directory or listed in the
  // package's manifest.
  bool ExistsAB(const std::string& abname) const;
  // True when the bundle's file is in the data directory.
  bool ExistsDownloadAB(const std::string& abname) const;
  // The variant build of a dependency to load instead (unchanged without variants).
  std::string RemapVariantName(const std::string& assetBundleName) const;

  // Checks on-demand downloads against what `fetch` reads when the run's manifest
  // table does not list the bundle: the first such download starts the fetch, and
  // downloads wait until it has read the manifest (a failed fetch is logged and
  // started again after the downloads' back-off). Without one (the default), only
  // the bundle check decides for a bundle the table does not list.
  void UseManifestFetch(ManifestFetch fetch) { fetchManifest_ = std::move(fetch); }

  // Creates the bundle table anew and reads the manifest bundle "ABWorld"; on
  // failure logs "[ERROR] ResourceManager.Initialize" and keeps no manifest.
  void Init();

  // ---- bundles -------------------------------------------------------------
  // Calls `callback(path)` once the path's bundle is in the table: at once when
  // it is, else after a download (when the file is nowhere local) and a
  // frame-scheduled load by the request pump. Throws for a path without "/".
  void LoadAsync(const std::string& path, PathCallback callback);
  bool IsLoaded(const std::string& path);
  bool IsLoadedAB(const std::string& abnameHash);
  // Loads the bundle now after its dependencies (no download); returns it, or
  // nullptr when its file could not be read. Throws when the dependency list is
  // needed and cannot be had (no manifest, a dependency cycle).
  engine::AssetBundle* LoadAssetBundle(const std::string& abnameHash);
  void LoadDependencies(const std::string& name);
  // Frame-scheduled loads (tasks to start or await). A load of a key that is
  // being read joins that read.
  engine::Task LoadABAsync(std::string abnameHash, PathCallback callback, std::string path);
  engine::Task LoadAssetBundleAsync(std::string abnameHash);
  engine::Task LoadDependenciesAsync(std::string name);
  engine::Task CoLoadAsyncAB(std::string abname);
  engine::Task CoLoadAsyncDependencies(std::string name);
  // What a bundle downloader reports at its end (download threads).
  void DownloadEndCallback(bool isSuccess, const std::string& fileName);
  void DownloadProgressCallback(float progress, int speed, const std::string& fileName) {}

  // ---- assets --------------------------------------------------------------
  // The asset at the path, at once (LoadAsset on its names).
  engine::Object* Load(const std::string& path, engine::AssetType type);
  // The asset at once, from the cache or from its bundle (loaded at once, no
  // download); cached, none included, and counted for the unload policy. Throws
  // when the bundle's read failed or its dependency list cannot be had.
  engine::Object* LoadAsset(const std::string& abname, const std::string& assetname, engine::AssetType type);
  engine::SpriteAtlas* LoadSpriteAtlas(const std::string& path);
  engine::SpriteAtlas* LoadSpriteAtlas(const std::string& abname, const std::string& assetname);
  // Typed frame-scheduled load under the plain bundle name; `callback(asset)`
  // later, or nothing when the bundle cannot be read. Throws for a path without "/".
  void LoadAsync(const std::string& path, engine::AssetType type, AssetCallback callback);
  engine::Task CoLoadAsyncAsset(std::string abname, std::string assetname, engine::AssetType type,
                                AssetCallback callback);
  // Generic frame-scheduled load of the hashed bundle `abname` (lower-cased);
  // calls `callback` with the asset when it is a T, else nullptr; nothing when the
  // bundle cannot be read.
  template <class T>
  engine::Task LoadAssetAsync(std::string abname, std::string assetname, engine::AssetType type,
                              std::function<void(T*)> callback) {
    return LoadAssetAsyncAs(std::move(abname), std::move(assetname), type,
                            [callback = std::move(callback)](engine::Object* o) { callback(dynamic_cast<T*>(o)); });
  }

  // ---- scenes, cache and unloading ------------------------------------------
  // Releases what nothing uses, runs Clear, unloads every bundle keeping the
  // objects taken out (their keys leave the table), logs the script heap after
  // two full collections, and loads the scene replacing the open ones; `func()`
  // once it is loaded (nothing when the load cannot start).
  void LoadScene(const std::string& sceneName, SceneCallback func);
  engine::Task OnLoadScene(std::string sceneName, SceneCallback func);
  // Adds the scene to the open ones; `callback()` when done, when given.
  void LoadSceneAdditive(const std::string& sceneName, SceneCallback callback);
  engine::Task CoLoadSceneAdditive(std::string sceneName, SceneCallback callback);
  // Logs memory figures and counts, then unloads (keeping objects) the
  // cache-class bundles that no load of the accounting window named.
  void Clear();

  // ---- state ----------------------------------------------------------------
  engine::AssetBundleManifest* manifest() const;
  engine::AssetBundle* assetbundle() const;
  // The bundle an entry holds (nullptr: the entry holds none or is absent).
  engine::AssetBundle* EntryBundle(const std::string& key);
  // Downloads running now, and the most that ran at once.
  int downloadThreadCount() const;
  int peakDownloadThreadCount() const;
  std::vector<std::string> downloadQueue() const;
  bool IsDownloaded(const std::string& fileName) const;
  // The accounting window, oldest first.
  std::vector<std::string> AssetRequestWindow() const;
  std::size_t assetRequestCount() const { return windowSize_; }
  int AssetRequestCount(const std::string& abname) const;

  std::vector<std::string> m_Variants;
  std::unordered_map<std::string, engine::ObjectHandle> abLoadedList;  // null handle: holds no bundle
  std::deque<ABRequest> abRequestQueue;
  std::set<std::string> downloadingList;
  std::unordered_map<std::string, int> assetRequestDict;
  std::unordered_map<std::string, std::string> abname2hash;
  std::unordered_map<std::string, std::string> hash2abname;
  static AssetCache assetLoadedList;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  engine::Task CoABRequest();
  const char* TypeName() const override { return "ResourceManager"; }

 private:
  struct PendingRead;
  // A frame-scheduled load of `key` after its dependencies (without them: the
  // caller loaded them first); loads of a key being read join that read.
  // ReadChain is its body: dependencies, then the read.
  engine::Task LoadChain(std::string key, bool withDependencies = true);
  engine::Task ReadChain(std::string key, bool withDependencies);
  // Loads a dependency list in its order, each after those it needs, with
  // variants remapped.
  engine::Task LoadInOrder(std::vector<std::string> deps);
  // Has the bundle file of `key` read ahead on the read threads, unless it is in
  // the table, downloading or being read.
  void ReadAheadOf(const std::string& key);
  engine::Task LoadAssetAsyncAs(std::string abname, std::string assetname, engine::AssetType type,
                                AssetCallback callback);
  bool HasEntry(const std::string& key);
  // True when bundle file `key` (a plain name) is in the data directory.
  static bool InDataDirectory(const std::string& key);
  // Reads `key` at once into the table; a broken data-directory copy that the read
  // removed leaves no entry, so that a later request fetches the bundle again.
  void ReadIntoTable(const std::string& key);
  void SetEntry(const std::string& key, engine::AssetBundle* bundle);
  bool ReadInFlight(const std::string& key) const { return reads_.count(key) != 0; }
  std::vector<std::string> Dependencies(const std::string& name);
  void Account(const std::string& abname);
  void UnloadTable(bool removeKeys);
  void SetManifest(engine::AssetBundle* bundle);
  // Queues the download of bundle file `key` with what the server's manifest lists
  // for it, or, when that is still to be fetched, after the fetch.
  void QueueDownload(const std::string& key);
  engine::Task FetchManifest();

  engine::ObjectHandle manifest_;
  engine::ObjectHandle assetbundle_;
  std::shared_ptr<BundleDownloads> downloads_;
  ManifestFetch fetchManifest_;
  std::shared_ptr<const boot::FileHashMap> fetchedManifest_;  // null until a fetch read it
  bool fetching_ = false;
  std::vector<std::string> awaitingManifest_;  // downloads queued once the fetch ends
  std::set<std::string> refetched_;            // broken data-directory copies fetched again
  std::map<std::string, std::shared_ptr<PendingRead>> reads_;
  // The accounting window: a ring of names owned by assetRequestDict's keys.
  std::vector<const std::string*> window_;
  std::size_t windowHead_ = 0;
  std::size_t windowSize_ = 0;
};

}  // namespace resources
