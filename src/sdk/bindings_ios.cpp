// GameToIOS, and SdkStandIn: the stand-in SDKs' driver for developers and tests.
//   SdkStandIn.Event(json)   posts one event (standin_event.h's form); a member "t"
//                            delays it by that many seconds
//   SdkStandIn.Calls(sdk)    the names of the operations called on the "channel" or
//                            "voice" stand-in so far, in order
//   SdkStandIn.ClearCalls()  forgets them
//   SdkStandIn.Set(name, value)  sets an SDK setting (sdk_settings.h)
#include <nlohmann/json.hpp>

#include "engine/platform/sdk/channel_standin.h"
#include "engine/platform/sdk/event_queue.h"
#include "engine/platform/sdk/sdk_json.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "engine/platform/sdk/standin_event.h"
#include "engine/platform/sdk/voice_standin.h"
#include "sdk/bindings_internal.h"
#include "sdk/game_to_ios.h"

namespace sdk::bindings {
namespace {

using script::ScriptError;

int GetIdfa(lua_State* L) {
  script::PushString(L, GameToIOS::getIDFA());
  return 1;
}
int IsPhoneX(lua_State* L) {
  lua_pushboolean(L, GameToIOS::isPhoneX());
  return 1;
}
// These are static functions, so there is no object in slot 1 and arguments start there: the
// method name, then its text argument.
int CallStatic(lua_State* L) {
  std::string method = script::CheckString(L, 1);
  GameToIOS::CallStatic(method, script::CheckString(L, 2));
  return 0;
}

// Parses the text, decodes it into an event with a callable `post`, then runs or queues that
// callable. Parsing, decoding and the check of "t" all come before posting, so an event that fails
// one of them is not posted.
int Event(lua_State* L) {
  std::string text = script::CheckString(L, 1);
  nlohmann::json j;
  try {
    j = ParseSdkJson(text);
  } catch (const std::runtime_error& e) {
    // Only parsing is inside the try, so errors from DecodeStandInEvent pass through without this
    // prefix.
    throw ScriptError(std::string("failed to read SDK event: ") + e.what());
  }
  StandInEvent event = DecodeStandInEvent(j);
  double delay = 0;
  if (j.contains("t")) {
    // The type test comes first, so "t": "2" gets this message and not the JSON library's type
    // error. The negated >= refuses NaN as well as negative numbers, since a comparison with NaN
    // is false.
    if (!j["t"].is_number() || !(j["t"].get<double>() >= 0))
      throw ScriptError("failed to read SDK event '" + event.event + "': member 't' is not a number of 0 or more");
    delay = j["t"].get<double>();
  }
  // A missing "t" and a "t" of 0 both post within this call; "t": 1.5 waits 1.5 seconds.
  if (delay > 0)
    PostEventAfter(delay, event.post);
  else
    event.post();
  return 0;
}

StandInCallLog& LogOf(const std::string& name) {
  if (name == "channel") {
    if (ChannelStandIn* c = ChannelStandInInUse()) return c->callLog();
  } else if (name == "voice") {
    if (VoiceStandIn* v = VoiceStandInInUse()) return v->callLog();
  } else {
    throw ScriptError("failed to list calls of '" + name + "': it is not \"channel\" or \"voice\"");
  }
  throw ScriptError("failed to list calls of '" + name + "': the SDK in use is not the stand-in");
}

int Calls(lua_State* L) {
  const auto& calls = LogOf(script::CheckString(L, 1)).calls();
  lua_createtable(L, static_cast<int>(calls.size()), 0);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    script::PushString(L, calls[i].op);
    // Stores the name just pushed and pops it, which puts the table back on top for the next
    // round. Call 0 goes to Lua index 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

int ClearCalls(lua_State*) {
  if (ChannelStandIn* c = ChannelStandInInUse()) c->callLog().Clear();
  if (VoiceStandIn* v = VoiceStandInInUse()) v->callLog().Clear();
  return 0;
}

int Set(lua_State* L) {
  std::string name = script::CheckString(L, 1);
  SetSetting(name, script::CheckString(L, 2));
  return 0;
}

}  // namespace

void RegisterIosAndStandIn(lua_State* L) {
  // Neither class is tied to a C++ type or given a constructor; they only group static functions.
  script::ClassBuilder(L, "GameToIOS").Static("getIDFA", GetIdfa).Static("isPhoneX", IsPhoneX).Static("CallStatic", CallStatic);
  script::ClassBuilder(L, "SdkStandIn")
      .Static("Event", Event)
      .Static("Calls", Calls)
      .Static("ClearCalls", ClearCalls)
      .Static("Set", Set);
}

}  // namespace sdk::bindings
