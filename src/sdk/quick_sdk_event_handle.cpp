/*
 * Carries calls both ways between scripts and the channel SDK. Script operations turn their
 * arguments into SDK records or plain calls on Channel(), and outcomes come back through the
 * listener methods, possibly while the call is still running. Start hands this object to the SDK
 * as listener, so it has to run before events are expected. Consent to the privacy terms is what
 * starts SDK initialisation here, and a failed login schedules another one. The state kept between
 * calls is the two script callbacks and the retry flag.
 */
#include "sdk/quick_sdk_event_handle.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "sdk/channel_json.h"

namespace sdk {
namespace {

namespace fn = engine::standin::channel_function;

// Leaves the token out because this text goes to the log. Absent members print as empty text: a
// user with only uid "7" gives "uid: 7 ,username: , msg: ".
std::string UserMessage(const engine::standin::ChannelUser& u) {
  return "uid: " + u.uid.value_or("") + " ,username: " + u.userName.value_or("") + ", msg: " + u.errMsg.value_or("");
}

std::string PayMessage(const engine::standin::ChannelPayResult& r) {
  return "orderId: " + r.orderId + ", cpOrderId: " + r.cpOrderId + " ,extraParam" + r.extraParam;
}

}  // namespace

void QuickSDKEventHandle::showLog(const std::string& title, const std::string& message) {
  engine::LogInfo("title: " + title + ", message: " + message);
}

void QuickSDKEventHandle::Start() {
  engine::LogInfo("Quick  start ");
  engine::standin::Channel().SetListener(this);
  gameObject()->DontDestroyOnLoad();
}

void QuickSDKEventHandle::OnDestroy() {
  // Assigning empty functions drops the hold on the scripts' functions. The checks before each
  // callback then skip the call, so a later event is only logged.
  onLoginSuccessAction = script::Function();
  onLogoutSuccessAction = script::Function();
}

void QuickSDKEventHandle::callShowPrivace() { engine::standin::Channel().ShowPrivacy(); }

void QuickSDKEventHandle::onLogin() {
  engine::LogInfo("进入了登录函数");
  engine::standin::Channel().Login();
}

void QuickSDKEventHandle::onLogout() { engine::standin::Channel().Logout(); }

void QuickSDKEventHandle::onPay(const std::string& orderJson) {
  PayRecords p = ParseOrderJson(orderJson);
  engine::standin::Channel().Pay(p.order, p.role);
}

void QuickSDKEventHandle::onEnterYunKeFuCenter() {
  engine::standin::ChannelRole r;
  r.serverName = "火星服务器";
  r.serverId = "1";
  r.roleName = "钱多多";
  r.roleId = "11111";
  r.roleBalance = "0";
  r.vipLevel = "1";
  r.roleLevel = "1";
  r.guildName = "同济会";
  r.roleCreateTime = "roleCreateTime";
  engine::standin::Channel().EnterYunKeFuCenter(r);
}

void QuickSDKEventHandle::onCallSDKShare() {
  std::string url = engine::standin::SettingOr("sdk.channel.shareUrl", "https://www.example.com/");
  // The braces fill the record by position, and the one URL goes into three neighbouring members.
  // Reordering the members of ChannelShare would shift these texts without a compile error.
  engine::standin::Channel().Share(
      engine::standin::ChannelShare{"这是标题", "这是描述", url, url, url, "url_link", "0", "extenal"});
}

// One call makes three SDK calls in order: CreateRole, then the real-name function and EnterGame
// through onEnterGame. The JSON is parsed here first, so unreadable text throws before any of
// them; onEnterGame takes the text, not the record, and parses it again.
void QuickSDKEventHandle::onCreatRole(const std::string& roleJson) {
  engine::standin::ChannelRole role = ParseRoleJson(roleJson);
  engine::standin::Channel().CreateRole(role);
  onEnterGame(roleJson);
}

void QuickSDKEventHandle::onEnterGame(const std::string& roleJson) {
  // Comes before the parse, so when scripts call onEnterGame directly with unreadable JSON, this
  // request has already gone out by the time the exception is thrown.
  engine::standin::Channel().CallFunction(fn::kRealNameRegister);
  engine::standin::ChannelRole role = ParseRoleJson(roleJson);
  engine::standin::Channel().EnterGame(role);
}

void QuickSDKEventHandle::onUpdateRoleInfo(const std::string& roleJson) {
  engine::standin::ChannelRole role = ParseRoleJson(roleJson);
  engine::standin::Channel().UpdateRole(role);
}

void QuickSDKEventHandle::onExit() {
  // Without a channel dialog this does nothing; onExitConfirm is the operation that calls Exit
  // unconditionally.
  if (engine::standin::Channel().HasExitDialog()) engine::standin::Channel().Exit();
}

void QuickSDKEventHandle::onExitConfirm() { engine::standin::Channel().Exit(); }
void QuickSDKEventHandle::onShowToolbar() {
  engine::standin::Channel().ShowToolBar(engine::standin::toolbar_place::kBottomLeft);
}
void QuickSDKEventHandle::onHideToolbar() { engine::standin::Channel().HideToolBar(); }
void QuickSDKEventHandle::onEnterUserCenter() { engine::standin::Channel().CallFunction(fn::kEnterUserCenter); }
void QuickSDKEventHandle::onEnterBBS() { engine::standin::Channel().CallFunction(fn::kEnterBbs); }
void QuickSDKEventHandle::onEnterCustomer() { engine::standin::Channel().CallFunction(fn::kEnterCustomerCenter); }

void QuickSDKEventHandle::onGetGoodsInfos() {
  showLog("onGetGoodsInfos", "onGetGoodsInfos 方法已被调用");
  engine::standin::Channel().CallFunction(fn::kQueryGoodsInfo);
}

void QuickSDKEventHandle::onUserId() { showLog("userId", engine::standin::Channel().UserId()); }
void QuickSDKEventHandle::ongetDeviceId() { showLog("deviceId", engine::standin::Channel().DeviceId()); }
void QuickSDKEventHandle::onChannelType() {
  showLog("channelType", std::to_string(engine::standin::Channel().ChannelType()));
}

void QuickSDKEventHandle::onFuctionSupport(int code) {
  showLog("fuctionSupport", engine::standin::Channel().IsFunctionSupported(code) ? "yes" : "no");
}

void QuickSDKEventHandle::onGetConfigValue(const std::string& key) {
  showLog("onGetConfigValue", key + ": " + engine::standin::Channel().ConfigValue(key));
}

void QuickSDKEventHandle::onPauseGame() {
  engine::Clock().timeScale = 0;
  engine::standin::Channel().CallFunction(fn::kPauseGame);
}

// Sets a fixed 1, not the scale from before the pause: a game running at 2 that pauses comes back
// at 1.
void QuickSDKEventHandle::onResumeGame() { engine::Clock().timeScale = 1; }

void QuickSDKEventHandle::onInitSuccess() { showLog("onInitSuccess", ""); }
void QuickSDKEventHandle::onInitFailed(const engine::standin::ChannelError& e) {
  showLog("onInitFailed", "msg: " + e.msg);
}

void QuickSDKEventHandle::onLoginSuccess(const engine::standin::ChannelUser& user) {
  showLog("onLoginSuccess", UserMessage(user));
  // Unlike the log line above, this JSON carries the token.
  if (onLoginSuccessAction) onLoginSuccessAction(LoginJson(user));
}

void QuickSDKEventHandle::onSwitchAccountSuccess(const engine::standin::ChannelUser& user) {
  showLog("onSwitchAccountSuccess", UserMessage(user));
}

void QuickSDKEventHandle::onLoginFailed(const engine::standin::ChannelError& e) {
  showLog("onLoginFailed", "msg: " + e.msg);
  if (loginRetryPending_) return;
  loginRetryPending_ = true;
  // The object is passed as a parameter, not captured: parameters are copied into the coroutine
  // frame, while captures live in the temporary lambda, which is gone by the time the task resumes
  // on the next frame.
  StartTask([](QuickSDKEventHandle* self) -> engine::Task {
    co_await engine::NextFrame{};
    // Cleared before Login, because Login may report a failure before it returns; with the flag
    // still set, that failure would schedule no further retry and the chain would stop.
    self->loginRetryPending_ = false;
    engine::standin::Channel().Login();
  }(this));
}

void QuickSDKEventHandle::onLogoutSuccess() {
  showLog("onLogoutSuccess", "");
  if (onLogoutSuccessAction) onLogoutSuccessAction();
}

void QuickSDKEventHandle::onSucceed(const std::string& text) { showLog("onSucceed", text); }
void QuickSDKEventHandle::onFailed(const std::string& text) { showLog("onFailed", "msg: " + text); }
void QuickSDKEventHandle::onPaySuccess(const engine::standin::ChannelPayResult& r) {
  showLog("onPaySuccess", PayMessage(r));
}
void QuickSDKEventHandle::onPayFailed(const engine::standin::ChannelPayResult& r) {
  showLog("onPayFailed", PayMessage(r));
}
void QuickSDKEventHandle::onPayCancel(const engine::standin::ChannelPayResult& r) {
  showLog("onPayCancel", PayMessage(r));
}

// Second half of leaving: Exit only asks the SDK, and ExitGame follows once this event reports
// success.
void QuickSDKEventHandle::onExitSuccess() {
  showLog("onExitSuccess", "");
  engine::standin::Channel().ExitGame();
}

void QuickSDKEventHandle::onPrivaceAgree() { engine::standin::Channel().Init(); }
void QuickSDKEventHandle::onPrivaceRefuse() { showLog("onPrivaceRefuse", "onPrivaceRefuse"); }

}  // namespace sdk
