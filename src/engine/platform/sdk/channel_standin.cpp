#include "engine/platform/sdk/channel_standin.h"

#include <sstream>

#include "engine/core/application.h"
#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/event_queue.h"
#include "engine/platform/sdk/sdk_settings.h"

namespace engine::standin {
namespace {

std::unique_ptr<ChannelSdk>& Installed() {
  static auto* p = new std::unique_ptr<ChannelSdk>;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { p->reset(); });
  return *p;
}

ChannelStandIn& TheStandIn() {
  static auto* s = new ChannelStandIn;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { s->Reset(); });
  return *s;
}

std::string RoleDetail(const ChannelRole& r) {
  return "roleId=" + r.roleId.value_or("") + " roleName=" + r.roleName.value_or("") +
         " serverId=" + r.serverId.value_or("");
}

}  // namespace

// Looks up the SDK on each call, so a replacement takes effect at once. Don't keep the reference
// across UseChannelSdk, which destroys the SDK installed before.
ChannelSdk& Channel() {
  if (auto& p = Installed()) return *p;
  return TheStandIn();
}

void UseChannelSdk(std::unique_ptr<ChannelSdk> sdk) { Installed() = std::move(sdk); }

ChannelStandIn* ChannelStandInInUse() { return Installed() ? nullptr : &TheStandIn(); }

ChannelStandIn::ChannelStandIn() = default;

void ChannelStandIn::Record(ChannelCall call, std::string detail) {
  // Copied first, because `call` is moved into records_ on the next line and its op is still
  // needed for the log.
  std::string op = call.op;
  records_.push_back(std::move(call));
  log_.Record(std::move(op), std::move(detail));
}

namespace {

ChannelCall Call(std::string op) {
  ChannelCall c;
  c.op = std::move(op);
  return c;
}
ChannelCall WithCode(std::string op, int code) {
  ChannelCall c = Call(std::move(op));
  c.code = code;
  return c;
}
ChannelCall WithRole(std::string op, const ChannelRole& role) {
  ChannelCall c = Call(std::move(op));
  c.role = role;
  return c;
}

}  // namespace

void ChannelStandIn::SetListener(ChannelListener* listener) {
  // Kept beside the handle so that "none registered" is known without resolving a default handle.
  // Clearing the listener with nullptr is recorded like any other call.
  hasListener_ = listener != nullptr;
  listener_ = listener ? listener->handle() : engine::ObjectHandle{};
  Record(Call("setListener"));
}

// Resolves the handle anew each time; the result should be used at once and not stored, since the
// component may be destroyed later.
ChannelListener* ChannelStandIn::listener() const {
  return hasListener_ ? engine::ResolveAs<ChannelListener>(listener_) : nullptr;
}

void ChannelStandIn::ShowPrivacy() { Record(Call("showPrivacy")); }
void ChannelStandIn::Init() { Record(Call("init")); }
void ChannelStandIn::Login() { Record(Call("login")); }
void ChannelStandIn::Logout() { Record(Call("logout")); }

void ChannelStandIn::Pay(const ChannelOrder& order, const ChannelRole& role) {
  ChannelCall c = WithRole("pay", role);
  c.order = order;
  Record(std::move(c), "goodsId=" + order.goodsId + " cpOrderId=" + order.cpOrderId + " " + RoleDetail(role));
}

void ChannelStandIn::CreateRole(const ChannelRole& role) { Record(WithRole("createRole", role), RoleDetail(role)); }
void ChannelStandIn::EnterGame(const ChannelRole& role) { Record(WithRole("enterGame", role), RoleDetail(role)); }
void ChannelStandIn::UpdateRole(const ChannelRole& role) { Record(WithRole("updateRole", role), RoleDetail(role)); }
void ChannelStandIn::EnterYunKeFuCenter(const ChannelRole& role) {
  Record(WithRole("enterYunKeFuCenter", role), RoleDetail(role));
}

void ChannelStandIn::Share(const ChannelShare& share) {
  ChannelCall c = Call("share");
  c.share = share;
  Record(std::move(c), "type=" + share.shareType + " url=" + share.linkUrl);
}

void ChannelStandIn::ShowToolBar(int place) {
  Record(WithCode("showToolBar", place), "place=" + std::to_string(place));
}
void ChannelStandIn::HideToolBar() { Record(Call("hideToolBar")); }
void ChannelStandIn::CallFunction(int code) { Record(WithCode("callFunction", code), "code=" + std::to_string(code)); }

bool ChannelStandIn::IsFunctionSupported(int code) {
  Record(WithCode("isFunctionSupported", code), "code=" + std::to_string(code));
  std::stringstream list(SettingOr("sdk.channel.supported", "101,102,105,107,108,109"));
  // Compares whole items, so code 10 does not match "101". Spaces are not trimmed: in "101, 102"
  // the second item is " 102" and code 102 is not found.
  for (std::string item; std::getline(list, item, ',');) {
    if (item == std::to_string(code)) return true;
  }
  return false;
}

// Changes when a login event is delivered, not when it is posted; empty before the first one.
std::string ChannelStandIn::UserId() {
  Record(Call("userId"));
  return userId_;
}
std::string ChannelStandIn::DeviceId() {
  Record(Call("deviceId"));
  return engine::Device().deviceUniqueIdentifier;
}
int ChannelStandIn::ChannelType() {
  Record(Call("channelType"));
  return SettingInt("sdk.channel.type", 0);
}
std::string ChannelStandIn::ConfigValue(const std::string& key) {
  ChannelCall c = Call("configValue");
  c.key = key;
  Record(std::move(c), "key=" + key);
  return SettingOr("sdk.channel.config." + key, "");
}
bool ChannelStandIn::HasExitDialog() {
  Record(Call("hasExitDialog"));
  return SettingFlag("sdk.channel.exitDialog", false);
}
void ChannelStandIn::Exit() { Record(Call("exit")); }
void ChannelStandIn::ExitGame() {
  // Recorded before quitting, so the call is in the records whatever Quit does.
  Record(Call("exitGame"));
  engine::Application::Quit(0);
}

void ChannelStandIn::Post(const std::string& event, std::function<void(ChannelListener&)> deliver) {
  PostEvent([this, event, deliver = std::move(deliver)] {
    ChannelListener* l = listener();
    if (!l) {
      engine::LogWarning("failed to deliver channel SDK event '" + event + "': no listener is registered");
      return;
    }
    deliver(*l);
  });
}

void ChannelStandIn::PostLoginUser(const std::string& event, const ChannelUser& user,
                                   void (ChannelListener::*op)(const ChannelUser&)) {
  Post(event, [this, user, op](ChannelListener& l) {
    // Set before the listener is called, so a handler that asks UserId() already gets the new uid.
    // If no listener is registered at delivery, this callback doesn't run and the old uid stays.
    // An absent uid becomes the empty string.
    userId_ = user.uid.value_or("");
    (l.*op)(user);
  });
}

// Events already queued are not removed: they go to whichever listener is registered when they
// run. ClearEvents empties the queue.
void ChannelStandIn::Reset() {
  records_.clear();
  log_.Clear();
  hasListener_ = false;
  listener_ = {};
  userId_.clear();
}

}  // namespace engine::standin
