// Gives the emulated device a data directory with a quota for one test.
#pragma once

#include <cstdint>
#include <filesystem>

#include "engine/platform/device.h"

struct QuotaScope {
  QuotaScope(const std::filesystem::path& dir, std::int64_t quota) {
    engine::Device().persistentDataPath = dir.string();
    engine::Device().dataQuota = quota;
  }
  ~QuotaScope() {
    engine::Device().persistentDataPath.clear();
    engine::Device().dataQuota = -1;
  }
};
