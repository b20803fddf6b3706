// Events for the stand-in SDKs written as JSON objects, shared by the events-file
// player, scripts and tests:
//   {"sdk":"channel","event":"loginSuccess","uid":"u1","userName":"n","token":"t"}
//   {"sdk":"voice","event":"recvMessage","requestId":"9007199254740993","text":"hi"}
// "sdk" is "channel" or "voice"; "event" is the listener operation's name without
// its "on"/"On" prefix, first letter lower-case ("loginSuccess", "privaceAgree",
// "joinRoom", "getForbiddenSpeakInfo"). The other members are the event's
// arguments by name; absent ones take their defaults (empty text, 0, false).
// Request ids and other unsigned 64-bit values are JSON integers or decimal texts.
// The members "t" and "on" belong to the events file and are ignored here.
//
// Decoding checks everything before anything is posted. Its errors read
// "failed to read SDK event '<event>': <reason>" and never quote member values
// (a token must not reach the log).
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine::standin {

// A checked event, ready to post to its stand-in.
struct StandInEvent {
  std::string sdk;             // "channel" or "voice"
  std::string event;           // "loginSuccess", ...
  std::function<void()> post;  // queues the event on the stand-in's listener
};

// Decodes one event object. Throws std::runtime_error when it is not well-formed or
// its stand-in is not the SDK in use.
StandInEvent DecodeStandInEvent(const nlohmann::json& event);

// Parses a JSON text and decodes it (errors as above; a parse error names the byte
// where it failed, not the text).
StandInEvent DecodeStandInEventText(std::string_view text);

// The event names each stand-in understands, and the operation names usable in an
// events file's "on" member.
const std::vector<std::string>& StandInEventNames(const std::string& sdkName);
const std::vector<std::string>& StandInOperationNames(const std::string& sdkName);

}  // namespace engine::standin
