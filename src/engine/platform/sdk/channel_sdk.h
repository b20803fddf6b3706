// The channel account/payment SDK as the shell sees it: the records it fills in and
// receives, the listener component it reports its events to, and its operations.
// A device build puts the real SDK behind ChannelSdk; on Linux the stand-in
// (channel_standin.h) serves.
//
// The SDK keeps its listener by handle, so a destroyed listener is never called;
// events reach the listener on the main thread only (through event_queue.h).
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"

namespace engine::standin {

// A text field that may be absent (null), as the SDK's records have them.
using Text = std::optional<std::string>;

// The function codes that the shell passes to CallFunction / IsFunctionSupported.
namespace channel_function {
inline constexpr int kEnterBbs = 101;
inline constexpr int kEnterUserCenter = 102;
inline constexpr int kRealNameRegister = 105;
inline constexpr int kPauseGame = 107;
inline constexpr int kEnterCustomerCenter = 108;
inline constexpr int kQueryGoodsInfo = 109;
}  // namespace channel_function

// Places of the floating toolbar.
namespace toolbar_place {
inline constexpr int kTopLeft = 1, kTopRight = 2, kMiddleLeft = 3, kMiddleRight = 4, kBottomLeft = 5, kBottomRight = 6;
}

// An order passed to Pay.
struct ChannelOrder {
  std::string goodsId, goodsName, goodsDesc, quantifier, cpOrderId, callbackUrl, extrasParams;
  double price = 0, amount = 0;
  int count = 0;
};

// The player's role, passed to Pay and the role reports. Unset fields stay absent.
struct ChannelRole {
  Text serverName, serverId, roleName, roleId, roleBalance, vipLevel, roleLevel, guildName, roleCreateTime, fightPower,
      profession, gender, rolePower, guildId, professionId, guildRoleId, guildRoleName, friendList;
};

// What Share shares.
struct ChannelShare {
  std::string title, content, imagePath, imageUrl, linkUrl, shareType, shareTarget, extra;
};

// The user of a login or an account switch. The token is a secret: never log it.
struct ChannelUser {
  Text uid, userName, token, errMsg;
};

// The message of a failure event.
struct ChannelError {
  std::string msg;
};

// The result of a payment (success, failure or cancel).
struct ChannelPayResult {
  std::string orderId, cpOrderId, extraParam;
};

// The SDK's listener role: an engine component whose operations the SDK calls with
// its events, in this slot order.
class ChannelListener : public engine::Component {
 public:
  virtual void onInitSuccess() = 0;
  virtual void onInitFailed(const ChannelError& error) = 0;
  virtual void onLoginSuccess(const ChannelUser& user) = 0;
  virtual void onSwitchAccountSuccess(const ChannelUser& user) = 0;
  virtual void onLoginFailed(const ChannelError& error) = 0;
  virtual void onLogoutSuccess() = 0;
  virtual void onSucceed(const std::string& text) = 0;
  virtual void onFailed(const std::string& text) = 0;
  virtual void onPaySuccess(const ChannelPayResult& result) = 0;
  virtual void onPayFailed(const ChannelPayResult& result) = 0;
  virtual void onPayCancel(const ChannelPayResult& result) = 0;
  virtual void onExitSuccess() = 0;
  virtual void onPrivaceAgree() = 0;
  virtual void onPrivaceRefuse() = 0;
};

// The SDK's operations. Results arrive later as listener events unless a member
// returns them.
class ChannelSdk {
 public:
  virtual ~ChannelSdk() = default;
  // Makes `listener` the one listener (nullptr: none).
  virtual void SetListener(ChannelListener* listener) = 0;
  virtual void ShowPrivacy() = 0;
  virtual void Init() = 0;
  virtual void Login() = 0;
  virtual void Logout() = 0;
  virtual void Pay(const ChannelOrder& order, const ChannelRole& role) = 0;
  virtual void CreateRole(const ChannelRole& role) = 0;
  virtual void EnterGame(const ChannelRole& role) = 0;
  virtual void UpdateRole(const ChannelRole& role) = 0;
  virtual void EnterYunKeFuCenter(const ChannelRole& role) = 0;
  virtual void Share(const ChannelShare& share) = 0;
  virtual void ShowToolBar(int place) = 0;
  virtual void HideToolBar() = 0;
  virtual void CallFunction(int code) = 0;
  virtual bool IsFunctionSupported(int code) = 0;
  virtual std::string UserId() = 0;
  virtual std::string DeviceId() = 0;
  virtual int ChannelType() = 0;
  virtual std::string ConfigValue(const std::string& key) = 0;
  virtual bool HasExitDialog() = 0;
  virtual void Exit() = 0;
  virtual void ExitGame() = 0;
};

// The SDK in use: the stand-in unless UseChannelSdk replaced it.
ChannelSdk& Channel();

// Puts `sdk` in use (a device build's real SDK); nullptr restores the stand-in.
void UseChannelSdk(std::unique_ptr<ChannelSdk> sdk);

}  // namespace engine::standin
