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
// Thread safety: main thread only. Frame-scheduled reads that are not done at
// once run on the bundle read threads (bundle_read_pool.h), which touch only
// that read's file and contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset_types.h"
#include "engine/core/completion.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace engine {

class AssetBundle;
class BundleByteSource;
struct BundleContents;

// A frame-scheduled bundle read. A file of at most a slice (1 MiB) is read when
// it is asked for while the frame's reads at once have taken less than their
// share of its time (4 ms), so the request is done at once; a larger file, or one
// past the frame's share, is read and unpacked on a read thread and done in the
// first frame after that read ends (under a virtual clock: in the next frame,
// which waits for the read). Then assetBundle() is the bundle, or nullptr when
// the read failed.
class AssetBundleCreateRequest {
 public:
  // True once the read ended, or once it was ended unfinished (as a failure)
  // because the engine's loading host was destroyed.
  bool isDone() const { return done_.fired(); }
  // Tasks `co_await request->completion()`: at once when done, else they are
  // resumed by the read's end.
  Completion& completion() { return done_; }
  // Share of the file read so far, 0 to 1.
  float progress() const;
  // The bundle read (nullptr while running, after a failure, or once unloaded).
  AssetBundle* assetBundle() const;

 private:
  friend class AssetBundle;
  struct Read;
  Completion done_;
  ObjectHandle bundle_;
  std::shared_ptr<Read> read_;  // the read thread's work while it runs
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
  // not a bundle, or a copy of a bundle already loaded. A frame-scheduled read of
  // `path` in flight is finished now instead, and its bundle returned. The engine
  // owns the bundle until it is unloaded.
  static AssetBundle* LoadFromFile(const std::string& path);
  // Starts a frame-scheduled read of `path` with the outcomes of LoadFromFile; a
  // read of `path` already in flight is handed out again. Never null.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
  // Starts reading and unpacking `path` on a read thread, so that the next
  // LoadFromFile or LoadFromFileAsync of it takes the outcome instead of reading
  // it then (a frame-scheduled load of it is then done at once when it is small
  // and the frame's share lasts). Nothing is loaded until then. Does nothing when
  // `path` is loaded, being read or read ahead, cannot be opened, or when the
  // reads ahead not yet taken are 256 or hold 64 MiB of files; a read ahead that
  // is not taken within 600 frames is dropped.
  static void ReadAhead(const std::string& path);
  // True while a frame-scheduled read of a small file would be done at once in
  // this frame (its share of main-thread time is not spent, or the clock is virtual).
  static bool ReadsAtOnceNow();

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
  // The loaded bundle read from `path` (the oldest, if several were), or nullptr.
  static AssetBundle* LoadedFrom(const std::string& path);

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
  // How a read on the read threads ends: its waiters resumed now, or in the next resume pass
  // (also when its task was ended, which keeps no bundle).
  enum class FinishMode { Resume, Defer, Killed };
  static void Finish(AssetBundleCreateRequest& request, FinishMode mode);
  // A request whose read of `source` was handed to the read threads.
  static std::shared_ptr<AssetBundleCreateRequest> PostRead(const std::string& path,
                                                            std::unique_ptr<BundleByteSource> source);
  // Starts the task that takes in the read of `request` when it ends.
  static void Watch(const std::shared_ptr<AssetBundleCreateRequest>& request);

  std::string path_;
  std::unique_ptr<Contents> contents_;
  std::size_t byteSize_ = 0;
};

}  // namespace engine
