/*
 * Runs downloads as chains that continue themselves: a start takes a name, waits out its retry
 * delay if it has one and launches a patch or whole-file transfer, and the callback at the end of
 * that transfer records the result before it makes the next start. A failed name re-enters the
 * same deque with its failures noted in retries_, so a chain ends on an empty deque, on the stop
 * flag or on the context's exit. A shared_ptr must own the queue, because the callbacks and helper
 * threads hold one to keep it alive.
 */
#include "installer/download_queue.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "boot/cache_key.h"
#include "engine/core/log.h"
#include "engine/core/trace.h"
#include "engine/http/http_settings.h"
#include "installer/patch_download.h"
#include "net/http_downloader.h"
#include "net/storage_room.h"

namespace installer {

DownloadQueue::DownloadQueue(std::shared_ptr<DownloadContext> context,
                             std::shared_ptr<const boot::FileHashMap> expected)
    : context_(std::move(context)), expected_(std::move(expected)) {}

int DownloadQueue::MaxRunning() { return engine::http::StreamLimit(); }

void DownloadQueue::Begin(std::deque<std::string> names) {
  // Measured before the move below takes the names: with a limit of 8, 3 names give 3 starts and
  // 20 names give 8.
  int starts = static_cast<int>(std::min<std::size_t>(MaxRunning(), names.size()));
  {
    std::lock_guard g(queueLock_);
    downloadQueue_ = std::move(names);
    downloadRequestCount_.store(static_cast<int>(downloadQueue_.size()));
  }
  // Reset before the first start, because a transfer can end on its own thread while this loop
  // still runs, and its count would be lost.
  downloadFinishedCount_.store(0);
  for (int i = 0; i < starts && !context_->exiting(); ++i) StartNext(false);
}

std::int64_t DownloadQueue::TakeSpeed() {
  std::lock_guard g(downloadSpeedLock_);
  // Reading and zeroing are one step, so bytes reported meanwhile fall into this result or the
  // next one.
  return downloadSpeed_.exchange(0);
}

std::optional<std::string> DownloadQueue::blocked() const {
  std::lock_guard g(queueLock_);
  return blocked_;
}

void DownloadQueue::Stop() { stopped_.store(true); }

std::vector<std::string> DownloadQueue::finishedNames() const {
  std::lock_guard g(queueLock_);
  return finished_;
}

std::size_t DownloadQueue::pending() const {
  std::lock_guard g(queueLock_);
  return downloadQueue_.size();
}

void DownloadQueue::DownloadProgressCallback(float, int speed, const std::string&) {
  if (context_->exiting()) return;
  std::lock_guard g(downloadSpeedLock_);
  downloadSpeed_.fetch_add(speed);
}

std::string DownloadQueue::ContentKey(const std::string& fileName) const {
  const boot::FileHash* listed = Listed(fileName);
  return listed ? boot::CacheKeys::ForContent(listed->md5) : std::string();
}

void DownloadQueue::Settle(const std::string& fileName, bool good) {
  // Gives back what CountStart added for this transfer. A launch that threw gives it back in
  // StartNext instead.
  running_.fetch_sub(1);
  if (good) {
    {
      std::lock_guard g(queueLock_);
      // Drops both failure counts, so a name that is queued again later starts without a delay.
      retries_.erase(fileName);
      finished_.push_back(fileName);
    }
    storageShortfall_.store(0);
    // The name is already in finished_ when the count rises, so a reader that sees the new count
    // also finds the name.
    std::lock_guard g(downloadFinishedCountLock_);
    downloadFinishedCount_.fetch_add(1);
  } else if (std::error_code ec; std::filesystem::is_directory(context_->externalStorage() + "/" + fileName, ec)) {
    // Not requeued, so the deque can still run empty. Only the first such name is kept in
    // blocked_; later ones are just logged and counted.
    failures_.fetch_add(1);
    engine::LogError(fmt::format("DownloadEndCallback cannot store fileName={}: a directory stands there", fileName));
    std::lock_guard g(queueLock_);
    if (!blocked_) blocked_ = fileName;
  } else {
    failures_.fetch_add(1);
    // A file (or a patched one, rebuilt beside its old copy) that cannot fit: the disk is full.
    const std::int64_t need = boot::ListedSize(expected_, fileName);
    const std::int64_t room = net::StorageRoom(context_->externalStorage());
    // With 500 bytes needed and 200 free the shortfall is 300. The exchange below returns the
    // former value, so a run of failures for want of room logs one warning, until a success or a
    // failure with enough room resets it to 0.
    const std::int64_t shortfall = need > room ? need - room : 0;
    if (shortfall > 0 && storageShortfall_.exchange(shortfall) == 0) {
      engine::LogWarning(
          fmt::format("DownloadEndCallback free space short fileName={} free={} size={}", fileName, room, need));
    } else if (shortfall == 0) {
      storageShortfall_.store(0);
    }
    Requeue(fileName);
  }
}

// Counts patch failures apart from Retry::failures, which Requeue raises for the delay.
void DownloadQueue::RetryPatch(const PatchSource& source) {
  int failures;
  {
    std::lock_guard g(queueLock_);
    failures = ++retries_[source.entry.name].patchDownloadFailures;
  }
  // With 4 attempts, failures 1 to 3 plan the patch again; the 4th leaves it out, so the next
  // Launch of the name fetches the whole file.
  if (failures < kPatchDownloadAttempts) {
    patches_->Add(source);
  } else {
    engine::LogWarning(fmt::format("DownloadEndCallback patch failed {} times fileName={}; fetching it whole", failures,
                                   source.entry.name));
  }
}

void DownloadQueue::DownloadEndCallback(bool isSuccess, const std::optional<std::string>& fileName) {
  if (context_->exiting()) return;
  if (stopped_.load()) {
    // A call without a name ended no transfer, so there is nothing to take off running_.
    if (!fileName) return;
    if (isSuccess) {
      std::lock_guard g(queueLock_);
      finished_.push_back(*fileName);
    }
    running_.fetch_sub(1);
    return;
  }
  if (fileName) Settle(*fileName, isSuccess);
  StartNext(fileName.has_value());
}

void DownloadQueue::StartLater() {
  // Keeps the queue alive while the detached thread sleeps or launches.
  std::shared_ptr<DownloadQueue> self = shared_from_this();
  try {
    std::thread([self] { self->StartNext(true); }).detach();
  } catch (const std::exception& e) {
    engine::LogError(fmt::format("DownloadQueue cannot start a thread e={}", e.what()));
  }
}

std::optional<DownloadQueue::Next> DownloadQueue::TakeNext() {
  std::lock_guard g(queueLock_);
  if (downloadQueue_.empty()) return std::nullopt;
  // A name without a retry record keeps the zero time point, which AwaitTurn treats as already
  // due.
  Next next{std::move(downloadQueue_.front()), {}};
  downloadQueue_.pop_front();
  if (auto it = retries_.find(next.name); it != retries_.end()) {
    // The delay runs from the failure, not from now: a name that failed at 10 s with a 4 s delay
    // and is taken at 12 s waits 2 s more.
    next.wakeAt = it->second.lastFailure + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               DownloadContext::RetryDelay(it->second.failures));
  }
  return next;
}

