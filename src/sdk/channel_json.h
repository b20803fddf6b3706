// The channel bridge's JSON texts: the order and role JSON that scripts hand to
// the bridge, and the login JSON it hands to scripts.
//
// Script inputs are read by key (case-sensitive; other keys are ignored). A
// "text" key takes a JSON string as it stands (unquoted), a number, true or false
// as its JSON text, null as the empty text, and an object or array as its compact
// JSON text. An "integer" key takes only a JSON integer that fits 32 bits.
//
// Errors are std::runtime_error with "failed to read <order|role> JSON: <reason>";
// reasons name the key or the byte of a syntax error, never the text around it.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/platform/sdk/channel_sdk.h"

namespace sdk {

// The two records that a pay request becomes.
struct PayRecords {
  engine::standin::ChannelOrder order;
  engine::standin::ChannelRole role;
};

// Builds the order and role records of a pay request from order JSON.
PayRecords ParseOrderJson(std::string_view text);

// Builds the role record of a role report from role JSON.
engine::standin::ChannelRole ParseRoleJson(std::string_view text);

// The user record as indented JSON text with the members uid, userName, token and
// errMsg in that order (absent ones as null). Bytes that are not UTF-8 become
// U+FFFD. The token is in it: hand it only to scripts, never to the log.
std::string LoginJson(const engine::standin::ChannelUser& user);

}  // namespace sdk
