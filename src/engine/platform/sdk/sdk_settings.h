// Settings of the platform SDK bridges and their stand-ins: a small name/value store
// that the application fills from its settings file at start-up. Names are
// "sdk.<area>.<name>"; values are texts. Every name read here has a default, so an
// empty store gives the stand-ins' and the bridges' defaults.
//
// Thread safety: every function may be called from any thread.
#pragma once

#include <optional>
#include <string>

namespace engine::standin {

// Sets (or replaces) one setting.
void SetSetting(const std::string& name, const std::string& value);

// The value of a setting, or nothing when it was never set.
std::optional<std::string> Setting(const std::string& name);

// The value of a setting, or `fallback` when it was never set.
std::string SettingOr(const std::string& name, const std::string& fallback);

// A truth setting: "true"/"1"/"yes" and "false"/"0"/"no" (any case); `fallback` when
// unset, and when set to anything else (a warning is logged naming the setting).
bool SettingFlag(const std::string& name, bool fallback);

// A 32-bit integer setting; `fallback` when unset or not a decimal integer (a
// warning is logged naming the setting).
int SettingInt(const std::string& name, int fallback);

// Removes every setting (each World does at its start and end).
void ClearSettings();

}  // namespace engine::standin
