/*
 * Feeds timed SDK events from a JSON-lines file to a Lua script under a virtual clock and compares
 * the exact output. A second run checks how a missing events file is reported.
 */
#include <gtest/gtest.h>

#include "run_conch.h"

namespace {

// Guards against `--sdk-events` not reaching the bridges in a running world, and
// against the login token reaching the log file.
TEST(SdkEvents, EventsFileDrivesTheChannelAndVoiceBridges) {
  std::string dir = e2e::ScratchDir("sdk_events");
  // The login event must come first, because the voice callback quits the program. The request id
  // is 2^64 - 1, which a double cannot hold exactly, so any rounding on its way to the script
  // would show in the output.
  e2e::WriteFile(
      dir + "/events.jsonl",
      "{\"t\":0.2,\"sdk\":\"channel\",\"event\":\"loginSuccess\",\"uid\":\"u1\",\"token\":\"secret-token-42\"}\n"
      "{\"t\":0.3,\"sdk\":\"voice\",\"event\":\"recvMessage\",\"requestId\":\"18446744073709551615\",\"text\":\"hi\"}"
      "\n");
  e2e::WriteFile(dir + "/main.lua", R"(
local handle = GameObject.New('sdk'):AddComponent(QuickSDKEventHandle)
handle.onLoginSuccessAction = function(json) print("login " .. (json:find('"u1"', 1, true) and "u1" or json)) end
local chat = GameObject.New('voice'):AddComponent(YmChat)
chat:YmInit('k', 's')
chat.recvMsgCb = function(id, text) print("voice " .. tostring(id) .. " " .. text) Application.Quit(0) end
Timer.After(5, function() Application.Quit(3) end)
)");
  auto r = e2e::RunConch(
      {"exec", "--data", dir + "/data", "--sdk-events", dir + "/events.jsonl", "--virtual-clock", dir + "/main.lua"});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "login u1\nvoice 18446744073709551615ULL hi\n") << r.err;
  EXPECT_EQ(r.err.find("secret-token-42"), std::string::npos) << r.err;
  EXPECT_EQ(e2e::ReadFile(dir + "/data/log/log1.txt").find("secret-token-42"), std::string::npos);
  // The events file named here does not exist, and exit status 2 is expected.
  auto bad = e2e::RunConch({"exec", "--data", dir + "/data", "--sdk-events", dir + "/none", dir + "/main.lua"});
  EXPECT_EQ(bad.status, 2) << bad.err;
}

}  // namespace
