#include "sdk/channel_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::standin::ChannelRole;
using sdk::LoginJson;
using sdk::ParseOrderJson;
using sdk::ParseRoleJson;

const char* kOrder = R"({"price":6,"productName":"gems","productId":"p1","url":"u","roleId":7,"zoneid":"3",
  "count":2,"orderId":"o-1","roleBalance":100,"level":"9","roleName":"hero","zonename":"z3","vipLv":1,
  "createTime":"1700000000","unknown":"ignored"})";

// Guards against fields of the pay request landing in the wrong record field (the
// goods id is the price, the extras join four keys, the guild name is fixed).
TEST(OrderJson, FillsOrderAndRoleFieldByField) {
  sdk::PayRecords p = ParseOrderJson(kOrder);
  EXPECT_EQ(p.order.goodsId, "6");
  EXPECT_EQ(p.order.goodsName, "gems");
  EXPECT_EQ(p.order.goodsDesc, "0");
  EXPECT_EQ(p.order.quantifier, "个");
  EXPECT_EQ(p.order.extrasParams, "p1|u|7|3");
  EXPECT_EQ(p.order.count, 2);
  EXPECT_EQ(p.order.price, 6.0);
  EXPECT_EQ(p.order.amount, 6.0);
  EXPECT_EQ(p.order.callbackUrl, "u");
  EXPECT_EQ(p.order.cpOrderId, "o-1");
  const ChannelRole& r = p.role;
  EXPECT_EQ(r.roleBalance, "100");
  EXPECT_EQ(r.roleId, "7");
  EXPECT_EQ(r.roleLevel, "9");
  EXPECT_EQ(r.roleName, "hero");
  EXPECT_EQ(r.guildName, "同济会");
  EXPECT_EQ(r.serverId, "3");
  EXPECT_EQ(r.serverName, "z3");
  EXPECT_EQ(r.vipLevel, "1");
  EXPECT_EQ(r.roleCreateTime, "1700000000");
  for (const auto* unset : {&r.fightPower, &r.profession, &r.gender, &r.rolePower, &r.guildId, &r.professionId,
                            &r.guildRoleId, &r.guildRoleName, &r.friendList})
    EXPECT_FALSE(unset->has_value());
}

