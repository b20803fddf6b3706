// GameToIOS: scripts' three entries into the iOS host. On the iOS platform kind
// they go to the host (engine/sdk/ios_host.h); on every other kind they behave as
// the Android build: they log the call and give a neutral value.
//
// Thread safety: main thread only.
#pragma once

#include <string>

namespace sdk {

class GameToIOS {
 public:
  // The advertising identifier; "" (after logging "call getIDFA") off iOS.
  static std::string getIDFA();
  // Whether the device is of the iPhone X class; false (after logging
  // "call isPhoneX") off iOS.
  static bool isPhoneX();
  // Hands a named call with its JSON text to the host's fixed table of handlers
  // on iOS (an unknown name runs nothing and is logged); off iOS it logs
  // "CallStatic methodName=<name> jsonStr=<json>".
  static void CallStatic(const std::string& methodName, const std::string& jsonStr);
};

}  // namespace sdk
