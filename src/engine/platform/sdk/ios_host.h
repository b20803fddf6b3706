// The iOS host layer as the shell sees it: the advertising identifier, whether the
// device is of the iPhone X class, and a dispatcher of named native calls with a
// JSON text. A device build puts the real host behind IosHost; on Linux the
// stand-in serves:
//   Idfa      the setting sdk.ios.idfa (default the all-zero identifier iOS gives
//             when tracking is not allowed)
//   IsPhoneX  the setting sdk.ios.phoneX, else whether the screen's long side is
//             more than twice its short side (the iPhone X class shape)
//   CallStatic  a fixed table of handlers, found by exact name:
//             "openURL"        {"url": text}   logs the address it would open
//             "copyToClipboard" {"text": text} keeps the text (IosStandInClipboard)
//             "vibrate"        any JSON        logs the request
//             Any other name runs nothing and logs a warning. A handler whose JSON
//             does not fit logs a warning naming the method.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine::standin {

class IosHost {
 public:
  virtual ~IosHost() = default;
  virtual std::string Idfa() = 0;
  virtual bool IsPhoneX() = 0;
  // Hands a native call to the host; returns false when the host has no method of
  // that name (nothing was run).
  virtual bool CallStatic(const std::string& methodName, const std::string& json) = 0;
};

// The host in use: the stand-in unless UseIosHost replaced it.
IosHost& Ios();

// Puts `host` in use (a device build's real host); nullptr restores the stand-in.
void UseIosHost(std::unique_ptr<IosHost> host);

// The names the stand-in's table knows, in table order.
std::vector<std::string> IosStandInMethods();

// The text the stand-in's "copyToClipboard" last kept (empty at start).
std::string IosStandInClipboard();

}  // namespace engine::standin
