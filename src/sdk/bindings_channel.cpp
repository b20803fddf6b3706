// QuickSDKEventHandle: its script operations, its 14 listener operations (scripts
// may call them too, with the SDK's records) and its two callback properties.
#include "engine/core/game_object.h"
#include "sdk/bindings_internal.h"
#include "sdk/quick_sdk_event_handle.h"

namespace sdk::bindings {
namespace {

using H = QuickSDKEventHandle;

// Slot 1 holds the component the script called the operation on, so an operation's own arguments
// start at slot 2.
H* Self(lua_State* L) { return script::CheckObject<H>(L, 1); }

// The member function is a template argument, so each use such as Call<&H::reInit> becomes a
// separate plain Lua C function. No closure or stored pointer is needed to know which operation to
// run.
template <void (H::*M)()>
int Call(lua_State* L) {
  (Self(L)->*M)();
  return 0;
}

// The same scheme for operations with one text argument. The component is checked in its own
// statement before slot 2 is read, so a call on a wrong object is reported as that and not as a
// bad argument.
template <void (H::*M)(const std::string&)>
int CallText(lua_State* L) {
  H* h = Self(L);
  (h->*M)(script::CheckString(L, 2));
  return 0;
}

// R is the record class expected in slot 2 and must match the member's parameter, as in
// CallRecord<ChannelError, &H::onInitFailed>. The member gets a const reference to the record
// behind the script's object, with no copy made here.
template <class R, void (H::*M)(const R&)>
int CallRecord(lua_State* L) {
  H* h = Self(L);
  (h->*M)(*script::CheckShared<R>(L, 2));
  return 0;
}

// Written out by hand because it takes an integer, which neither CallText nor CallRecord reads.
int FuctionSupport(lua_State* L) {
  H* h = Self(L);
  h->onFuctionSupport(script::CheckInt(L, 2));
  return 0;
}

}  // namespace

void RegisterChannel(lua_State* L) {
  script::ClassBuilder b(L, "QuickSDKEventHandle", "Component");
  // The first function adds the component to a game object, the second looks it up there. Both
  // spell out engine::Component* as the return type, so they share one signature whatever type the
  // templates return.
  b.For<H>().Component([](engine::GameObject* go) -> engine::Component* { return go->AddComponent<H>(); },
                       [](engine::GameObject* go) -> engine::Component* { return go->GetComponent<H>(); });
  // Scripts find operations by these strings, which repeat the member names letter for letter,
  // including `callShowPrivace` and `onFuctionSupport`. Correcting a spelling here would break the
  // scripts that use it.
  b.Method("callShowPrivace", Call<&H::callShowPrivace>)
      .Method("reInit", Call<&H::reInit>)
      .Method("onLogin", Call<&H::onLogin>)
      .Method("onLogout", Call<&H::onLogout>)
      .Method("onPay", CallText<&H::onPay>)
      .Method("onEnterYunKeFuCenter", Call<&H::onEnterYunKeFuCenter>)
      .Method("onCallSDKShare", Call<&H::onCallSDKShare>)
      .Method("onCreatRole", CallText<&H::onCreatRole>)
      .Method("onEnterGame", CallText<&H::onEnterGame>)
      .Method("onUpdateRoleInfo", CallText<&H::onUpdateRoleInfo>)
      .Method("onNext", Call<&H::onNext>)
      .Method("onCallFunctionWithParamTest", Call<&H::onCallFunctionWithParamTest>)
      .Method("onExit", Call<&H::onExit>)
      .Method("onExitCancel", Call<&H::onExitCancel>)
      .Method("onExitConfirm", Call<&H::onExitConfirm>)
      .Method("onShowToolbar", Call<&H::onShowToolbar>)
      .Method("onHideToolbar", Call<&H::onHideToolbar>)
      .Method("onEnterUserCenter", Call<&H::onEnterUserCenter>)
      .Method("onEnterBBS", Call<&H::onEnterBBS>)
      .Method("onEnterCustomer", Call<&H::onEnterCustomer>)
      .Method("onGetGoodsInfos", Call<&H::onGetGoodsInfos>)
      .Method("onUserId", Call<&H::onUserId>)
      .Method("ongetDeviceId", Call<&H::ongetDeviceId>)
      .Method("onChannelType", Call<&H::onChannelType>)
      .Method("onFuctionSupport", FuctionSupport)
      .Method("onGetConfigValue", CallText<&H::onGetConfigValue>)
      .Method("onOk", Call<&H::onOk>)
      .Method("onPauseGame", Call<&H::onPauseGame>)
      .Method("onResumeGame", Call<&H::onResumeGame>)
      // listener operations
      .Method("onInitSuccess", Call<&H::onInitSuccess>)
      .Method("onInitFailed", CallRecord<ChannelError, &H::onInitFailed>)
      .Method("onLoginSuccess", CallRecord<ChannelUser, &H::onLoginSuccess>)
      .Method("onSwitchAccountSuccess", CallRecord<ChannelUser, &H::onSwitchAccountSuccess>)
      .Method("onLoginFailed", CallRecord<ChannelError, &H::onLoginFailed>)
      .Method("onLogoutSuccess", Call<&H::onLogoutSuccess>)
      .Method("onSucceed", CallText<&H::onSucceed>)
      .Method("onFailed", CallText<&H::onFailed>)
      .Method("onPaySuccess", CallRecord<ChannelPayResult, &H::onPaySuccess>)
      .Method("onPayFailed", CallRecord<ChannelPayResult, &H::onPayFailed>)
      .Method("onPayCancel", CallRecord<ChannelPayResult, &H::onPayCancel>)
      .Method("onExitSuccess", Call<&H::onExitSuccess>)
      .Method("onPrivaceAgree", Call<&H::onPrivaceAgree>)
      .Method("onPrivaceRefuse", Call<&H::onPrivaceRefuse>);
  // These two are bound as callback properties of the class, not as methods, so they go through
  // Callback with the member itself.
  Callback<&H::onLoginSuccessAction>(b, "onLoginSuccessAction");
  Callback<&H::onLogoutSuccessAction>(b, "onLogoutSuccessAction");
}

}  // namespace sdk::bindings
