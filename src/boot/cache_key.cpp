/*
 * Builds the query strings for content and version requests through one helper, which yields an
 * empty string when keys are off or the value is empty.
 */
#include "boot/cache_key.h"

#include <fmt/format.h>

#include <atomic>

#include "engine/core/run_state.h"
#include "engine/http/url_escape.h"

namespace boot {
namespace {

std::atomic<bool> g_enabled{true};
[[maybe_unused]] const bool reset = engine::OnRunReset([] { g_enabled = true; });

std::string Key(std::string_view name, std::string_view value) {
  if (!g_enabled.load(std::memory_order_relaxed) || value.empty()) return {};
  return fmt::format("?{}={}", name, engine::EscapePathSegment(value));
}

}  // namespace

void CacheKeys::Enable(bool on) { g_enabled.store(on, std::memory_order_relaxed); }
bool CacheKeys::enabled() { return g_enabled.load(std::memory_order_relaxed); }

std::string CacheKeys::ForContent(std::string_view md5) { return Key("md5", md5); }

std::string CacheKeys::ForVersion(std::string_view versionText) {
  const std::string_view space = " \t\r\n\f\v";
  const std::size_t first = versionText.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  // Both ends are inclusive, hence the + 1: for " 1.2.3\n" first is 1 and the last kept index is
  // 5, which gives 5 characters, "1.2.3".
  versionText = versionText.substr(first, versionText.find_last_not_of(space) - first + 1);
  return Key("v", versionText);
}

}  // namespace boot
