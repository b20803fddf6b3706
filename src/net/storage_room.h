// The room files may still fill: the free space of the file system that holds a
// folder (for unprivileged users), lowered under a quota to the quota minus what
// the folder holds. StorageRoom is the room downloads check as they write, with the
// emulated device's data quota (engine::Device().dataQuota not negative); it
// measures the data directory at most once a second, the measure shared by every
// download, so a download checks its room without walking the directory each time;
// what downloads wrote since that measure (DownloadRoom::Take) is counted against
// the quota until the next one, so downloads running together cannot each spend
// the same room.
//
// Thread safety: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// Bytes that may still be written under `dir`, measured now: the file system's free
// space, lowered to `quota` minus what the regular files below `dir` hold when
// `quota` is not negative. -1 when neither is known.
std::int64_t FreeBytes(const std::string& dir, std::int64_t quota);

// Bytes that may still be written under `dir` by a download: its file system's
// free space, lowered by the device's data quota; INT64_MAX when nothing tells.
std::int64_t StorageRoom(const std::string& dir);

// The room of one download writing into the folder `dir` (one thread): measured
// when made and again after every kRecheckBytes it takes.
class DownloadRoom {
 public:
  static constexpr std::int64_t kRecheckBytes = 1 << 20;

  explicit DownloadRoom(std::string dir);
  // Bytes it may still write, as last measured less what it took since.
  std::int64_t left() const { return left_; }
  // True, counting them as written, when `bytes` more fit; false when they do not.
  bool Take(std::int64_t bytes);
  // Gives back `bytes` taken before and since removed (a file started again).
  void Give(std::int64_t bytes) { left_ += bytes; }

 private:
  std::string dir_;
  std::int64_t left_ = 0;
  std::int64_t sinceCheck_ = 0;
};

}  // namespace net
