// The room downloads may still fill: the free space of the file system that holds a
// folder (for unprivileged users), lowered, when the emulated device has a data
// quota (engine::Device().dataQuota not negative), to the quota minus what the data
// directory holds. The data directory is measured at most once a second, the
// measure shared by every download, so a download checks its room as it writes
// without walking the directory each time.
//
// Thread safety: any thread.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// Bytes that may still be written under `dir`; INT64_MAX when nothing tells.
std::int64_t StorageRoom(const std::string& dir);

}  // namespace net
