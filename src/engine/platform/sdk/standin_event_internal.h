// Reading the members of one stand-in event object, with errors that name the
// event and the member but never its value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/status.h"
#include "engine/platform/sdk/standin_event.h"

namespace engine::standin::detail {

// Typed access to one event's members under a shared rule: an absent or null member gives the
// type's default, or nullopt or a fallback where offered, and a member of the wrong kind fails. It
// keeps a reference to the JSON object, which must outlive it. Integer and U64 end in engine::Fail
// without returning a value, so they depend on it not returning.
class EventFields {
 public:
  EventFields(const nlohmann::json& j, std::string event) : j_(j), event_(std::move(event)) {}

  // Treats {"uid":null} like an object without uid. The pointer leads into the JSON object itself.
  const nlohmann::json* Member(const char* key) const {
    auto it = j_.find(key);
    return it == j_.end() || it->is_null() ? nullptr : &*it;
  }
  std::string Text(const char* key) const {
    const nlohmann::json* v = Member(key);
    if (!v) return {};
    if (!v->is_string()) engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not a text");
    return v->get<std::string>();
  }
  std::optional<std::string> OptText(const char* key) const {
    if (!Member(key)) return std::nullopt;
    return Text(key);
  }
  // An absent member gives 0 whatever the range. The unsigned branch does not test lo, so lo must
  // be 0 or less and hi must not be negative, as Int and U32 ensure.
  std::int64_t Integer(const char* key, std::int64_t lo, std::int64_t hi, const char* what) const {
    const nlohmann::json* v = Member(key);
    if (!v) return 0;
    if (v->is_number_unsigned()) {
      // Compared as unsigned before the cast, so a value above INT64_MAX cannot wrap to a negative
      // number and pass. Parsed negative numbers take the signed branch below: -1 passes for Int
      // but fails for U32, whose lo is 0.
      if (v->get<std::uint64_t>() <= static_cast<std::uint64_t>(hi))
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    } else if (v->is_number_integer()) {
      std::int64_t n = v->get<std::int64_t>();
      if (n >= lo && n <= hi) return n;
    }
    engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not " + what);
  }
  int Int(const char* key) const { return static_cast<int>(Integer(key, INT32_MIN, INT32_MAX, "a 32-bit integer")); }
  // The fallback covers only an absent or null member; a wrong type or an out-of-range number
  // still fails.
  int IntOr(const char* key, int fallback) const { return Member(key) ? Int(key) : fallback; }
  std::uint32_t U32(const char* key) const {
    return static_cast<std::uint32_t>(Integer(key, 0, UINT32_MAX, "an unsigned 32-bit integer"));
  }
  std::uint64_t U64(const char* key) const {
    const nlohmann::json* v = Member(key);
    if (!v) return 0;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    // The parser stores non-negative integers as unsigned, but JSON built in code from a signed
    // int arrives here.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
      return static_cast<std::uint64_t>(v->get<std::int64_t>());
    if (v->is_string()) {
      const std::string& s = v->get_ref<const std::string&>();
      std::uint64_t n = 0;
      // UINT64_MAX has 20 digits, so longer texts are refused, even when the extra digits are
      // leading zeros.
      bool ok = !s.empty() && s.size() <= 20;
      for (char c : s) {
        if (!ok) break;
        // Tests n * 10 + digit > UINT64_MAX without overflowing. With n at 1844674407370955161, a
        // 5 gives exactly the maximum and passes; a 6 lowers the limit to 1844674407370955160 and
        // is refused.
        if (c < '0' || c > '9' || n > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10)
          ok = false;
        else
          n = n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (ok) return n;
    }
    engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not an unsigned 64-bit integer");
  }
  bool Bool(const char* key) const {
    const nlohmann::json* v = Member(key);
    if (!v) return false;
    if (!v->is_boolean())
      engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not true or false");
    return v->get<bool>();
  }
  double Double(const char* key) const {
    const nlohmann::json* v = Member(key);
    if (!v) return 0;
    if (!v->is_number()) engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not a number");
    return v->get<double>();
  }
  std::vector<std::string> Texts(const char* key) const {
    std::vector<std::string> out;
    const nlohmann::json* v = Member(key);
    if (!v) return out;
    if (!v->is_array())
      engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not a list of texts");
    for (const auto& item : *v) {
      if (!item.is_string())
        engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not a list of texts");
      out.push_back(item.get<std::string>());
    }
    return out;
  }
  // The objects of a list member, each read with its own fields.
  std::vector<EventFields> Objects(const char* key) const {
    std::vector<EventFields> out;
    const nlohmann::json* v = Member(key);
    if (!v) return out;
    if (!v->is_array())
      engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not a list of objects");
    for (const auto& item : *v) {
      if (!item.is_object())
        engine::Fail("read SDK event", event_, std::string("member '") + key + "' is not a list of objects");
      // Refers to the element inside the original JSON, so the same lifetime rule holds. Passing
      // event_ on makes errors in nested objects name the outer event.
      out.emplace_back(item, event_);
    }
    return out;
  }

 private:
  const nlohmann::json& j_;
  std::string event_;
};

// Builds the posting closure of one event from its fields.
using EventDecoder = std::function<std::function<void()>(const EventFields&)>;

// The decoders of each stand-in, by event name.
const std::map<std::string, EventDecoder>& ChannelDecoders();
// As with the channel table, the keys become the names StandInEventNames reports for this SDK.
const std::map<std::string, EventDecoder>& VoiceDecoders();

}  // namespace engine::standin::detail
