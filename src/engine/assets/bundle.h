// Asset bundles: files in the bundle format (bundle_format.h) read at once or as
// frame-scheduled reads, the assets taken out of them, and unloading.
//
// A bundle is read from a file path, or from inside an application package when
// the path has the form "PACKAGE!assets/ENTRY" (or "PACKAGE!/assets/ENTRY"): the
// zip entry "assets/ENTRY" of the archive PACKAGE. Reading a bundle registers the
// scenes it holds with the scene loader (scene_loading.h). Only one bundle of a
// name is loaded at a time: reading a second copy fails until the first is unloaded.
//
// Assets taken out of a bundle are owned by the engine. Unloading a bundle with
// its objects destroys them (holders see them destroyed); unloading it without
// keeps them alive, and UnloadUnusedAssets later destroys the kept ones that no
// holder retains.
//
// Thread safety: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_types.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace engine {

class AssetBundle;
struct BundleContents;

// A frame-scheduled bundle read. Done at the earliest on the frame after it was
// asked for; then assetBundle() is the bundle, or nullptr when the read failed.
class AssetBundleCreateRequest {
 public:
  // True once the read ended, or once it was ended unfinished (as a failure)
  // because the engine's loading host was destroyed.
  bool isDone() const { return done_ || (end_ && end_->done); }
  // Share of the file read so far, 0 to 1.
  float progress() const { return progress_; }
  // The bundle read (nullptr while running, after a failure, or once unloaded).
  AssetBundle* assetBundle() const;

 private:
  friend class AssetBundle;
  bool done_ = false;
  float progress_ = 0;
  ObjectHandle bundle_;
  std::shared_ptr<TaskEnd> end_;
};

// A frame-scheduled asset load, done on the frame after it was asked for.
class AssetBundleRequest {
 public:
  // True once the load ended (or was ended with the engine's loading host).
  bool isDone() const { return done_ || (end_ && end_->done); }
  // The asset loaded (nullptr while running, when the bundle lacks it, or once destroyed).
  Object* asset() const { return Resolve(asset_); }

 private:
  friend class AssetBundle;
  bool done_ = false;
  ObjectHandle asset_;
  std::shared_ptr<TaskEnd> end_;
};

class AssetBundle : public Object {
 public:
  ~AssetBundle() override;

  // Reads the bundle at `path` now. Returns nullptr without logging when there is
  // no such file; logs an error and returns nullptr for a file that is truncated,
  // not a bundle, or a copy of a bundle already loaded. The engine owns the bundle
  // until it is unloaded.
  static AssetBundle* LoadFromFile(const std::string& path);
  // Starts a frame-scheduled read of `path` (a slice of the file per frame) with
  // the outcomes of LoadFromFile. Never null.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);

  // Loads the asset `name` that answers `type` (AssetType::Object: any type), or
  // nullptr when the bundle has none or its payload is broken (logged). The same
  // name and type give the same object while it lives. The engine owns it.
  Object* LoadAsset(const std::string& name, AssetType type);
  // The frame-scheduled form of LoadAsset. Never null.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name, AssetType type);
  // Loads every asset that answers `type`, in index order.
  std::vector<Object*> LoadAllAssets(AssetType type = AssetType::Object);
  bool Contains(const std::string& name) const;
  // The asset names in index order.
  std::vector<std::string> GetAllAssetNames() const;
  // The names of the scenes the bundle holds, in index order.
  std::vector<std::string> GetAllScenePaths() const;
  // The bytes the bundle's payloads take in memory.
  std::size_t byteSize() const { return byteSize_; }
  const std::string& path() const { return path_; }

  // Unloads this bundle (it is destroyed). With `unloadAllLoadedObjects` the
  // assets taken out of it and the scenes it registered are destroyed too;
  // without, they stay usable.
  void Unload(bool unloadAllLoadedObjects);
  // Unloads every loaded bundle in the same way.
  static void UnloadAllAssetBundles(bool unloadAllObjects);
  // Every loaded bundle, oldest first.
  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();

  // Marks an asset taken out of a bundle as referenced (counted), so that
  // UnloadUnusedAssets keeps it; objects of other origins are ignored.
  static void Retain(Object* asset);
  static void Release(Object* asset);
  // Destroys the kept assets of unloaded bundles that nothing retains; returns
  // how many it destroyed.
  static std::size_t UnloadUnusedAssets();
  // Assets taken out of bundles that are alive now.
  static std::size_t LiveAssetCount();
  // Bytes of bundle payloads in memory, and of reads in flight.
  static std::size_t LoadedBytes();
  static std::size_t BytesInFlight();

  const char* TypeName() const override { return "AssetBundle"; }

 private:
  struct Contents;
  explicit AssetBundle(std::string path);
  static AssetBundle* Register(std::string path, BundleContents contents);
  static AssetBundle* FromBytes(const std::string& path, std::string_view bytes);

  std::string path_;
  std::unique_ptr<Contents> contents_;
  std::size_t byteSize_ = 0;
};

}  // namespace engine
