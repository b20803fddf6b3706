/*
 * Converts between JSON text and the channel SDK's records. Order and role texts go through a
 * Reader, which parses once and then looks up keys, turning failures into an engine::Error that
 * names the record. Fields without a JSON source get fixed values. LoginJson goes the other way
 * and writes a user as JSON.
 */
#include "sdk/channel_json.h"

#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/core/status.h"

namespace sdk {
namespace {

using nlohmann::json;

// Reads keys of one parsed JSON object for the record named `what`.
class Reader {
 public:
  // `what` is kept as a bare pointer, so it must outlive the Reader; the callers pass literals.
  Reader(std::string_view text, const char* what) : what_(what) {
    try {
      j_ = engine::ParseJson(text);
    } catch (const std::runtime_error& e) {
      throw engine::Error(Message(e.what()));
    }
    if (!j_.is_object()) throw engine::Error(Message("it is not a JSON object"));
  }

  // Accepts any JSON type: 12 becomes "12", true becomes "true" and null becomes an empty string.
  // A missing key still throws. Invalid UTF-8 in dumped values is replaced rather than raising an
  // exception.
  std::string Text(const char* key) const {
    const json& v = Get(key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
  }

  int Integer(const char* key) const {
    const json& v = Get(key);
    // Unsigned values are tested first because is_number_integer is true for them too, and a huge
    // one would turn negative when read as int64. 3000000000, 1.5 and "5" all end at the throw.
    if (v.is_number_unsigned()) {
      if (v.get<std::uint64_t>() <= INT32_MAX) return static_cast<int>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
      std::int64_t n = v.get<std::int64_t>();
      if (n >= INT32_MIN && n <= INT32_MAX) return static_cast<int>(n);
    }
    throw engine::Error(Message(std::string("key \"") + key + "\" is not a 32-bit integer"));
  }

 private:
  const json& Get(const char* key) const {
    auto it = j_.find(key);
    if (it == j_.end()) throw engine::Error(Message(std::string("key \"") + key + "\" is missing"));
    return *it;
  }
  // The text of a failure to read this JSON.
  std::string Message(const std::string& reason) const {
    return std::string("failed to read ") + what_ + " JSON: " + reason;
  }
  json j_;
  const char* what_;
};

}  // namespace

PayRecords ParseOrderJson(std::string_view text) {
  Reader r(text, "order");
  PayRecords p;
  engine::standin::ChannelOrder& o = p.order;
  int price = r.Integer("price");
  // The goods id is the price as text, so a price of 600 gives "600".
  o.goodsId = std::to_string(price);
  o.goodsName = r.Text("productName");
  o.goodsDesc = "0";
  o.quantifier = "个";
  // Product, url, role and zone joined by bars, such as "p1|u|7|2". The parts are not escaped, so
  // a bar inside one looks like a separator.
  o.extrasParams = r.Text("productId") + "|" + r.Text("url") + "|" + r.Text("roleId") + "|" + r.Text("zoneid");
  o.count = r.Integer("count");
  o.amount = static_cast<double>(r.Integer("price"));
  o.price = static_cast<double>(r.Integer("price"));
  o.callbackUrl = r.Text("url");
  o.cpOrderId = r.Text("orderId");

  engine::standin::ChannelRole& role = p.role;
  role.roleBalance = r.Text("roleBalance");
  role.roleId = r.Text("roleId");
  role.roleLevel = r.Text("level");
  role.roleName = r.Text("roleName");
  role.guildName = "同济会";
  role.serverId = r.Text("zoneid");
  role.serverName = r.Text("zonename");
  role.vipLevel = r.Text("vipLv");
  role.roleCreateTime = r.Text("createTime");
  return p;
}

engine::standin::ChannelRole ParseRoleJson(std::string_view text) {
  Reader r(text, "role");
  engine::standin::ChannelRole role;
  role.roleBalance = r.Text("roleBalance");
  role.roleId = r.Text("roleId");
  role.roleLevel = r.Text("level");
  role.roleName = r.Text("roleName");
  role.guildName = r.Text("roleUserparty");
  role.serverId = r.Text("zoneid");
  role.serverName = r.Text("zonename");
  role.vipLevel = r.Text("vipLv");
  role.roleCreateTime = r.Text("createTime");
  // Only 1 selects the first text; every other integer gives the second.
  role.gender = r.Integer("gender") == 1 ? "男" : "女";
  role.rolePower = r.Text("fightScore");
  role.professionId = r.Text("professionid");
  role.profession = r.Text("profession");
  role.guildRoleId = r.Text("professionroleid");
  role.guildId = "1";
  role.guildRoleName = "帮主";
  role.friendList = "无";
  return role;
}

std::string LoginJson(const engine::standin::ChannelUser& user) {
  // The ordered type keeps keys in the order they are put, where plain json would sort them. Unset
  // fields are written as null, so all four keys are present.
  nlohmann::ordered_json j;
  auto put = [&j](const char* key, const engine::standin::Text& v) {
    if (v)
      j[key] = *v;
    else
      j[key] = nullptr;
  };
  put("uid", user.uid);
  put("userName", user.userName);
  put("token", user.token);
  put("errMsg", user.errMsg);
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sdk
