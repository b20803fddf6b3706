/*
 * Builds the storage paths and server addresses from the device facts and three address strings.
 * The results are worked out at each call, so a change of platform or address shows in the next
 * one. The strings start with local defaults, which the run reset puts back so that one run's
 * settings do not reach the next.
 */
#include "boot/app_const.h"

#include <fmt/format.h>

#include "engine/core/run_state.h"
#include "engine/platform/device.h"

namespace boot {

std::string AppConst::cdnDomainName = "http://localhost:9527";
std::string AppConst::cdnIPAddress = "http://127.0.0.1:9527";
std::string AppConst::localAreaNetwork = "http://127.0.0.1:9527";
std::string AppConst::LuaAbName = "lua.ab";
// The variable exists for its initializer, which registers the reset during static initialization.
[[maybe_unused]] static const bool reset = engine::OnRunReset([] {
  AppConst::cdnDomainName = "http://localhost:9527";
  AppConst::cdnIPAddress = AppConst::localAreaNetwork = "http://127.0.0.1:9527";
  AppConst::LuaAbName = "lua.ab";
});

std::string AppConst::ExternalStorage() { return engine::Device().persistentDataPath; }
std::string AppConst::InternalStorage() { return engine::Device().streamingAssetsPath; }

std::string AppConst::WebServer() {
  const engine::DeviceFacts& d = engine::Device();
  switch (d.platform) {
    case engine::PlatformKind::IPhonePlayer: {
      const std::string& id = d.applicationIdentifier;
      if (id == "pomvel.dkrw.ios.game.beta" || id == "pomvel.dkrw.ios.game.trunk")
        return fmt::format("{0}/{1}/{2}", cdnDomainName, "t3", "pomvel.dkrw.ios.game_0628");
      // These two identifiers are sent to cdnIPAddress and the folder ending in _tags; every other
      // one, the two tested above included, gets cdnDomainName and the folder ending in _0628.
      if (id == "pomvel.dkrw.ios.game.alpha" || id == "pomvel.dkrw.ios.game.tags")
        return fmt::format("{0}/{1}/{2}", cdnIPAddress, "t3", "pomvel.dkrw.ios.game_tags");
      return fmt::format("{0}/{1}/{2}", cdnDomainName, "t3", "pomvel.dkrw.ios.game_0628");
    }
    case engine::PlatformKind::Android:
      return fmt::format("{0}/{1}/{2}", cdnDomainName, "Android", "com.brinko.zt.vivo");
    default: return fmt::format("{0}/{1}", localAreaNetwork, "Windows");
  }
}

std::string AppConst::WebServerApk() {
  if (engine::Device().platform == engine::PlatformKind::Android)
    return fmt::format("{0}/{1}/{2}", cdnDomainName, "t3", "apk");
  return fmt::format("{0}/{1}", localAreaNetwork, "apk");
}

}  // namespace boot