bool DownloadQueue::AwaitTurn(Next& next, bool mayWait) {
  const auto now = std::chrono::steady_clock::now();
  if (next.wakeAt <= now) return true;
  if (!mayWait) {
    {
      // The name is moved back, so `next` is hollow after this and the caller must return without
      // using it.
      std::lock_guard g(queueLock_);
      downloadQueue_.push_front(std::move(next.name));
    }
    StartLater();
    return false;
  }
  // Only this thread holds the name while it sleeps; other chains go on with the names behind it.
  return context_->SleepFor(next.wakeAt - now);
}

void DownloadQueue::CountStart() {
  const int nowRunning = running_.fetch_add(1) + 1;
  int peak = peakRunning_.load();
  // A failed exchange reloads `peak`, so the loop ends once this thread stores its value or
  // another has stored one at least as high.
  while (nowRunning > peak && !peakRunning_.compare_exchange_weak(peak, nowRunning)) {
  }
}

void DownloadQueue::Requeue(const std::string& fileName) {
  // Name and failure record change under one lock, so TakeNext cannot see the name without its
  // delay.
  std::lock_guard g(queueLock_);
  downloadQueue_.push_back(fileName);
  Retry& r = retries_[fileName];
  r.failures += 1;
  r.lastFailure = std::chrono::steady_clock::now();
}

