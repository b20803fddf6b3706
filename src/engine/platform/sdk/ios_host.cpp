#include "engine/platform/sdk/ios_host.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/core/status.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/sdk_settings.h"

namespace engine::standin {
namespace {

std::string& Clipboard() {
  static auto* s = new std::string;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { s->clear(); });
  return *s;
}

// Reads the text member `key` of a JSON object text; throws with the reason.
std::string TextMember(const std::string& json, const char* key) {
  nlohmann::json j = engine::ParseJson(json);
  if (!j.is_object() || !j.contains(key) || !j[key].is_string())
    throw engine::Error(std::string("the JSON has no text member \"") + key + "\"");
  return j[key].get<std::string>();
}

void OpenUrl(const std::string& json) { engine::LogInfo("[sdk stand-in] ios openURL " + TextMember(json, "url")); }
void CopyToClipboard(const std::string& json) { Clipboard() = TextMember(json, "text"); }
void Vibrate(const std::string&) { engine::LogInfo("[sdk stand-in] ios vibrate"); }

struct Handler {
  const char* name;
  void (*run)(const std::string& json);
};

constexpr Handler kHandlers[] = {
    {"openURL", OpenUrl},
    {"copyToClipboard", CopyToClipboard},
    {"vibrate", Vibrate},
};

class IosStandIn : public IosHost {
 public:
  std::string Idfa() override { return SettingOr("sdk.ios.idfa", "00000000-0000-0000-0000-000000000000"); }

  bool IsPhoneX() override {
    const engine::DeviceFacts& d = engine::Device();
    // Sorting the sides makes the result independent of rotation: 2436x1125 passes (2436 > 2250),
    // 1334x750 does not (1334 < 1500). A zero short side must be excluded, since any positive long
    // side would exceed twice it.
    int longSide = std::max(d.screenWidth, d.screenHeight), shortSide = std::min(d.screenWidth, d.screenHeight);
    return SettingFlag("sdk.ios.phoneX", shortSide > 0 && longSide > 2 * shortSide);
  }

  bool CallStatic(const std::string& methodName, const std::string& json) override {
    for (const Handler& h : kHandlers) {
      if (methodName != h.name) continue;
      try {
        h.run(json);
      } catch (const std::exception& e) {
        engine::LogWarning("failed to call '" + methodName + "': " + e.what());
      }
      // True means the name was found, even if the handler threw; only an unknown name returns
      // false.
      return true;
    }
    engine::LogWarning("failed to call '" + methodName + "': the host has no such method");
    return false;
  }
};

std::unique_ptr<IosHost>& Installed() {
  static auto* p = new std::unique_ptr<IosHost>;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { p->reset(); });
  return *p;
}

}  // namespace

IosHost& Ios() {
  static IosStandIn* standIn = new IosStandIn;
  if (auto& p = Installed()) return *p;
  return *standIn;
}

// Destroys the host installed before, so a reference obtained from Ios() must not be kept across
// this call.
void UseIosHost(std::unique_ptr<IosHost> host) { Installed() = std::move(host); }

std::vector<std::string> IosStandInMethods() {
  std::vector<std::string> names;
  for (const Handler& h : kHandlers) names.push_back(h.name);
  return names;
}

std::string IosStandInClipboard() { return Clipboard(); }

}  // namespace engine::standin
