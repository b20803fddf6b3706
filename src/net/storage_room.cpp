#include "net/storage_room.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <mutex>

#include "engine/core/run_state.h"
#include "engine/platform/device.h"

namespace net {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Bytes downloads wrote since the data directory was last measured.
std::atomic<std::int64_t> g_unmeasured{0};

// A directory that cannot be opened counts as 0; an error midway ends the walk with the sum so
// far.
std::int64_t DirectoryBytes(const std::string& dir) {
  std::int64_t used = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code fe;
    if (it->is_regular_file(fe)) used += static_cast<std::int64_t>(it->file_size(fe));
  }
  return used;
}

// What the data directory holds, measured again when the last measure is a second old.
std::int64_t DataDirectoryBytes(const std::string& dir) {
  static std::mutex lock;
  static std::string measuredDir;
  static Clock::time_point measuredAt;
  static std::int64_t measured = 0;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] {
    std::lock_guard g(lock);
    measuredDir.clear();
  });
  std::lock_guard g(lock);
  const Clock::time_point now = Clock::now();
  if (dir != measuredDir || now - measuredAt >= std::chrono::seconds(1)) {
    g_unmeasured.store(0);  // before the walk: a write during it may count twice, never not at all
    measured = DirectoryBytes(dir);
    measuredDir = dir;
    measuredAt = now;
  }
  return measured;
}

}  // namespace

std::int64_t FreeBytes(const std::string& dir, std::int64_t quota) {
  struct statvfs st {};
  std::int64_t free = -1;
  if (::statvfs(dir.c_str(), &st) == 0)
    free = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
  if (quota < 0) return free;
  // Clamped at zero: a quota of 100 with 130 bytes held leaves 0, not -30.
  std::int64_t left = std::max<std::int64_t>(0, quota - DirectoryBytes(dir));
  return free < 0 ? left : std::min(free, left);
}

std::int64_t StorageRoom(const std::string& dir) {
  std::int64_t room = FreeBytes(dir, -1);
  if (room < 0) room = std::numeric_limits<std::int64_t>::max();
  const engine::DeviceFacts& device = engine::Device();
  if (device.dataQuota >= 0 && !device.persistentDataPath.empty()) {
    const std::int64_t held = DataDirectoryBytes(device.persistentDataPath) + g_unmeasured.load();
    room = std::min(room, std::max<std::int64_t>(0, device.dataQuota - held));
  }
  return room;
}

DownloadRoom::DownloadRoom(std::string dir) : dir_(dir.empty() ? "." : std::move(dir)), left_(StorageRoom(dir_)) {}

bool DownloadRoom::Take(std::int64_t bytes) {
  if (sinceCheck_ >= kRecheckBytes) {  // others may have taken some of it
    left_ = std::min(left_, StorageRoom(dir_));
    sinceCheck_ = 0;
  }
  if (bytes > left_) return false;
  left_ -= bytes;
  sinceCheck_ += bytes;
  g_unmeasured.fetch_add(bytes);
  return true;
}

}  // namespace net
