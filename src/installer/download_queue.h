// The resource download queue behind InstallerDownload: the names still to start,
// the finished and requested counts and the bytes received since the last speed
// display, worked by at most MaxRunning() threaded downloads from the content
// server's "ABWorld" folder into the data directory. The downloads share the
// transfer pool's connections (net/transfer_pool.h): at most 8 to the server, one
// download on each while it speaks HTTP/1.x, the rest waiting their turn in the
// queue's order; over HTTP/2 all of them at once on one connection.
//
// Every end of a download, good or bad, starts at most one new download, so no
// more run than Begin started. A download counts as good only when the stored file
// has the manifest's MD5 digest and size: a whole file is checked by the downloader
// while it is written (a file that differs never replaces the old one), a patched
// one by the patch applier before the result replaces the file, against the same
// manifest entry, so each file is checked once and never read back. The name of a failed download goes back to the tail
// of the queue, to be tried again without limit, with the capped wait of DownloadContext::RetryDelay before another
// attempt at a file that failed. Waits (that delay, and 1 s after a thread could not be created) are slept on download
// threads, outside every lock, never on the main thread: a start from Begin that would wait hands it to a thread of its
// own. A failed download whose target is a directory can never be stored: its name is set aside as blocked instead of
// being tried again.
//
// Three locks, never held together: the queue's, the finished count's and the
// speed's. The counts are atomics too, so the main thread reads them unlocked.
//
// Thread safety: Begin on the main thread; the callbacks on download threads; the
// accessors from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boot/file_hash.h"
#include "installer/download_context.h"
#include "installer/patch_plan.h"

namespace installer {

class DownloadQueue : public std::enable_shared_from_this<DownloadQueue> {
 public:
  static constexpr int kPatchDownloadAttempts = 4;
  // Downloads started at once: engine::http::StreamLimit(), the most one
  // multiplexed connection carries.
  static int MaxRunning();

  // `expected`: the manifest the stored files are checked against (a snapshot the
  // queue keeps; names missing from it are accepted as stored).
  DownloadQueue(std::shared_ptr<DownloadContext> context, std::shared_ptr<const boot::FileHashMap> expected);

  // Before Begin: the names `plan` holds are fetched as its patches (patch_download.h)
  // instead of whole files; a failed patch counts as a failed download. A patch that
  // did not arrive is retried as a patch, with the same waits, up to
  // kPatchDownloadAttempts attempts in all; a patch that arrived unusable, or the
  // last failed attempt, makes the retry fetch the whole file. Null: whole files only.
  void UsePatches(std::shared_ptr<PatchPlan> plan) { patches_ = std::move(plan); }

  // Takes the names, sets the requested count to their number and the finished
  // count to 0, and starts min(MaxRunning(), count) downloads.
  void Begin(std::deque<std::string> names);

  // Download thread: the end of the whole-file download of `fileName` (checked
  // against the manifest by the downloader), then the start of the next (none: only
  // that start).
  void DownloadEndCallback(bool isSuccess, const std::optional<std::string>& fileName);
  // Download thread: `speed` more bytes received.
  void DownloadProgressCallback(float progress, int speed, const std::string& fileName);

  int downloadRequestCount() const { return downloadRequestCount_.load(); }
  int downloadFinishedCount() const { return downloadFinishedCount_.load(); }
  // Bytes received since the last TakeSpeed; read atomically.
  std::int64_t downloadSpeed() const { return downloadSpeed_.load(); }
  // Returns the bytes received since the last call and sets the count to 0.
  std::int64_t TakeSpeed();
  // Names not yet started.
  std::size_t pending() const;
  // Downloads running now and the most that ever ran at once.
  int running() const { return running_.load(); }
  int peakRunning() const { return peakRunning_.load(); }
  // Failed downloads so far (a wrong digest included).
  int failures() const { return failures_.load(); }
  // Whole files whose MD5 differed from the manifest's so far.
  int mismatches() const { return mismatches_.load(); }

  // Stops the queue: nothing more starts, and downloads that end later are counted
  // out of running() without a check (their names, when stored, are kept in
  // finishedNames()). For a release that changed under the queue.
  void Stop();
  // The names stored so far.
  std::vector<std::string> finishedNames() const;
  // The first name whose target in the data directory is a directory, if any.
  std::optional<std::string> blocked() const;
  // Bytes the data directory lacked for the last failed download, when it failed
  // for want of room (net/storage_room.h); 0 once a download succeeds again.
  std::int64_t storageShortfall() const { return storageShortfall_.load(); }

 private:
  // Takes the head of the queue and starts it; nothing when the queue is empty.
  // Without `mayWait` (the main thread) a start that would wait is left to
  // StartLater.
  void StartNext(bool mayWait);
  // Runs StartNext on a new thread, which may wait.
  void StartLater();

  // The steps of StartNext, in order.
  struct Next {
    std::string name;
    std::chrono::steady_clock::time_point wakeAt;  // not before this: the retry delay of a failed name
  };
  // Takes the head of the queue with the time it may start; none when the queue is empty.
  std::optional<Next> TakeNext();
  // True once `next` may start. Otherwise false: without `mayWait` it went back to
  // the head of the queue for StartLater; with it, the wait was cut short by exit.
  bool AwaitTurn(Next& next, bool mayWait);
  // Counts one more download running, and the peak.
  void CountStart();
  // Starts `name` as its planned patch when it has one and the manifest lists it,
  // else as the whole file. Throws what the download's start throws.
  void Launch(const std::string& name);
  void StartPatch(const std::string& name, PatchSource patch, const boot::FileHash& want, std::int64_t started);
  // `listed`: the manifest's entry, or null.
  void StartWholeFile(const std::string& name, const boot::FileHash* listed, std::int64_t started);

  // Puts a failed `fileName` back at the tail of the queue, counting the failure for its retry delay.
  void Requeue(const std::string& fileName);
  // The manifest's entry of `fileName`, or null.
  const boot::FileHash* Listed(const std::string& fileName) const;
  // The cache key of the manifest's MD5 of `fileName` ("" when it lists none).
  std::string ContentKey(const std::string& fileName) const;
  // After a patch of `source` did not arrive: plans it again unless it has failed
  // kPatchDownloadAttempts times.
  void RetryPatch(const PatchSource& source);
  // Counts the end of a started download of `fileName`: finished when `good`,
  // otherwise set aside as blocked or queued again. Starts nothing.
  void Settle(const std::string& fileName, bool good);

  std::shared_ptr<DownloadContext> context_;
  std::shared_ptr<const boot::FileHashMap> expected_;
  std::shared_ptr<PatchPlan> patches_;

  mutable std::mutex queueLock_;
  std::deque<std::string> downloadQueue_;
  struct Retry {
    int failures = 0;
    int patchDownloadFailures = 0;
    std::chrono::steady_clock::time_point lastFailure;
  };
  std::map<std::string, Retry> retries_;  // guarded by queueLock_
  std::optional<std::string> blocked_;    // guarded by queueLock_

  std::mutex downloadFinishedCountLock_;
  std::atomic<int> downloadFinishedCount_{0};
  std::mutex downloadSpeedLock_;
  std::atomic<std::int64_t> downloadSpeed_{0};

  std::atomic<int> downloadRequestCount_{0};
  std::atomic<int> running_{0};
  std::atomic<int> peakRunning_{0};
  std::atomic<int> failures_{0};
  std::atomic<std::int64_t> storageShortfall_{0};
  std::atomic<int> mismatches_{0};  // counted by the downloads' digest checks
  std::atomic<bool> stopped_{false};
  std::vector<std::string> finished_;  // guarded by queueLock_
};

}  // namespace installer