const boot::FileHash* DownloadQueue::Listed(const std::string& fileName) const {
  if (!expected_) return nullptr;
  auto it = expected_->find(fileName);
  return it == expected_->end() ? nullptr : it->second.get();
}

void DownloadQueue::Launch(const std::string& name) {
  const std::int64_t started = engine::trace::Enabled() ? engine::trace::NowMicros() : -1;
  std::optional<PatchSource> patch = patches_ ? patches_->Take(name) : std::nullopt;
  const boot::FileHash* listed = Listed(name);
  if (patch && listed) {
    StartPatch(name, std::move(*patch), *listed, started);
  } else {  // a patch of a name the manifest lacks is dropped: the file comes whole
    StartWholeFile(name, listed, started);
  }
}

void DownloadQueue::StartPatch(const std::string& name, PatchSource patch, const boot::FileHash& want,
                               std::int64_t started) {
  std::shared_ptr<DownloadQueue> self = shared_from_this();
  // The patch itself is moved into the download, while the callback needs its source for
  // RetryPatch.
  PatchSource source = patch;
  StartPatchDownload(
      context_, std::move(patch), want,
      [self](float p, int speed, const std::string& n) { self->DownloadProgressCallback(p, speed, n); },
      [self, started, name, source](PatchOutcome outcome) {  // Installed: its MD5 and size were checked
        if (started >= 0) engine::trace::Complete("patch " + name, started);
        if (self->context_->exiting()) return;
        if (self->stopped_.load()) {
          self->running_.fetch_sub(1);
          return;
        }
        // Must come before Settle: that requeues the name, and another chain could take it before
        // its patch is planned again and fetch the whole file.
        if (outcome == PatchOutcome::DownloadFailed) self->RetryPatch(source);
        self->Settle(name, outcome == PatchOutcome::Installed);
        self->StartNext(true);
      });
}

void DownloadQueue::StartWholeFile(const std::string& name, const boot::FileHash* listed, std::int64_t started) {
  std::shared_ptr<DownloadQueue> self = shared_from_this();
  // A name the manifest lacks goes out with size -1, an empty key and an empty digest.
  net::HttpDownloader(
      context_->webServer() + "/ABWorld/", context_->externalStorage() + "/", name,
      [self](float p, int speed, const std::string& n) { self->DownloadProgressCallback(p, speed, n); },
      [self, started](bool ok, const std::string& n) {
        if (started >= 0) engine::trace::Complete("download " + n, started);
        self->DownloadEndCallback(ok, n);
      },
      listed ? listed->size : -1, ContentKey(name), listed ? listed->md5 : std::string(),
      [self] { self->mismatches_.fetch_add(1); });
}

void DownloadQueue::StartNext(bool mayWait) {
  for (;;) {
    if (stopped_.load()) return;
    std::optional<Next> next = TakeNext();
    if (!next || !AwaitTurn(*next, mayWait)) return;
    // Asked again because the wait above may have been long; the name taken is then dropped.
    if (context_->exiting() || stopped_.load()) return;
    // Counted before the launch, because the transfer may end, and Settle subtract, before Launch
    // returns.
    CountStart();
    try {
      Launch(next->name);
      return;
    } catch (const std::exception& e) {  // no thread for it: put it back and try again from here
      running_.fetch_sub(1);
      engine::LogError(fmt::format("DownloadEndCallback fileName={} e={}", next->name, e.what()));
      Requeue(next->name);
      if (!mayWait) {
        StartLater();
        return;
      }
      if (!context_->SleepFor(std::chrono::seconds(1))) return;
    }
  }
}

}  // namespace installer
