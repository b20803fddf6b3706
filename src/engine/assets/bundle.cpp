/*
 * Turns bundle files into live assets and tracks both in one shared state. A bundle is read whole,
 * at once or in slices across frames, then parsed and registered. Its assets are built from their
 * stored payloads when first asked for, and the shared state owns them, not the bundle. An asset
 * can therefore outlive its bundle: unloading either destroys the assets or detaches them, to be
 * collected by a later sweep once nothing retains them. Exceptions from reading, parsing or
 * building are logged and end in a null result.
 */
#include "engine/assets/bundle.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>

#include "engine/assets/asset_loading_host.h"
#include "engine/assets/bundle_format.h"
#include "engine/assets/bundle_manifest.h"
#include "engine/assets/bundle_source.h"
#include "engine/core/log.h"
#include "engine/assets/prefab.h"
#include "engine/assets/scene_loading.h"

namespace engine {

// `loaded` runs parallel to `data.assets`: slot i belongs to record i. Register sizes it once, so
// indexes stay valid while LoadAsset calls itself.
struct AssetBundle::Contents {
  BundleContents data;
  std::vector<ObjectHandle> loaded;  // per asset record: the object taken out, if any
};

namespace {

// Bytes a frame-scheduled read takes in per frame.
constexpr std::size_t kReadSlice = std::size_t{1} << 20;

// Sole owner of an asset taken out of a bundle; erasing the entry destroys the object. The retain
// count matters only to UnloadUnusedAssets, and only once the bundle is gone.
struct StoredAsset {
  std::unique_ptr<Object> asset;
  ObjectHandle bundle;  // the bundle it came from; dead once that bundle is unloaded
  int retains = 0;
};

// The map's key is the raw pointer of the asset its entry owns, so a caller's pointer finds the
// entry directly.
struct BundleState {
  std::vector<std::unique_ptr<AssetBundle>> bundles;  // loaded, oldest first
  std::unordered_map<Object*, StoredAsset> assets;     // every live asset taken out of a bundle
  std::size_t bytesInFlight = 0;
};

// Allocated once and never deleted, so no asset or bundle is destroyed during static destruction
// at exit, when other statics may already be gone.
BundleState& State() {
  static BundleState* s = new BundleState;
  return *s;
}

// Leaves the record's payload in place, so a failed load can be tried again. The decoders get
// "bundle/asset" as the label for their errors and may throw; LoadAsset catches that.
std::unique_ptr<Object> MakeAsset(const BundleAssetRecord& r, const std::string& bundleName) {
  std::unique_ptr<Object> out;
  switch (r.type) {
    case AssetType::TextAsset: {
      auto a = std::make_unique<TextAsset>();
      a->bytes = r.payload;
      out = std::move(a);
      break;
    }
    case AssetType::Sprite:
      out = Sprite::FromImage(r.payload, bundleName + "/" + r.name);
      break;
    case AssetType::Texture2D:
      out = std::make_unique<TextureImage>(r.payload, bundleName + "/" + r.name);
      break;
    case AssetType::Material:
      out = std::make_unique<MaterialData>(r.payload);
      break;
    case AssetType::AudioClip: {
      auto a = std::make_unique<AudioClip>();
      a->bytes = r.payload;
      out = std::move(a);
      break;
    }
    case AssetType::SpriteAtlas:
      out = SpriteAtlas::Parse(r.payload, bundleName + "/" + r.name);
      break;
    case AssetType::GameObject:
      out = std::make_unique<Prefab>(ParsePrefabNode(r.payload, bundleName + "/" + r.name));
      break;
    case AssetType::AssetBundleManifest:
      out = AssetBundleManifest::Parse(r.payload, bundleName + "/" + r.name);
      break;
    case AssetType::Object:
      return nullptr;
  }
  out->set_name(r.name);
  return out;
}

}  // namespace

AssetBundle::AssetBundle(std::string path) : path_(std::move(path)) {}

// Defined here, where Contents is a complete type and can be deleted.
AssetBundle::~AssetBundle() = default;

// Resolved on each call, so a bundle unloaded after the request finished reads as null.
AssetBundle* AssetBundleCreateRequest::assetBundle() const { return ResolveAs<AssetBundle>(bundle_); }

// Bundle names are unique among the loaded ones. The check comes before anything is registered, so
// a refused bundle leaves no scenes behind.
AssetBundle* AssetBundle::Register(std::string path, BundleContents contents) {
  BundleState& s = State();
  for (const auto& b : s.bundles)
    if (b->name() == contents.name) {
      LogError("failed to load bundle '" + path + "': a bundle named '" + contents.name + "' is already loaded");
      return nullptr;
    }
  std::unique_ptr<AssetBundle> bundle(new AssetBundle(std::move(path)));
  bundle->set_name(contents.name);
  for (const auto& a : contents.assets) bundle->byteSize_ += a.payload.size();
  for (const auto& sc : contents.scenes) bundle->byteSize_ += sc.payload.size();
  // Sizes and scenes are taken from `contents` before it is moved into the bundle below.
  for (auto& sc : contents.scenes) SceneLoader::RegisterScene(sc.name, sc.payload, bundle->handle());
  bundle->contents_ = std::make_unique<Contents>();
  bundle->contents_->loaded.resize(contents.assets.size());
  bundle->contents_->data = std::move(contents);
  s.bundles.push_back(std::move(bundle));
  return s.bundles.back().get();
}

AssetBundle* AssetBundle::FromBytes(const std::string& path, std::string_view bytes) {
  try {
    return Register(path, ParseBundle(bytes, path));
  } catch (const std::exception& e) {
    LogError(e.what());
    return nullptr;
  }
}

// Blocks until the whole file is read. A source that can't be opened gives null without a log line
// from here, while an oversized file is logged.
AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
  std::string bytes;
  try {
    auto source = OpenBundleSource(path);
    if (!source) return nullptr;
    if (source->size() > kMaxBundleBytes) throw std::runtime_error("failed to read bundle '" + path + "': too large");
    bytes.resize(static_cast<std::size_t>(source->size()));
    std::size_t got = 0;
    // A read may return less than asked for, and 0 ends the loop. The buffer is then cut to what
    // arrived, so the parser sees no zero padding after a short read.
    while (got < bytes.size()) {
      std::size_t n = source->Read(bytes.data() + got, bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
  } catch (const std::exception& e) {
    LogError(e.what());
    return nullptr;
  }
  return FromBytes(path, bytes);
}

// Returns at once with a request that the task fills in. Each failure still ends with the request
// done, but without a bundle.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  // The lambda captures nothing and takes its arguments by value: a coroutine keeps its parameters
  // across waits, whereas captures would be gone with the lambda object.
  auto run = [](std::string path, std::shared_ptr<AssetBundleCreateRequest> request) -> Task {
    co_await NextFrame{};
    // Counts the bytes held while the read is in flight, also when the task is
    // ended early with its host.
    struct InFlight {
      std::size_t bytes = 0;
      ~InFlight() { State().bytesInFlight -= bytes; }
    } inFlight;
    std::string bytes;
    bool found = false;
    try {
      if (auto source = OpenBundleSource(path)) {
        found = true;
        if (source->size() > kMaxBundleBytes) throw std::runtime_error("failed to read bundle '" + path + "': too large");
        std::size_t total = static_cast<std::size_t>(source->size());
        bytes.resize(total);
        // Set together with the shared counter, so the destructor subtracts exactly what was
        // added, or 0 if the read never got this far.
        inFlight.bytes = total;
        State().bytesInFlight += total;
        std::size_t got = 0;
        // For a file of 2.5 MiB and full reads, the slices are 1, 1 and 0.5 MiB, with progress
        // 0.4, 0.8 and 1 and two waits between them. An empty file skips the loop, and with it the
        // division by zero.
        while (got < total) {
          std::size_t n = source->Read(bytes.data() + got, std::min(kReadSlice, total - got));
          if (n == 0) break;
          got += n;
          request->progress_ = static_cast<float>(got) / static_cast<float>(total);
          if (got < total) co_await NextFrame{};
        }
        bytes.resize(got);
      }
    } catch (const std::exception& e) {
      LogError(e.what());
      found = false;
    }
    if (found)
      if (AssetBundle* b = FromBytes(path, bytes)) request->bundle_ = b->handle();
    // Covers failed and short reads, which would otherwise stop below 1. The done flag is set
    // last, after the bundle handle is in place.
    request->progress_ = 1;
    request->done_ = true;
  };
  request->end_ = StartLoadingTask(run(path, request).Named("LoadFromFileAsync " + path));
  return request;
}

// Takes the first record that matches both name and type; a record with the right name but another
// type is passed over.
Object* AssetBundle::LoadAsset(const std::string& name, AssetType type) {
  auto& records = contents_->data.assets;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].name != name || !IsAssetOfType(records[i].type, type)) continue;
    // While the object lives, repeated loads return the same one, so scripts can compare assets by
    // identity.
    if (Object* live = Resolve(contents_->loaded[i])) return live;
    std::unique_ptr<Object> asset;
    try {
      asset = MakeAsset(records[i], this->name());
    } catch (const std::exception& e) {
      LogError(std::string("failed to load asset '") + name + "' of bundle '" + this->name() + "': " + e.what());
      return nullptr;
    }
    Object* raw = asset.get();
    // An atlas with a named texture gets it from this same bundle through a nested load, which
    // fills the texture's own slot. If SetTexture throws, the atlas is destroyed here and its slot
    // stays empty.
    if (auto* atlas = dynamic_cast<SpriteAtlas*>(raw); atlas && !atlas->textureName().empty()) {
      atlas->set_name(records[i].name);
      try {
        atlas->SetTexture(dynamic_cast<Texture2D*>(LoadAsset(atlas->textureName(), AssetType::Texture2D)));
      } catch (const std::exception& e) {
        LogError(std::string("failed to load asset '") + name + "' of bundle '" + this->name() + "': " + e.what());
        return nullptr;
      }
    }
    // The handle is stored before ownership moves into the map; `raw` stays valid because the
    // object itself doesn't move.
    contents_->loaded[i] = raw->handle();
    State().assets[raw] = {std::move(asset), handle(), 0};
    return raw;
  }
  return nullptr;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name, AssetType type) {
  auto request = std::make_shared<AssetBundleRequest>();
  // Carries a handle, not `this`, because the bundle may be unloaded during the wait; the request
  // then finishes without an asset. The decoding itself isn't spread over frames.
  auto run = [](ObjectHandle bundle, std::string name, AssetType type,
                std::shared_ptr<AssetBundleRequest> request) -> Task {
    co_await NextFrame{};
    if (auto* b = ResolveAs<AssetBundle>(bundle))
      if (Object* asset = b->LoadAsset(name, type)) request->asset_ = asset->handle();
    request->done_ = true;
  };
  request->end_ = StartLoadingTask(run(handle(), name, type, request).Named("LoadAssetAsync " + name));
  return request;
}

