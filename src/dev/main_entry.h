// Main: the start component of development scenes. It skips the installer: it
// points the loader at the package's script folders when the marker "skerl" is in
// the package directory, shows the on-screen log viewer, starts the script runtime
// at once and keeps the socket client pumped. With a log collector set, it uploads
// every error and exception record to it (error_upload.h).
//
// Thread safety: main thread only (records reach onLog through the main-thread log).
#pragma once

#include <memory>
#include <string>

#include "dev/error_upload.h"
#include "engine/core/component.h"
#include "engine/core/log.h"

namespace dev {

class Main : public engine::Component {
 public:
  // The log collector's address ("http://host:port/skerlLog/"); empty: no uploads.
  static std::string logCollector;

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationQuit() override;

  // Calls the global script function "onExternalInterface" with jsonStr in the
  // script world this entry started; nothing before it runs.
  void onExternalInterface(const std::string& jsonStr);
  // Queues an error or exception record for the log collector; other types,
  // and every record while no collector is set, are ignored.
  void onLog(std::string_view condition, std::string_view stackTrace, engine::LogType type);

  const char* TypeName() const override { return "Main"; }

 private:
  engine::SubscriptionId logSubscription_ = 0;
  std::unique_ptr<ErrorUpload> upload_;
};

}  // namespace dev
