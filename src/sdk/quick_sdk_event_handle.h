// QuickSDKEventHandle: the one place where the shell meets the channel
// account/payment SDK. Towards scripts it offers flat operations (log in and out,
// pay with order JSON, role reports with role JSON, the channel's pages, pause and
// resume) and two callbacks; towards the SDK it is the listener component that
// receives every SDK event. Every event is logged as
// "title: <title>, message: <message>"; only login success and logout success
// reach scripts. The login token is never logged.
//
// Thread safety: main thread only (the SDK delivers its events there).
#pragma once

#include <string>

#include "engine/platform/sdk/channel_sdk.h"
#include "script/function_ref.h"
#include "sdk/script_u64.h"

namespace sdk {

class QuickSDKEventHandle : public engine::standin::ChannelListener {
 public:
  script::Function onLoginSuccessAction;   // takes the login JSON text
  script::Function onLogoutSuccessAction;  // takes nothing

  // Logs "Quick  start ", registers as the SDK's listener and survives scene loads.
  void Start() override;
  void OnDestroy() override;

  void callShowPrivace();
  void reInit() {}
  void onLogin();
  void onLogout();
  // Throws std::runtime_error for order JSON that cannot be read; the SDK is not
  // called then.
  void onPay(const std::string& orderJson);
  void onEnterYunKeFuCenter();
  void onCallSDKShare();
  // The role operations throw std::runtime_error for role JSON that cannot be read;
  // the report of that JSON is not sent then.
  void onCreatRole(const std::string& roleJson);
  void onEnterGame(const std::string& roleJson);
  void onUpdateRoleInfo(const std::string& roleJson);
  void onNext() {}
  void onCallFunctionWithParamTest() {}
  void onExit();
  void onExitCancel() {}
  void onExitConfirm();
  void onShowToolbar();
  void onHideToolbar();
  void onEnterUserCenter();
  void onEnterBBS();
  void onEnterCustomer();
  void onGetGoodsInfos();
  void onUserId();
  void ongetDeviceId();
  void onChannelType();
  void onFuctionSupport(int code);
  void onGetConfigValue(const std::string& key);
  void onOk() {}
  void onPauseGame();
  void onResumeGame();

  void onInitSuccess() override;
  void onInitFailed(const engine::standin::ChannelError& error) override;
  void onLoginSuccess(const engine::standin::ChannelUser& user) override;
  void onSwitchAccountSuccess(const engine::standin::ChannelUser& user) override;
  // Logs and asks the SDK to log in again on the next frame (once, however many
  // failures arrive in one frame), so a failure reported inside Login cannot recurse.
  void onLoginFailed(const engine::standin::ChannelError& error) override;
  void onLogoutSuccess() override;
  void onSucceed(const std::string& text) override;
  void onFailed(const std::string& text) override;
  void onPaySuccess(const engine::standin::ChannelPayResult& result) override;
  void onPayFailed(const engine::standin::ChannelPayResult& result) override;
  void onPayCancel(const engine::standin::ChannelPayResult& result) override;
  void onExitSuccess() override;
  void onPrivaceAgree() override;
  void onPrivaceRefuse() override;

  const char* TypeName() const override { return "QuickSDKEventHandle"; }

 private:
  void showLog(const std::string& title, const std::string& message);
  bool loginRetryPending_ = false;
};

}  // namespace sdk
