// The stand-in channel SDK for Linux: it records every operation the shell calls
// (with the records it is given) and reports the events that tests, scripts or an
// events file hand it, on the main thread through the event queue. It answers its
// queries from settings:
//   sdk.channel.type         the channel type number (default 0)
//   sdk.channel.exitDialog   whether the channel has its own exit dialog (default false)
//   sdk.channel.supported    comma-separated function codes it supports
//                            (default "101,102,105,107,108,109")
//   sdk.channel.config.KEY   the config value of KEY (default empty)
// UserId gives the uid of the last login or account switch it reported; DeviceId
// the device's unique identifier. ExitGame quits the application.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/platform/sdk/channel_sdk.h"
#include "engine/platform/sdk/standin_calls.h"

namespace engine::standin {

// One recorded operation with what it was given.
struct ChannelCall {
  std::string op;   // "pay", "createRole", "callFunction", ...
  int code = 0;     // callFunction / isFunctionSupported code, showToolBar place
  std::string key;  // configValue key
  std::optional<ChannelOrder> order;
  std::optional<ChannelRole> role;
  std::optional<ChannelShare> share;
};

class ChannelStandIn : public ChannelSdk {
 public:
  ChannelStandIn();

  void SetListener(ChannelListener* listener) override;
  void ShowPrivacy() override;
  void Init() override;
  void Login() override;
  void Logout() override;
  void Pay(const ChannelOrder& order, const ChannelRole& role) override;
  void CreateRole(const ChannelRole& role) override;
  void EnterGame(const ChannelRole& role) override;
  void UpdateRole(const ChannelRole& role) override;
  void EnterYunKeFuCenter(const ChannelRole& role) override;
  void Share(const ChannelShare& share) override;
  void ShowToolBar(int place) override;
  void HideToolBar() override;
  void CallFunction(int code) override;
  bool IsFunctionSupported(int code) override;
  std::string UserId() override;
  std::string DeviceId() override;
  int ChannelType() override;
  std::string ConfigValue(const std::string& key) override;
  bool HasExitDialog() override;
  void Exit() override;
  void ExitGame() override;

  // Queues an event for the listener; at delivery it goes to the listener then
  // registered (dropped with a warning when there is none). `event` names it in
  // that warning. A login success or account switch also becomes UserId's answer.
  void Post(const std::string& event, std::function<void(ChannelListener&)> deliver);
  void PostLoginUser(const std::string& event, const ChannelUser& user,
                     void (ChannelListener::*op)(const ChannelUser&));

  // The listener now registered, or nullptr.
  ChannelListener* listener() const;
  const std::vector<ChannelCall>& records() const { return records_; }
  StandInCallLog& callLog() { return log_; }
  // Forgets the recorded calls, the listener and the last user (tests).
  void Reset();

 private:
  void Record(ChannelCall call, std::string detail = {});
  engine::ObjectHandle listener_{};
  bool hasListener_ = false;
  std::string userId_;
  std::vector<ChannelCall> records_;
  StandInCallLog log_{"channel"};
};

// The stand-in when it is the SDK in use, else nullptr.
ChannelStandIn* ChannelStandInInUse();

}  // namespace engine::standin
