// Main: the start component of development scenes. It skips the installer: it
// points the loader at the package's script folders when the marker "skerl" is in
// the package directory, shows the on-screen log viewer, starts the script runtime
// at once and keeps the socket client pumped. With a log collector set, it uploads
// every error and exception record to it.
//
// Thread safety: main thread only (records reach onLog through the main-thread log).
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/http/web_request.h"

namespace dev {

class Main : public engine::Component {
 public:
  // The log collector's address ("http://host:port/skerlLog/"); empty: no uploads.
  static std::string logCollector;
  // Uploads running at once at most; records beyond it are dropped (and counted).
  static constexpr int kMaxUploadsInFlight = 4;

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;

  // Calls the global script function "onExternalInterface" with jsonStr.
  void onExternalInterface(const std::string& jsonStr);
  // Uploads an error or exception record to the log collector; other types are ignored.
  void onLog(std::string_view condition, std::string_view stackTrace, engine::LogType type);
  // Posts the form and waits for the answer, which is ignored.
  engine::Task sendPost(std::string url, engine::WebForm form);

  // The device's first IPv4 address in dotted-decimal text, or "not find ip"
  // (resolved once per run).
  static const std::string& DeviceAddress();

  int uploadsInFlight() const { return inFlight_; }
  int uploadsDropped() const { return dropped_; }

  const char* TypeName() const override { return "Main"; }

 private:
  engine::SubscriptionId logSubscription_ = 0;
  int inFlight_ = 0;
  int dropped_ = 0;
};

}  // namespace dev
