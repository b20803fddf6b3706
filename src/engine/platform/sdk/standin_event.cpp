#include "engine/platform/sdk/standin_event.h"

#include "engine/core/json_text.h"
#include "engine/core/status.h"
#include "engine/platform/sdk/channel_standin.h"
#include "engine/platform/sdk/standin_event_internal.h"
#include "engine/platform/sdk/voice_standin.h"

namespace engine::standin {
namespace detail {
namespace {

using Listener = ChannelListener;

void PostChannel(const char* event, std::function<void(Listener&)> deliver) {
  if (ChannelStandIn* s = ChannelStandInInUse()) s->Post(event, std::move(deliver));
}

// The builders below share three stages: the outer lambda runs at decoding, the one it returns
// runs at posting, and the innermost receives the listener. Here the fields are ignored, so extra
// members in the JSON cause no error.
EventDecoder Simple(const char* event, void (Listener::*op)()) {
  return [event, op](const EventFields&) -> std::function<void()> {
    return [event, op] { PostChannel(event, [op](Listener& l) { (l.*op)(); }); };
  };
}

EventDecoder WithError(const char* event, void (Listener::*op)(const ChannelError&)) {
  return [event, op](const EventFields& f) -> std::function<void()> {
    // Read in the decoding stage, so a msg that is not text is refused before anything is posted;
    // an absent one becomes an empty message.
    ChannelError e{f.Text("msg")};
    return [event, op, e] { PostChannel(event, [op, e](Listener& l) { (l.*op)(e); }); };
  };
}

EventDecoder WithUser(const char* event, void (Listener::*op)(const ChannelUser&)) {
  return [event, op](const EventFields& f) -> std::function<void()> {
    // The optional reads keep an absent member apart from an empty text: without "uid" the field
    // is nullopt, with "uid":"" it holds an empty string.
    ChannelUser u{f.OptText("uid"), f.OptText("userName"), f.OptText("token"), f.OptText("errMsg")};
    return [event, op, u] {
      if (ChannelStandIn* s = ChannelStandInInUse()) s->PostLoginUser(event, u, op);
    };
  };
}

EventDecoder WithText(const char* event, void (Listener::*op)(const std::string&)) {
  return [event, op](const EventFields& f) -> std::function<void()> {
    std::string text = f.Text("text");
    return [event, op, text] { PostChannel(event, [op, text](Listener& l) { (l.*op)(text); }); };
  };
}

EventDecoder WithPayResult(const char* event, void (Listener::*op)(const ChannelPayResult&)) {
  return [event, op](const EventFields& f) -> std::function<void()> {
    ChannelPayResult r{f.Text("orderId"), f.Text("cpOrderId"), f.Text("extraParam")};
    return [event, op, r] { PostChannel(event, [op, r](Listener& l) { (l.*op)(r); }); };
  };
}

}  // namespace

const std::map<std::string, EventDecoder>& ChannelDecoders() {
  static const auto* m = new std::map<std::string, EventDecoder>{
      {"initSuccess", Simple("initSuccess", &Listener::onInitSuccess)},
      {"initFailed", WithError("initFailed", &Listener::onInitFailed)},
      {"loginSuccess", WithUser("loginSuccess", &Listener::onLoginSuccess)},
      {"switchAccountSuccess", WithUser("switchAccountSuccess", &Listener::onSwitchAccountSuccess)},
      {"loginFailed", WithError("loginFailed", &Listener::onLoginFailed)},
      {"logoutSuccess", Simple("logoutSuccess", &Listener::onLogoutSuccess)},
      {"succeed", WithText("succeed", &Listener::onSucceed)},
      {"failed", WithText("failed", &Listener::onFailed)},
      {"paySuccess", WithPayResult("paySuccess", &Listener::onPaySuccess)},
      {"payFailed", WithPayResult("payFailed", &Listener::onPayFailed)},
      {"payCancel", WithPayResult("payCancel", &Listener::onPayCancel)},
      {"exitSuccess", Simple("exitSuccess", &Listener::onExitSuccess)},
      {"privaceAgree", Simple("privaceAgree", &Listener::onPrivaceAgree)},
      {"privaceRefuse", Simple("privaceRefuse", &Listener::onPrivaceRefuse)},
  };
  return *m;
}

}  // namespace detail

namespace {

// Names come out in the map's sorted order, not in the order the table is written.
std::vector<std::string> Keys(const std::map<std::string, detail::EventDecoder>& m) {
  std::vector<std::string> out;
  for (const auto& [name, decoder] : m) out.push_back(name);
  return out;
}

}  // namespace

// The lists are built on the first call and never freed, so the returned references stay valid. An
// unknown SDK name gives an empty list.
const std::vector<std::string>& StandInEventNames(const std::string& sdkName) {
  static const auto* channel = new std::vector<std::string>(Keys(detail::ChannelDecoders()));
  static const auto* voice = new std::vector<std::string>(Keys(detail::VoiceDecoders()));
  static const auto* none = new std::vector<std::string>;
  return sdkName == "channel" ? *channel : sdkName == "voice" ? *voice : *none;
}

// The events file accepts an "on" value only from these lists and later compares it with the name
// passed to StandInCallLog::Record. The spellings must match, or an accepted entry would wait for
// a call that never comes and hold up those after it.
const std::vector<std::string>& StandInOperationNames(const std::string& sdkName) {
  static const auto* channel =
      new std::vector<std::string>{"setListener", "showPrivacy", "init",        "login",        "logout",
                                   "pay",         "createRole",  "enterGame",   "updateRole",   "enterYunKeFuCenter",
                                   "share",       "showToolBar", "hideToolBar", "callFunction", "isFunctionSupported",
                                   "userId",      "deviceId",    "channelType", "configValue",  "hasExitDialog",
                                   "exit",        "exitGame"};
  static const auto* voice =
      new std::vector<std::string>{"init",     "login",     "joinRoom", "startRecord", "cancelRecord", "stopAndSend",
                                   "download", "startPlay", "stopPlay", "setVolume",   "logout"};
  static const auto* none = new std::vector<std::string>;
  return sdkName == "channel" ? *channel : sdkName == "voice" ? *voice : *none;
}

StandInEvent DecodeStandInEvent(const nlohmann::json& j) {
  if (!j.is_object()) throw engine::Error("failed to read SDK event: it is not a JSON object");
  auto text = [&](const char* key) -> std::string {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
      throw engine::Error(std::string("failed to read SDK event: member '") + key + "' is missing or not a text");
    return it->get<std::string>();
  };
  // Braced initialisers run left to right, so a missing "sdk" is reported before a missing
  // "event".
  StandInEvent out{text("sdk"), text("event"), {}};
  const std::map<std::string, detail::EventDecoder>* decoders = nullptr;
  if (out.sdk == "channel") {
    if (!ChannelStandInInUse())
      throw engine::Error("failed to read SDK event '" + out.event + "': the channel SDK in use is not the stand-in");
    decoders = &detail::ChannelDecoders();
  } else if (out.sdk == "voice") {
    if (!VoiceStandInInUse())
      throw engine::Error("failed to read SDK event '" + out.event + "': the voice SDK in use is not the stand-in");
    decoders = &detail::VoiceDecoders();
  } else {
    throw engine::Error("failed to read SDK event '" + out.event + "': member 'sdk' is not \"channel\" or \"voice\"");
  }
  auto it = decoders->find(out.event);
  if (it == decoders->end())
    throw engine::Error("failed to read SDK event '" + out.event + "': the " + out.sdk + " SDK has no such event");
  // The EventFields only refers to j and lives just for this call, which is enough because the
  // decoders copy what they need into the closure.
  out.post = it->second(detail::EventFields(j, out.event));
  return out;
}

StandInEvent DecodeStandInEventText(std::string_view text) {
  nlohmann::json j;
  try {
    // Only parsing sits inside the try: DecodeStandInEvent's errors already carry the prefix and
    // would otherwise get it twice.
    j = engine::ParseJson(text);
  } catch (const std::runtime_error& e) {
    throw engine::Error(std::string("failed to read SDK event: ") + e.what());
  }
  return DecodeStandInEvent(j);
}

}  // namespace engine::standin
