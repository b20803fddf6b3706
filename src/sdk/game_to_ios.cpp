/*
 * Sends each of the three calls by platform, asked afresh through OnIos at every call: on the
 * iPhone player the iOS host handles it, elsewhere the call is only logged and a neutral value
 * returned, so callers need no platform check.
 */
#include "sdk/game_to_ios.h"

#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/ios_host.h"

namespace sdk {
namespace {

bool OnIos() { return engine::Device().platform == engine::PlatformKind::IPhonePlayer; }

}  // namespace

std::string GameToIOS::getIDFA() {
  if (OnIos()) return engine::standin::Ios().Idfa();
  engine::LogInfo("call getIDFA");
  return "";
}

bool GameToIOS::isPhoneX() {
  if (OnIos()) return engine::standin::Ios().IsPhoneX();
  engine::LogInfo("call isPhoneX");
  return false;
}

void GameToIOS::CallStatic(const std::string& methodName, const std::string& jsonStr) {
  if (OnIos()) {
    engine::standin::Ios().CallStatic(methodName, jsonStr);
    return;
  }
  engine::LogInfo("CallStatic methodName=" + methodName + " jsonStr=" + jsonStr);
}

}  // namespace sdk
