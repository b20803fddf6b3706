// The on-demand bundle download queue of the resource manager: bundle files are
// fetched from the content server's bundle folder into the data directory, at
// most `maxThreads` at once, each on a threaded downloader of its own. A failed
// download goes to the back of the queue and is tried again without limit, after
// a back-off that starts at 0.2 s and doubles up to 5 s per file. A file whose
// MD5 digest the content server's manifest lists is checked after the download;
// a mismatch is deleted and counts as a failure, as does a file that does not open
// as a bundle (a proxy's page answered in its place).
//
// The queue outlives its resource manager while downloads run: end callbacks only
// touch this shared state, and once closed no further download starts.
//
// Thread safety: every member may be called from any thread. The queue lock
// guards the queue, the running count and the back-off; the downloaded lock
// guards the set of finished files; the two are never held together.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace resources {

// True when the file at `path` reads as a whole bundle (engine::ParseBundle).
bool IsBundleFile(const std::string& path);

class BundleDownloads : public std::enable_shared_from_this<BundleDownloads> {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kFirstRetryDelay = 0.2;  // seconds
  static constexpr double kMaxRetryDelay = 5.0;

  explicit BundleDownloads(int maxThreads) : maxThreads_(maxThreads) {}

  // Queues `fileName` to be fetched from baseUrl + fileName into saveDir +
  // fileName (saveDir must exist); `expectedMd5` empty means the length check of
  // the downloader alone decides. Starts it when a thread is free.
  void Enqueue(const std::string& fileName, const std::string& baseUrl, const std::string& saveDir,
               const std::string& expectedMd5);
  // Starts queued downloads whose back-off is over while threads are free.
  void StartDue();
  // What a downloader reports at its end (on its thread).
  void DownloadEndCallback(bool isSuccess, const std::string& fileName);
  // Starts nothing more; running downloads end on their own.
  void Close();

  // True once a download of `fileName` succeeded.
  bool IsDownloaded(const std::string& fileName) const;
  // Downloads running now.
  int downloadThreadCount() const;
  // The most downloads that ran at once so far.
  int peakThreadCount() const;
  // File names waiting, in queue order.
  std::vector<std::string> Queued() const;
  // Failed attempts of `fileName` so far.
  int Failures(const std::string& fileName) const;

 private:
  struct Job {
    std::string baseUrl, saveDir, expectedMd5;
  };
  struct Waiting {
    std::string fileName;
    Clock::time_point notBefore;
  };
  void StartNextLocked();
  bool Verify(const std::string& fileName, const Job& job) const;

  const int maxThreads_;
  mutable std::mutex queueLock_;
  std::deque<Waiting> downloadQueue_;
  std::map<std::string, Job> jobs_;
  std::map<std::string, int> failures_;
  int downloadThreadCount_ = 0;
  int peak_ = 0;
  bool closed_ = false;
  mutable std::mutex downloadedLock_;
  std::set<std::string> downloadedList_;
};

}  // namespace resources