std::vector<Object*> AssetBundle::LoadAllAssets(AssetType type) {
  std::vector<Object*> out;
  for (const auto& r : contents_->data.assets) {
    if (!IsAssetOfType(r.type, type)) continue;
    // Asks with the record's own type, not the wanted one. With a text asset and an audio clip
    // both named "a", a load of type Object would otherwise find the first record twice. Assets
    // that fail to load are left out.
    if (Object* o = LoadAsset(r.name, r.type)) out.push_back(o);
  }
  return out;
}

// Looks at names only, so LoadAsset can still return null for a type that doesn't match.
bool AssetBundle::Contains(const std::string& name) const {
  const auto& records = contents_->data.assets;
  return std::any_of(records.begin(), records.end(), [&](const auto& r) { return r.name == name; });
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  for (const auto& r : contents_->data.assets) out.push_back(r.name);
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  for (const auto& s : contents_->data.scenes) out.push_back(s.name);
  return out;
}

// Destroys the bundle itself, so no pointer to it may be used after the call. With true its assets
// die too; with false they are detached and live on until UnloadUnusedAssets finds them
// unretained.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  BundleState& s = State();
  for (ObjectHandle h : contents_->loaded) {
    Object* o = Resolve(h);
    if (!o) continue;
    auto it = s.assets.find(o);
    if (it == s.assets.end()) continue;
    if (unloadAllLoadedObjects)
      s.assets.erase(it);
    else
      it->second.bundle = {};
  }
  if (unloadAllLoadedObjects) SceneLoader::ForgetScenesOf(handle());
  auto it = std::find_if(s.bundles.begin(), s.bundles.end(), [this](const auto& b) { return b.get() == this; });
  if (it == s.bundles.end()) return;
  // Moved out first, so the bundle is already off the list when it is destroyed at the end of this
  // function.
  std::unique_ptr<AssetBundle> doomed = std::move(*it);
  s.bundles.erase(it);
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // Walks a copy of the list, since each Unload erases from the original.
  for (AssetBundle* b : GetAllLoadedAssetBundles()) b->Unload(unloadAllObjects);
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (const auto& b : State().bundles) out.push_back(b.get());
  return out;
}

