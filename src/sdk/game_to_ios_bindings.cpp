// GameToIOS, and SdkStandIn: the stand-in SDKs' driver for developers and tests.
//   SdkStandIn.Event(json)   posts one event (standin_event.h's form); a member "t"
//                            delays it by that many seconds
//   SdkStandIn.Calls(sdk)    the names of the operations called on the "channel" or
//                            "voice" stand-in so far, in order
//   SdkStandIn.ClearCalls()  forgets them
//   SdkStandIn.Set(name, value)  sets an SDK setting (sdk_settings.h)
#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/platform/sdk/channel_standin.h"
#include "engine/platform/sdk/event_queue.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "engine/platform/sdk/standin_event.h"
#include "engine/platform/sdk/voice_standin.h"
#include "script/adapt.h"
#include "sdk/bindings_internal.h"
#include "sdk/game_to_ios.h"

namespace sdk::bindings {
namespace {

using script::ScriptError;

void Event(const std::string& text) {
  nlohmann::json j;
  try {
    j = engine::ParseJson(text);
  } catch (const std::runtime_error& e) {
    throw ScriptError(std::string("failed to read SDK event: ") + e.what());
  }
  engine::standin::StandInEvent event = engine::standin::DecodeStandInEvent(j);
  double delay = 0;
  if (j.contains("t")) {
    if (!j["t"].is_number() || !(j["t"].get<double>() >= 0))
      throw ScriptError("failed to read SDK event '" + event.event + "': member 't' is not a number of 0 or more");
    delay = j["t"].get<double>();
  }
  if (delay > 0)
    engine::standin::PostEventAfter(delay, event.post);
  else
    event.post();
}

engine::standin::StandInCallLog& LogOf(const std::string& name) {
  if (name == "channel") {
    if (engine::standin::ChannelStandIn* c = engine::standin::ChannelStandInInUse()) return c->callLog();
  } else if (name == "voice") {
    if (engine::standin::VoiceStandIn* v = engine::standin::VoiceStandInInUse()) return v->callLog();
  } else {
    throw ScriptError("failed to list calls of '" + name + "': it is not \"channel\" or \"voice\"");
  }
  throw ScriptError("failed to list calls of '" + name + "': the SDK in use is not the stand-in");
}

std::vector<std::string> Calls(const std::string& sdk) {
  std::vector<std::string> ops;
  for (const auto& call : LogOf(sdk).calls()) ops.push_back(call.op);
  return ops;
}

void ClearCalls() {
  if (engine::standin::ChannelStandIn* c = engine::standin::ChannelStandInInUse()) c->callLog().Clear();
  if (engine::standin::VoiceStandIn* v = engine::standin::VoiceStandInInUse()) v->callLog().Clear();
}

}  // namespace

void RegisterIosAndStandIn(lua_State* L) {
  using script::Fn;
  script::ClassBuilder<>(L, "GameToIOS")
      .Static("getIDFA", Fn<&GameToIOS::getIDFA>)
      .Static("isPhoneX", Fn<&GameToIOS::isPhoneX>)
      .Static("CallStatic", Fn<&GameToIOS::CallStatic>);
  script::ClassBuilder<>(L, "SdkStandIn")
      .Static("Event", Fn<&Event>)
      .Static("Calls", Fn<&Calls>)
      .Static("ClearCalls", Fn<&ClearCalls>)
      .Static("Set", Fn<&engine::standin::SetSetting>);
}

}  // namespace sdk::bindings
