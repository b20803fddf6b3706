#include "engine/platform/sdk/sdk_settings.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

#include "engine/core/log.h"
#include "engine/core/run_state.h"

namespace engine::standin {
namespace {

struct Store {
  std::mutex lock;
  std::map<std::string, std::string> values;
};

Store& TheStore() {
  static Store* s = new Store;
  [[maybe_unused]] static const bool reset = engine::OnRunReset(ClearSettings);
  return *s;
}

std::string Lower(std::string s) {
  // Going through unsigned char matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

void SetSetting(const std::string& name, const std::string& value) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.lock);
  s.values[name] = value;
}

std::optional<std::string> Setting(const std::string& name) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.values.find(name);
  if (it == s.values.end()) return std::nullopt;
  return it->second;
}

std::string SettingOr(const std::string& name, const std::string& fallback) { return Setting(name).value_or(fallback); }

bool SettingFlag(const std::string& name, bool fallback) {
  std::optional<std::string> v = Setting(name);
  if (!v) return fallback;
  std::string t = Lower(*v);
  if (t == "true" || t == "1" || t == "yes") return true;
  if (t == "false" || t == "0" || t == "no") return false;
  engine::LogWarning("failed to read setting '" + name + "': not true or false");
  return fallback;
}

int SettingInt(const std::string& name, int fallback) {
  std::optional<std::string> v = Setting(name);
  if (!v) return fallback;
  int out = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  // The whole text must be used up: "-7" is read, while "12px", " 5", "+5" and an empty text give
  // the fallback. So does 2147483648, which from_chars reports as out of range.
  if (ec != std::errc() || end != v->data() + v->size()) {
    engine::LogWarning("failed to read setting '" + name + "': not a 32-bit decimal integer");
    return fallback;
  }
  return out;
}

void ClearSettings() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> g(s.lock);
  s.values.clear();
}

}  // namespace engine::standin
