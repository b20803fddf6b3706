// QuickSDKEventHandle: its script operations, its 14 listener operations (scripts
// may call them too, with the SDK's records) and its two callback properties.
#include "script/adapt.h"
#include "sdk/bindings_internal.h"
#include "sdk/quick_sdk_event_handle.h"

namespace sdk::bindings {
namespace {

using H = QuickSDKEventHandle;
using script::Fn;

}  // namespace

// Binds each script name to a member function given as a template argument. Renaming a C++ method
// without changing its entry fails to compile, but the quoted names are what scripts call, so
// their spelling, such as "onFuctionSupport", must stay as it is. A script that calls a listener
// operation runs the same code as an SDK event: onLoginSuccess with a ChannelUser logs it and
// calls the callback, and onLoginFailed really does schedule a new login. The empty operations,
// such as reInit and onNext, are bound too, so calling them is valid and has no effect.
void RegisterChannel(lua_State* L) {
  script::ClassBuilder<H, engine::Component> b(L, "QuickSDKEventHandle");
  b.Component()
      .Method("callShowPrivace", Fn<&H::callShowPrivace>)
      .Method("reInit", Fn<&H::reInit>)
      .Method("onLogin", Fn<&H::onLogin>)
      .Method("onLogout", Fn<&H::onLogout>)
      .Method("onPay", Fn<&H::onPay>)
      .Method("onEnterYunKeFuCenter", Fn<&H::onEnterYunKeFuCenter>)
      .Method("onCallSDKShare", Fn<&H::onCallSDKShare>)
      .Method("onCreatRole", Fn<&H::onCreatRole>)
      .Method("onEnterGame", Fn<&H::onEnterGame>)
      .Method("onUpdateRoleInfo", Fn<&H::onUpdateRoleInfo>)
      .Method("onNext", Fn<&H::onNext>)
      .Method("onCallFunctionWithParamTest", Fn<&H::onCallFunctionWithParamTest>)
      .Method("onExit", Fn<&H::onExit>)
      .Method("onExitCancel", Fn<&H::onExitCancel>)
      .Method("onExitConfirm", Fn<&H::onExitConfirm>)
      .Method("onShowToolbar", Fn<&H::onShowToolbar>)
      .Method("onHideToolbar", Fn<&H::onHideToolbar>)
      .Method("onEnterUserCenter", Fn<&H::onEnterUserCenter>)
      .Method("onEnterBBS", Fn<&H::onEnterBBS>)
      .Method("onEnterCustomer", Fn<&H::onEnterCustomer>)
      .Method("onGetGoodsInfos", Fn<&H::onGetGoodsInfos>)
      .Method("onUserId", Fn<&H::onUserId>)
      .Method("ongetDeviceId", Fn<&H::ongetDeviceId>)
      .Method("onChannelType", Fn<&H::onChannelType>)
      .Method("onFuctionSupport", Fn<&H::onFuctionSupport>)
      .Method("onGetConfigValue", Fn<&H::onGetConfigValue>)
      .Method("onOk", Fn<&H::onOk>)
      .Method("onPauseGame", Fn<&H::onPauseGame>)
      .Method("onResumeGame", Fn<&H::onResumeGame>)
      // listener operations
      .Method("onInitSuccess", Fn<&H::onInitSuccess>)
      .Method("onInitFailed", Fn<&H::onInitFailed>)
      .Method("onLoginSuccess", Fn<&H::onLoginSuccess>)
      .Method("onSwitchAccountSuccess", Fn<&H::onSwitchAccountSuccess>)
      .Method("onLoginFailed", Fn<&H::onLoginFailed>)
      .Method("onLogoutSuccess", Fn<&H::onLogoutSuccess>)
      .Method("onSucceed", Fn<&H::onSucceed>)
      .Method("onFailed", Fn<&H::onFailed>)
      .Method("onPaySuccess", Fn<&H::onPaySuccess>)
      .Method("onPayFailed", Fn<&H::onPayFailed>)
      .Method("onPayCancel", Fn<&H::onPayCancel>)
      .Method("onExitSuccess", Fn<&H::onExitSuccess>)
      .Method("onPrivaceAgree", Fn<&H::onPrivaceAgree>)
      .Method("onPrivaceRefuse", Fn<&H::onPrivaceRefuse>);
  // These are data members, hence Field instead of Fn. The slots are read when an event arrives,
  // so a function assigned after Start still gets the next login or logout; one that arrives while
  // the slot is empty is logged and not repeated later.
  b.Property("onLoginSuccessAction", script::Field<&H::onLoginSuccessAction>)
      .Property("onLogoutSuccessAction", script::Field<&H::onLogoutSuccessAction>);
}

}  // namespace sdk::bindings
