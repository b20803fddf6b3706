#include "sdk/quick_sdk_event_handle.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/core/time.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "sdk/channel_json.h"

namespace sdk {
namespace {

namespace fn = channel_function;

std::string UserMessage(const ChannelUser& u) {
  return "uid: " + u.uid.value_or("") + " ,username: " + u.userName.value_or("") + ", msg: " + u.errMsg.value_or("");
}

std::string PayMessage(const ChannelPayResult& r) {
  return "orderId: " + r.orderId + ", cpOrderId: " + r.cpOrderId + " ,extraParam" + r.extraParam;
}

}  // namespace

void QuickSDKEventHandle::showLog(const std::string& title, const std::string& message) {
  engine::LogInfo("title: " + title + ", message: " + message);
}

void QuickSDKEventHandle::Start() {
  engine::LogInfo("Quick  start ");
  Channel().SetListener(this);
  gameObject()->DontDestroyOnLoad();
}

void QuickSDKEventHandle::OnDestroy() {
  onLoginSuccessAction = script::Function();
  onLogoutSuccessAction = script::Function();
}

void QuickSDKEventHandle::callShowPrivace() { Channel().ShowPrivacy(); }

void QuickSDKEventHandle::onLogin() {
  engine::LogInfo("进入了登录函数");
  Channel().Login();
}

void QuickSDKEventHandle::onLogout() { Channel().Logout(); }

void QuickSDKEventHandle::onPay(const std::string& orderJson) {
  PayRecords p = ParseOrderJson(orderJson);
  Channel().Pay(p.order, p.role);
}

void QuickSDKEventHandle::onEnterYunKeFuCenter() {
  ChannelRole r;
  r.serverName = "火星服务器";
  r.serverId = "1";
  r.roleName = "钱多多";
  r.roleId = "11111";
  r.roleBalance = "0";
  r.vipLevel = "1";
  r.roleLevel = "1";
  r.guildName = "同济会";
  r.roleCreateTime = "roleCreateTime";
  Channel().EnterYunKeFuCenter(r);
}

void QuickSDKEventHandle::onCallSDKShare() {
  std::string url = SettingOr("sdk.channel.shareUrl", "https://www.example.com/");
  Channel().Share(ChannelShare{"这是标题", "这是描述", url, url, url, "url_link", "0", "extenal"});
}

void QuickSDKEventHandle::onCreatRole(const std::string& roleJson) {
  ChannelRole role = ParseRoleJson(roleJson);
  Channel().CreateRole(role);
  onEnterGame(roleJson);
}

void QuickSDKEventHandle::onEnterGame(const std::string& roleJson) {
  Channel().CallFunction(fn::kRealNameRegister);
  ChannelRole role = ParseRoleJson(roleJson);
  Channel().EnterGame(role);
}

void QuickSDKEventHandle::onUpdateRoleInfo(const std::string& roleJson) {
  ChannelRole role = ParseRoleJson(roleJson);
  Channel().UpdateRole(role);
}

void QuickSDKEventHandle::onExit() {
  if (Channel().HasExitDialog()) Channel().Exit();
}

void QuickSDKEventHandle::onExitConfirm() { Channel().Exit(); }
void QuickSDKEventHandle::onShowToolbar() { Channel().ShowToolBar(toolbar_place::kBottomLeft); }
void QuickSDKEventHandle::onHideToolbar() { Channel().HideToolBar(); }
void QuickSDKEventHandle::onEnterUserCenter() { Channel().CallFunction(fn::kEnterUserCenter); }
void QuickSDKEventHandle::onEnterBBS() { Channel().CallFunction(fn::kEnterBbs); }
void QuickSDKEventHandle::onEnterCustomer() { Channel().CallFunction(fn::kEnterCustomerCenter); }

void QuickSDKEventHandle::onGetGoodsInfos() {
  showLog("onGetGoodsInfos", "onGetGoodsInfos 方法已被调用");
  Channel().CallFunction(fn::kQueryGoodsInfo);
}

void QuickSDKEventHandle::onUserId() { showLog("userId", Channel().UserId()); }
void QuickSDKEventHandle::ongetDeviceId() { showLog("deviceId", Channel().DeviceId()); }
void QuickSDKEventHandle::onChannelType() { showLog("channelType", std::to_string(Channel().ChannelType())); }

void QuickSDKEventHandle::onFuctionSupport(int code) {
  showLog("fuctionSupport", Channel().IsFunctionSupported(code) ? "yes" : "no");
}

void QuickSDKEventHandle::onGetConfigValue(const std::string& key) {
  showLog("onGetConfigValue", key + ": " + Channel().ConfigValue(key));
}

void QuickSDKEventHandle::onPauseGame() {
  engine::Clock().timeScale = 0;
  Channel().CallFunction(fn::kPauseGame);
}

void QuickSDKEventHandle::onResumeGame() { engine::Clock().timeScale = 1; }

void QuickSDKEventHandle::onInitSuccess() { showLog("onInitSuccess", ""); }
void QuickSDKEventHandle::onInitFailed(const ChannelError& e) { showLog("onInitFailed", "msg: " + e.msg); }

void QuickSDKEventHandle::onLoginSuccess(const ChannelUser& user) {
  showLog("onLoginSuccess", UserMessage(user));
  if (onLoginSuccessAction) onLoginSuccessAction(LoginJson(user));
}

void QuickSDKEventHandle::onSwitchAccountSuccess(const ChannelUser& user) {
  showLog("onSwitchAccountSuccess", UserMessage(user));
}

void QuickSDKEventHandle::onLoginFailed(const ChannelError& e) {
  showLog("onLoginFailed", "msg: " + e.msg);
  if (loginRetryPending_) return;
  loginRetryPending_ = true;
  StartTask([](QuickSDKEventHandle* self) -> engine::Task {
    co_await engine::NextFrame{};
    self->loginRetryPending_ = false;
    Channel().Login();
  }(this));
}

void QuickSDKEventHandle::onLogoutSuccess() {
  showLog("onLogoutSuccess", "");
  if (onLogoutSuccessAction) onLogoutSuccessAction();
}

void QuickSDKEventHandle::onSucceed(const std::string& text) { showLog("onSucceed", text); }
void QuickSDKEventHandle::onFailed(const std::string& text) { showLog("onFailed", "msg: " + text); }
void QuickSDKEventHandle::onPaySuccess(const ChannelPayResult& r) { showLog("onPaySuccess", PayMessage(r)); }
void QuickSDKEventHandle::onPayFailed(const ChannelPayResult& r) { showLog("onPayFailed", PayMessage(r)); }
void QuickSDKEventHandle::onPayCancel(const ChannelPayResult& r) { showLog("onPayCancel", PayMessage(r)); }

void QuickSDKEventHandle::onExitSuccess() {
  showLog("onExitSuccess", "");
  Channel().ExitGame();
}

void QuickSDKEventHandle::onPrivaceAgree() { Channel().Init(); }
void QuickSDKEventHandle::onPrivaceRefuse() { showLog("onPrivaceRefuse", "onPrivaceRefuse"); }

}  // namespace sdk