// Guards against malformed order JSON being half-read into a pay call instead of
// failing with a reason that names the problem (and never quotes the text).
TEST(OrderJson, MalformedOrdersFailWithTheirReason) {
  std::string base = kOrder;
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = base;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  struct Case {
    std::string text;
    std::string reason;
  } cases[] = {
      {with("\"price\":6", "\"price\":6.5"), "key \"price\" is not a 32-bit integer"},
      {with("\"price\":6", "\"price\":\"6\""), "key \"price\" is not a 32-bit integer"},
      {with("\"price\":6", "\"price\":2147483648"), "key \"price\" is not a 32-bit integer"},
      {with("\"count\":2", "\"count\":true"), "key \"count\" is not a 32-bit integer"},
      {with("\"price\":6,", ""), "key \"price\" is missing"},
      {with("\"zonename\":\"z3\",", ""), "key \"zonename\" is missing"},
      {with("\"level\"", "\"Level\""), "key \"level\" is missing"},
      {"[1,2]", "it is not a JSON object"},
      {with("\"roleBalance\":100", "\"roleBalance\":1e99999"), "a number is out of range"},
      {with("\"roleBalance\":100", "\"roleBalance\":" + std::string(100000, '[') + std::string(100000, ']')),
       "JSON nested deeper than 256 levels"},
      {"{\"price\":6, SECRETISH", "invalid JSON at byte"},
      {"", "invalid JSON at byte"},
  };
  for (const Case& c : cases) {
    try {
      ParseOrderJson(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      std::string what = e.what();
      EXPECT_EQ(what.rfind("failed to read order JSON: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
      EXPECT_EQ(what.find("SECRETISH"), std::string::npos) << what;
    }
  }
}

std::string RoleText(const std::string& gender, const std::string& roleId = "12345") {
  return R"({"roleBalance":"5","roleId":)" + roleId + R"(,"level":3,"roleName":"r","roleUserparty":"guild",
    "zoneid":1,"zonename":"z","vipLv":0,"createTime":"t","gender":)" +
         gender + R"(,"fightScore":99,"professionid":4,"profession":"mage","professionroleid":8})";
}

// Guards against a wrong gender text or fixed role value in the role reports.
TEST(RoleJson, FillsTheRoleAndItsFixedValues) {
  ChannelRole r = ParseRoleJson(RoleText("1"));
  EXPECT_EQ(r.roleBalance, "5");
  EXPECT_EQ(r.roleId, "12345");
  EXPECT_EQ(r.roleLevel, "3");
  EXPECT_EQ(r.roleName, "r");
  EXPECT_EQ(r.guildName, "guild");
  EXPECT_EQ(r.serverId, "1");
  EXPECT_EQ(r.serverName, "z");
  EXPECT_EQ(r.vipLevel, "0");
  EXPECT_EQ(r.roleCreateTime, "t");
  EXPECT_EQ(r.gender, "男");
  EXPECT_EQ(r.rolePower, "99");
  EXPECT_EQ(r.professionId, "4");
  EXPECT_EQ(r.profession, "mage");
  EXPECT_EQ(r.guildRoleId, "8");
  EXPECT_EQ(r.guildId, "1");
  EXPECT_EQ(r.guildRoleName, "帮主");
  EXPECT_EQ(r.friendList, "无");
  EXPECT_FALSE(r.fightPower.has_value());
  EXPECT_FALSE(r.roleName.value().empty());
}

// Guards against gender or text keys read the wrong way: every integer but 1 is
// female, a non-integer gender fails, and text keys take strings unquoted and
// other JSON values as their JSON text.
TEST(RoleJson, ReadsGenderAndTextValues) {
  struct Case {
    std::string gender, roleId;
    std::string wantGender, wantRoleId;
  } cases[] = {
      {"1", "12345", "男", "12345"},
      {"0", "\"12345\"", "女", "12345"},
      {"2", "true", "女", "true"},
      {"-7", "null", "女", ""},
      {"1", "{\"a\":[1,2]}", "男", "{\"a\":[1,2]}"},
      {"1", "\"\\u4e2d\\\"q\"", "男", "中\"q"},
      {"1", std::string(63, '[') + std::string(63, ']'), "男", std::string(63, '[') + std::string(63, ']')},
  };
  for (const Case& c : cases) {
    ChannelRole r = ParseRoleJson(RoleText(c.gender, c.roleId));
    EXPECT_EQ(r.gender, c.wantGender) << c.gender;
    EXPECT_EQ(r.roleId, c.wantRoleId) << c.roleId;
  }
  for (const char* bad : {"1.0", "\"1\"", "null", "4294967297"})
    EXPECT_THROW(ParseRoleJson(RoleText(bad)), std::runtime_error) << bad;
}

// Guards against login JSON with missing, reordered or mis-escaped members, or
// output that is not UTF-8 when the SDK's texts are not.
TEST(LoginJsonText, WritesTheFourMembersIndented) {
  EXPECT_EQ(LoginJson({"u1", "n1", "TK", std::nullopt}),
            "{\n  \"uid\": \"u1\",\n  \"userName\": \"n1\",\n  \"token\": \"TK\",\n  \"errMsg\": null\n}");
  EXPECT_EQ(
      LoginJson({"a\"b\\c\n", "钱多多", "", "e"}),
      "{\n  \"uid\": \"a\\\"b\\\\c\\n\",\n  \"userName\": \"钱多多\",\n  \"token\": \"\",\n  \"errMsg\": \"e\"\n}");
  EXPECT_EQ(LoginJson({"x\xff", std::nullopt, std::nullopt, std::nullopt}),
            "{\n  \"uid\": \"x\xEF\xBF\xBD\",\n  \"userName\": null,\n  \"token\": null,\n  \"errMsg\": null\n}");
}

}  // namespace
