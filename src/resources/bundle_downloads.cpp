/*
 * Runs a bounded set of bundle downloads from a retry queue. A queued name waits until its time
 * has come and a slot is free, is then handed to a downloader, and comes back through the end
 * callback, which checks the file and either records it as finished or queues it again with a
 * longer delay. No timer wakes the queue: a waiting retry starts only when a later enqueue,
 * finished download or StartDue call finds it due.
 */
#include "resources/bundle_downloads.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "boot/cache_key.h"
#include "engine/bundles/bundle_format.h"
#include "engine/core/log.h"
#include "net/http_downloader.h"
#include "util/digest.h"
#include "util/mapped_file.h"

namespace resources {

bool IsBundleFile(const std::string& path) {
  try {
    util::MappedFile file(path);
    engine::ParseBundle(file.bytes(), path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void BundleDownloads::Enqueue(const std::string& fileName, const std::string& baseUrl, const std::string& saveDir,
                              const std::string& expectedMd5, std::int64_t listedSize) {
  {
    std::lock_guard g(downloadedLock_);
    // A name queued again stops counting as downloaded until its new file has passed the check.
    downloadedList_.erase(fileName);
  }
  std::lock_guard g(queueLock_);
  jobs_[fileName] = {baseUrl, saveDir, expectedMd5, listedSize};
  downloadQueue_.push_back({fileName, Clock::now()});
  StartNextLocked();
}

void BundleDownloads::StartDue() {
  std::lock_guard g(queueLock_);
  while (!closed_ && downloadThreadCount_ < maxThreads_ && !downloadQueue_.empty()) {
    int before = downloadThreadCount_;
    StartNextLocked();
    // A start that threw also leaves the count unchanged, so the loop ends here too.
    if (downloadThreadCount_ == before) break;  // nothing due yet
  }
}

void BundleDownloads::StartNextLocked() {
  if (closed_ || downloadThreadCount_ >= maxThreads_) return;
  auto now = Clock::now();
  // Takes the first entry that is due, not the front one, so a file in back-off does not hold up
  // those behind it.
  auto due =
      std::find_if(downloadQueue_.begin(), downloadQueue_.end(), [&](const Waiting& w) { return w.notBefore <= now; });
  if (due == downloadQueue_.end()) return;
  std::string fileName = due->fileName;
  downloadQueue_.erase(due);
  const Job& job = jobs_[fileName];
  ++downloadThreadCount_;
  peak_ = std::max(peak_, downloadThreadCount_);
  // The callback holds only a weak reference, so a download that ends after the queue is destroyed
  // does nothing.
  std::weak_ptr<BundleDownloads> self = weak_from_this();
  try {
    // Runs under queueLock_, which the end callback also takes, so that callback must not be
    // called from within this constructor.
    net::HttpDownloader(
        job.baseUrl, job.saveDir, fileName, nullptr,
        [self](bool ok, const std::string& name) {
          if (auto state = self.lock()) state->DownloadEndCallback(ok, name);
        },
        job.listedSize, boot::CacheKeys::ForContent(job.expectedMd5));
  } catch (const std::exception& e) {
    engine::LogError("failed to start the download of '" + fileName + "': " + e.what());
    --downloadThreadCount_;
    // A failed start waits a flat 200 ms and does not add to failures_.
    downloadQueue_.push_back({fileName, now + std::chrono::milliseconds(200)});
  }
}

bool BundleDownloads::Verify(const std::string& fileName, const Job& job) const {
  // Plain concatenation: saveDir must end with a separator.
  std::string path = job.saveDir + fileName;
  if (job.expectedMd5.empty()) {
    if (IsBundleFile(path)) return true;
    engine::LogError("failed to check bundle '" + fileName + "': the file does not open as a bundle");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return false;
  }
  std::string got;
  try {
    got = util::HexDigestOfFile(util::DigestKind::Md5, path);
  } catch (const std::exception& e) {
    engine::LogError(e.what());
    return false;
  }
  // Compared as text, so letter case counts.
  if (got == job.expectedMd5) return true;
  engine::LogError("failed to check bundle '" + fileName + "': its MD5 is " + got + ", the manifest lists " +
                   job.expectedMd5);
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return false;
}

void BundleDownloads::DownloadEndCallback(bool isSuccess, const std::string& fileName) {
  if (isSuccess) {
    Job job;
    {
      std::lock_guard g(queueLock_);
      if (auto it = jobs_.find(fileName); it != jobs_.end()) job = it->second;
    }
    // Reads the whole file, so it works on a copy of the job with no lock held.
    isSuccess = Verify(fileName, job);
  }
  if (isSuccess) {
    std::lock_guard g(downloadedLock_);
    downloadedList_.insert(fileName);
  }
  std::lock_guard g(queueLock_);
  if (!isSuccess && !fileName.empty()) {
    int failures = ++failures_[fileName];
    // Failures 1 to 5 wait 0.2, 0.4, 0.8, 1.6 and 3.2 s; the sixth would give 6.4 and is cut to 5.
    double delay = std::min(kMaxRetryDelay, kFirstRetryDelay * std::pow(2.0, std::min(failures - 1, 16)));
    downloadQueue_.push_back(
        {fileName, Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay))});
  }
  // The slot is given back even when the name is empty.
  --downloadThreadCount_;
  StartNextLocked();
}

void BundleDownloads::Close() {
  std::lock_guard g(queueLock_);
  // Waiting entries stay queued, and running downloads still report and free their slots.
  closed_ = true;
}

bool BundleDownloads::IsDownloaded(const std::string& fileName) const {
  std::lock_guard g(downloadedLock_);
  return downloadedList_.count(fileName) != 0;
}

int BundleDownloads::downloadThreadCount() const {
  std::lock_guard g(queueLock_);
  return downloadThreadCount_;
}

int BundleDownloads::peakThreadCount() const {
  std::lock_guard g(queueLock_);
  return peak_;
}

std::vector<std::string> BundleDownloads::Queued() const {
  std::lock_guard g(queueLock_);
  std::vector<std::string> out;
  for (const Waiting& w : downloadQueue_) out.push_back(w.fileName);
  return out;
}

int BundleDownloads::Failures(const std::string& fileName) const {
  std::lock_guard g(queueLock_);
  auto it = failures_.find(fileName);
  return it == failures_.end() ? 0 : it->second;
}

}  // namespace resources