// Pointers that aren't assets taken out of a bundle are ignored, here and in Release.
void AssetBundle::Retain(Object* asset) {
  auto& assets = State().assets;
  if (auto it = assets.find(asset); it != assets.end()) ++it->second.retains;
}

// The count stops at 0, so a surplus Release can't cancel a later Retain.
void AssetBundle::Release(Object* asset) {
  auto& assets = State().assets;
  if (auto it = assets.find(asset); it != assets.end() && it->second.retains > 0) --it->second.retains;
}

// Destroys assets that are unretained and whose bundle is gone, and returns how many. Assets of a
// loaded bundle stay even when unretained.
std::size_t AssetBundle::UnloadUnusedAssets() {
  return std::erase_if(State().assets, [](const auto& entry) {
    return entry.second.retains == 0 && !Resolve(entry.second.bundle);
  });
}

std::size_t AssetBundle::LiveAssetCount() { return State().assets.size(); }

// Sums the stored payloads of assets and scenes, not the memory that decoded assets take.
std::size_t AssetBundle::LoadedBytes() {
  std::size_t total = 0;
  for (const auto& b : State().bundles) total += b->byteSize_;
  return total;
}

std::size_t AssetBundle::BytesInFlight() { return State().bytesInFlight; }

}  // namespace engine
