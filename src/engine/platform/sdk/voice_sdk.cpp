/*
 * Serialises a user profile as compact JSON; ordered_json keeps insertion order, and the replace
 * handler substitutes invalid UTF-8 instead of throwing.
 */
#include "engine/platform/sdk/voice_sdk.h"

#include <nlohmann/json.hpp>

namespace engine::standin {

std::string VoiceUserInfoJson(const VoiceUserInfo& info) {
  nlohmann::ordered_json j;
  j["nickName"] = info.nickName;
  j["level"] = info.level;
  j["vipLevel"] = info.vipLevel;
  j["extra"] = info.extra;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace engine::standin
