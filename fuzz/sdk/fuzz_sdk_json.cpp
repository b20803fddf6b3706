// Fuzzes the channel bridge's JSON handling and the stand-in event reader on
// arbitrary texts: order and role JSON either give records or fail with a
// "failed to read" error, stand-in events decode or fail the same way (nothing is
// posted), and login JSON of arbitrary user texts always parses back to the four
// members, equal to the texts when they are UTF-8.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/platform/sdk/standin_event.h"
#include "sdk/channel_json.h"
#include "sdk/utf8_text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool StartsWith(const char* what, const char* prefix) { return std::string_view(what).rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    sdk::PayRecords p = sdk::ParseOrderJson(text);
    Check(p.order.goodsId == std::to_string(static_cast<long long>(p.order.price)));
    Check(p.order.price == p.order.amount);
  } catch (const std::runtime_error& e) {
    Check(StartsWith(e.what(), "failed to read order JSON: "));
  }
  try {
    engine::standin::ChannelRole r = sdk::ParseRoleJson(text);
    Check(r.gender == "男" || r.gender == "女");
  } catch (const std::runtime_error& e) {
    Check(StartsWith(e.what(), "failed to read role JSON: "));
  }
  try {
    engine::standin::StandInEvent e = engine::standin::DecodeStandInEventText(text);
    Check(e.sdk == "channel" || e.sdk == "voice");
  } catch (const std::runtime_error& e) {
    Check(StartsWith(e.what(), "failed to read SDK event"));
  }

  // Four user texts split at the first three zero bytes; absent ones stay null.
  engine::standin::ChannelUser user;
  engine::standin::Text* fields[] = {&user.uid, &user.userName, &user.token, &user.errMsg};
  std::string_view rest = text;
  for (int i = 0; i < 4 && !rest.empty(); ++i) {
    std::size_t cut = i < 3 ? rest.find('\0') : std::string_view::npos;
    *fields[i] = std::string(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  nlohmann::json back = nlohmann::json::parse(sdk::LoginJson(user));
  const char* keys[] = {"uid", "userName", "token", "errMsg"};
  Check(back.size() == 4);
  for (int i = 0; i < 4; ++i) {
    const nlohmann::json& v = back.at(keys[i]);
    if (!*fields[i]) {
      Check(v.is_null());
    } else if (sdk::WellFormedUtf8(**fields[i]) == **fields[i]) {
      Check(v.get<std::string>() == **fields[i]);
    }
  }
  return 0;
}
