#include "engine/bundles/bundle.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/bundles/asset_loading_host.h"
#include "engine/bundles/bundle_asset.h"
#include "engine/bundles/bundle_format.h"
#include "engine/bundles/bundle_read_pool.h"
#include "engine/bundles/bundle_source.h"
#include "engine/bundles/scene_loading.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/core/time.h"

namespace engine {

struct AssetBundle::Contents {
  BundleContents data;
  std::vector<ObjectHandle> loaded;  // per asset record: the object taken out, if any
};

namespace {

// Frame-scheduled reads share kMainThreadTimePerFrame of each frame on the main
// thread: a file of at most a slice is read at once while the share lasts, and
// the reads that ran on the read threads (larger files, and those past the share)
// are taken in while it lasts. Under a virtual clock every small read is done at
// once and every other one is taken in by the next frame, so that no outcome
// depends on real time.
constexpr std::size_t kReadSlice = std::size_t{1} << 20;
constexpr std::chrono::steady_clock::duration kMainThreadTimePerFrame = std::chrono::milliseconds(4);
// Reads ahead: the most untaken ones, the file bytes they may hold, and the
// frames they wait.
constexpr std::size_t kReadAheadCount = 256;
constexpr std::size_t kReadAheadBytes = std::size_t{64} << 20;
constexpr std::uint64_t kReadAheadFrames = 600;

struct StoredAsset {
  std::unique_ptr<Object> asset;
  ObjectHandle bundle;  // the bundle it came from; dead once that bundle is unloaded
  int retains = 0;
};

struct BundleState {
  std::vector<std::unique_ptr<AssetBundle>> bundles;  // loaded, oldest first
  std::unordered_set<std::string> names;              // the names they were built for
  std::unordered_map<std::string, AssetBundle*> byPath;
  std::unordered_map<Object*, StoredAsset> assets;  // every live asset taken out of a bundle
  std::size_t bytesInFlight = 0;
  // Worker reads by path, so that a second request and a read at once join them.
  std::unordered_map<std::string, std::weak_ptr<AssetBundleCreateRequest>> inFlight;
  // Reads ahead not yet taken, by path, with the frame they were made in.
  struct ReadAhead {
    std::shared_ptr<AssetBundleCreateRequest> request;
    std::size_t size = 0;
    std::uint64_t frame = 0;
  };
  std::unordered_map<std::string, ReadAhead> readAhead;
  std::size_t readAheadBytes = 0;
  std::uint64_t readAheadPruned = 0;  // the frame that last dropped stale ones
  std::uint64_t shareFrame = 0;       // the frame that shareSpent counts
  std::chrono::steady_clock::duration shareSpent{};
};

BundleState& State() {
  static BundleState* s = new BundleState;
  return *s;
}

// The main-thread time this frame's frame-scheduled reads have taken so far.
std::chrono::steady_clock::duration& ShareSpent() {
  BundleState& s = State();
  if (s.shareFrame != Clock().frameCount) {
    s.shareFrame = Clock().frameCount;
    s.shareSpent = {};
  }
  return s.shareSpent;
}

bool ShareLeft() { return ShareSpent() < kMainThreadTimePerFrame; }

// Counts the time since `began` against this frame's share.
void Spend(std::chrono::steady_clock::time_point began) { ShareSpent() += std::chrono::steady_clock::now() - began; }

// Takes the read ahead of `path` out of the waiting ones; nullptr when there is none.
std::shared_ptr<AssetBundleCreateRequest> TakeReadAhead(const std::string& path) {
  BundleState& s = State();
  auto it = s.readAhead.find(path);
  if (it == s.readAhead.end()) return nullptr;
  std::shared_ptr<AssetBundleCreateRequest> request = std::move(it->second.request);
  s.readAheadBytes -= it->second.size;
  s.readAhead.erase(it);
  return request;
}

// The source of `path`, or nullptr when there is none; throws for one too large.
std::unique_ptr<BundleByteSource> OpenChecked(const std::string& path) {
  auto source = OpenBundleSource(path);
  if (source && source->size() > kMaxBundleBytes)
    throw engine::Error("failed to read bundle '" + path + "': too large");
  return source;
}

// Reads the whole source, a slice at a time, storing the share read in `progress`.
std::string ReadAll(BundleByteSource& source, std::atomic<float>* progress = nullptr) {
  std::string bytes(static_cast<std::size_t>(source.size()), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    std::size_t n = source.Read(bytes.data() + got, std::min(kReadSlice, bytes.size() - got));
    if (n == 0) break;
    got += n;
    if (progress)
      progress->store(static_cast<float>(got) / static_cast<float>(bytes.size()), std::memory_order_relaxed);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

AssetBundle::AssetBundle(std::string path) : path_(std::move(path)) {}

AssetBundle::~AssetBundle() = default;

// A read handed to the read threads. Whichever thread claims it first (a read
// thread, or the main thread when it needs the outcome now) reads and unpacks the
// file, writes the contents (or the error) and then marks it finished; the main
// thread reads them only after it has seen it finished.
struct AssetBundleCreateRequest::Read {
  enum Step : int { kQueued, kRunning, kFinished };
  std::string path;
  std::size_t size = 0;
  std::unique_ptr<BundleByteSource> source;  // until the read runs
  std::atomic<int> step{kQueued};
  std::atomic<float> progress{0};
  BundleContents contents;
  std::string error;  // empty: the read succeeded

  // Takes the read for the calling thread; false when another thread has it.
  bool Claim() {
    int queued = kQueued;
    return step.compare_exchange_strong(queued, kRunning, std::memory_order_acq_rel);
  }
  bool finished() const { return step.load(std::memory_order_acquire) == kFinished; }
  // Reads and unpacks the file; for the thread that claimed the read.
  void Run() {
    try {
      contents = ParseBundle(ReadAll(*source, &progress), path);
    } catch (const std::exception& e) {
      error = e.what();
    }
    source.reset();
    step.store(kFinished, std::memory_order_release);
    step.notify_all();
  }
  // Returns once the read finished, running it here when no thread has begun it.
  void Settle() {
    if (Claim()) return Run();
    for (int seen; (seen = step.load(std::memory_order_acquire)) != kFinished;) step.wait(seen);
  }
};

AssetBundle* AssetBundleCreateRequest::assetBundle() const { return ResolveAs<AssetBundle>(bundle_); }

float AssetBundleCreateRequest::progress() const {
  if (read_) return read_->progress.load(std::memory_order_relaxed);
  return isDone() ? 1.0f : 0.0f;
}

AssetBundle* AssetBundle::Register(std::string path, BundleContents contents) {
  BundleState& s = State();
  if (!s.names.insert(contents.name).second) {
    LogError("failed to load bundle '" + path + "': a bundle named '" + contents.name + "' is already loaded");
    return nullptr;
  }
  std::unique_ptr<AssetBundle> bundle(new AssetBundle(std::move(path)));
  bundle->set_name(contents.name);
  for (const auto& a : contents.assets) bundle->byteSize_ += a.payload.size();
  for (const auto& sc : contents.scenes) bundle->byteSize_ += sc.payload.size();
  for (auto& sc : contents.scenes) SceneLoader::RegisterScene(sc.name, std::exchange(sc.payload, {}), bundle->handle());
  bundle->contents_ = std::make_unique<Contents>();
  bundle->contents_->loaded.resize(contents.assets.size());
  bundle->contents_->data = std::move(contents);
  s.byPath.emplace(bundle->path_, bundle.get());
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

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
  BundleState& s = State();
  if (auto it = s.inFlight.find(path); it != s.inFlight.end())
    if (auto running = it->second.lock(); running && !running->isDone()) {
      // Its waiters go on in the next resume pass, not inside this call.
      Finish(*running, FinishMode::Defer);
      return running->assetBundle();
    }
  if (auto ahead = TakeReadAhead(path)) {
    Finish(*ahead, FinishMode::Defer);
    return ahead->assetBundle();
  }
  std::string bytes;
  try {
    auto source = OpenChecked(path);
    if (!source) return nullptr;
    bytes = ReadAll(*source);
  } catch (const std::exception& e) {
    LogError(e.what());
    return nullptr;
  }
  return FromBytes(path, bytes);
}

void AssetBundle::Finish(AssetBundleCreateRequest& request, FinishMode mode) {
  if (std::shared_ptr<AssetBundleCreateRequest::Read> read = std::move(request.read_)) {
    BundleState& s = State();
    s.bytesInFlight -= read->size;
    if (auto it = s.inFlight.find(read->path); it != s.inFlight.end() && it->second.lock().get() == &request)
      s.inFlight.erase(it);
    if (mode == FinishMode::Killed) {
      read->Claim();  // a read no thread has begun is dropped; a running one ends on its own
    } else {
      const auto began = std::chrono::steady_clock::now();
      read->Settle();
      if (!read->error.empty())
        LogError(read->error);
      else if (AssetBundle* b = Register(read->path, std::move(read->contents)))
        request.bundle_ = b->handle();
      Spend(began);
    }
  }
  if (mode == FinishMode::Resume)
    request.done_.Fire();
  else
    request.done_.FireLater();
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  BundleState& s = State();
  if (auto it = s.inFlight.find(path); it != s.inFlight.end())
    if (auto running = it->second.lock()) return running;
  const bool atOnceAllowed = ReadsAtOnceNow();
  if (auto ahead = TakeReadAhead(path)) {
    if (ahead->read_->size <= kReadSlice && atOnceAllowed)
      Finish(*ahead, FinishMode::Resume);
    else
      Watch(ahead);
    return ahead;
  }
  auto request = std::make_shared<AssetBundleCreateRequest>();
  std::unique_ptr<BundleByteSource> source;
  try {
    source = OpenChecked(path);
    if (source && source->size() <= kReadSlice && atOnceAllowed) {
      const auto began = std::chrono::steady_clock::now();
      if (AssetBundle* b = FromBytes(path, ReadAll(*source))) request->bundle_ = b->handle();
      source.reset();
      Spend(began);
    }
  } catch (const std::exception& e) {
    LogError(e.what());
    source.reset();
  }
  if (!source) {
    request->done_.Fire();
    return request;
  }
  request = PostRead(path, std::move(source));
  Watch(request);
  return request;
}

bool AssetBundle::ReadsAtOnceNow() { return Clock().virtualTime || ShareLeft(); }

void AssetBundle::ReadAhead(const std::string& path) {
  BundleState& s = State();
  const std::uint64_t frame = Clock().frameCount;
  if (s.readAheadPruned != frame) {
    s.readAheadPruned = frame;
    std::erase_if(s.readAhead, [&](const auto& entry) {
      if (frame - entry.second.frame <= kReadAheadFrames) return false;
      s.readAheadBytes -= entry.second.size;
      return true;
    });
  }
  if (s.readAhead.size() >= kReadAheadCount || LoadedFrom(path) || s.inFlight.count(path) || s.readAhead.count(path))
    return;
  std::unique_ptr<BundleByteSource> source;
  try {
    source = OpenChecked(path);
  } catch (const std::exception&) {
    return;  // the load itself reports it
  }
  if (!source || s.readAheadBytes + source->size() > kReadAheadBytes) return;
  const auto size = static_cast<std::size_t>(source->size());
  s.readAhead[path] = {PostRead(path, std::move(source)), size, frame};
  s.readAheadBytes += size;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::PostRead(const std::string& path,
                                                                std::unique_ptr<BundleByteSource> source) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  auto read = std::make_shared<AssetBundleCreateRequest::Read>();
  read->path = path;
  read->size = static_cast<std::size_t>(source->size());
  read->source = std::move(source);
  State().bytesInFlight += read->size;
  PostBundleRead([read] {
    if (read->Claim()) read->Run();
  });
  request->read_ = std::move(read);
  return request;
}

void AssetBundle::Watch(const std::shared_ptr<AssetBundleCreateRequest>& request) {
  State().inFlight[request->read_->path] = request;
  auto run = [](std::shared_ptr<AssetBundleCreateRequest> request,
                std::shared_ptr<AssetBundleCreateRequest::Read> read) -> Task {
    // Ends the read as a failure when the task is ended with its host.
    struct Killed {
      AssetBundleCreateRequest* request;
      ~Killed() {
        if (!request->isDone()) Finish(*request, FinishMode::Killed);
      }
    } killed{request.get()};
    if (Clock().virtualTime)
      co_await NextFrame{};  // the next frame waits for the read, whatever it takes
    else
      co_await Until{[r = request.get(), w = read.get()] { return r->isDone() || (w->finished() && ShareLeft()); }};
    if (!request->isDone()) Finish(*request, FinishMode::Resume);
  };
  const std::string name = "LoadFromFileAsync " + request->read_->path;
  StartLoadingTask(run(request, request->read_).Named(name));
}

Object* AssetBundle::LoadAsset(const std::string& name, AssetType type) {
  auto& records = contents_->data.assets;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].name != name || !IsAssetOfType(records[i].type, type)) continue;
    if (Object* live = Resolve(contents_->loaded[i])) return live;
    std::unique_ptr<Object> asset;
    try {
      asset = MakeBundleAsset(records[i], this->name());
    } catch (const std::exception& e) {
      LogError(std::string("failed to load asset '") + name + "' of bundle '" + this->name() + "': " + e.what());
      return nullptr;
    }
    Object* raw = asset.get();
    if (auto* atlas = dynamic_cast<SpriteAtlas*>(raw); atlas && !atlas->textureName().empty()) {
      atlas->set_name(records[i].name);
      try {
        atlas->SetTexture(dynamic_cast<Texture2D*>(LoadAsset(atlas->textureName(), AssetType::Texture2D)));
      } catch (const std::exception& e) {
        LogError(std::string("failed to load asset '") + name + "' of bundle '" + this->name() + "': " + e.what());
        return nullptr;
      }
    }
    contents_->loaded[i] = raw->handle();
    State().assets[raw] = {std::move(asset), handle(), 0};
    return raw;
  }
  return nullptr;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& name, AssetType type) {
  auto request = std::make_shared<AssetBundleRequest>();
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
    if (Object* o = LoadAsset(r.name, r.type)) out.push_back(o);
  }
  return out;
}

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
  s.names.erase(contents_->data.name);
  if (auto at = s.byPath.find(path_); at != s.byPath.end() && at->second == this) s.byPath.erase(at);
  std::unique_ptr<AssetBundle> doomed = std::move(*it);
  s.bundles.erase(it);
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  for (AssetBundle* b : GetAllLoadedAssetBundles()) b->Unload(unloadAllObjects);
}

AssetBundle* AssetBundle::LoadedFrom(const std::string& path) {
  auto& byPath = State().byPath;
  auto it = byPath.find(path);
  return it == byPath.end() ? nullptr : it->second;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (const auto& b : State().bundles) out.push_back(b.get());
  return out;
}

void AssetBundle::Retain(Object* asset) {
  auto& assets = State().assets;
  if (auto it = assets.find(asset); it != assets.end()) ++it->second.retains;
}

void AssetBundle::Release(Object* asset) {
  auto& assets = State().assets;
  if (auto it = assets.find(asset); it != assets.end() && it->second.retains > 0) --it->second.retains;
}

std::size_t AssetBundle::UnloadUnusedAssets() {
  return std::erase_if(State().assets,
                       [](const auto& entry) { return entry.second.retains == 0 && !Resolve(entry.second.bundle); });
}

std::size_t AssetBundle::LiveAssetCount() { return State().assets.size(); }

std::size_t AssetBundle::LoadedBytes() {
  std::size_t total = 0;
  for (const auto& b : State().bundles) total += b->byteSize_;
  return total;
}

std::size_t AssetBundle::BytesInFlight() { return State().bytesInFlight; }

}  // namespace engine
