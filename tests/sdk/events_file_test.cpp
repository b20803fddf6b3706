#include "engine/platform/sdk/events_file.h"

#include <gtest/gtest.h>

#include "sdk_test_support.h"
#include "support/files.h"

namespace {

using sdk_test::SdkWorld;

class EventsFile : public SdkWorld {
 protected:
  void SetUp() override {
    SdkWorld::SetUp();
    ASSERT_EQ(Run(R"(
      handle = GameObject.New('sdk'):AddComponent(QuickSDKEventHandle)
      logins = {}
      handle.onLoginSuccessAction = function(json) logins[#logins + 1] = json end
      chat = GameObject.New('voice'):AddComponent(YmChat)
      chat:YmInit('k', 's')
      voice = {}
      chat.recvMsgCb = function(id, text, extra, duration) voice[#voice + 1] = tostring(id) .. ' ' .. text end
    )"),
              "");
  }
  // Writes the events file and installs it; returns "" or the error.
  std::string Install(const std::string& text) {
    std::string path = testsupport::ScratchDir() + "/events.jsonl";
    testsupport::WriteFile(path, text);
    return engine::standin::InstallSdkEventsFile(path).message();
  }
};

// Guards against timed events firing early, late or out of file order.
TEST_F(EventsFile, TimedEventsPlayInOrder) {
  ASSERT_EQ(Install(R"(# a developer's login script

{"t":1.0,"sdk":"channel","event":"loginSuccess","uid":"u1","token":"tk"}
{"t":0.5,"sdk":"voice","event":"recvMessage","requestId":"18446744073709551615","text":"late"}
  {"t":2.0,"sdk":"voice","event":"recvMessage","requestId":3,"text":"hi"}
)"),
            "");
  Frames(25);  // 0.83 s
  EXPECT_EQ(Eval("#logins"), "0");
  Frames(10);  // 1.17 s: the login, and the 0.5 s event right after it
  EXPECT_EQ(Eval("#logins"), "1");
  EXPECT_EQ(Eval("voice[1]"), "18446744073709551615ULL late");
  EXPECT_EQ(Eval("#voice"), "1");
  Frames(30);
  EXPECT_EQ(Eval("voice[2]"), "3ULL hi");
  EXPECT_TRUE(Logged("[sdk stand-in] events file posts channel loginSuccess"));
}

// Guards against "on" events ignoring the operation they wait for, or one call
// releasing two events: a failed login and its retry are answered in turn.
TEST_F(EventsFile, OnEventsAnswerTheCallsTheyWaitFor) {
  ASSERT_EQ(Install(R"({"on":"login","sdk":"channel","event":"loginFailed","msg":"busy"}
{"on":"login","t":0.5,"sdk":"channel","event":"loginSuccess","uid":"u9"}
{"on":"joinRoom","sdk":"voice","event":"recvMessage","requestId":1,"text":"welcome"})"),
            "");
  Frames(30);
  EXPECT_EQ(Eval("#logins"), "0");
  ASSERT_EQ(Run("handle:onLogin()"), "");
  Frames(3);  // the failure arrives and the bridge logs in again
  EXPECT_TRUE(Logged("title: onLoginFailed, message: msg: busy"));
  EXPECT_EQ(ChannelOps(), (std::vector<std::string>{"setListener", "login", "login"}));
  EXPECT_EQ(Eval("#logins"), "0");
  Frames(16);
  EXPECT_EQ(Eval("#logins"), "1");
  EXPECT_NE(Eval("logins[1]").find("\"uid\": \"u9\""), std::string::npos);
  ASSERT_EQ(Run("chat:YmLoginChat('me', 'pw')"), "");
  Frames(5);
  EXPECT_EQ(Eval("#voice"), "0");
  ASSERT_EQ(Run("chat:YmEnterRoom('r')"), "");
  Frames(2);
  EXPECT_EQ(Eval("voice[1]"), "1ULL welcome");
}

// Guards against a bad file being partly played, or its error quoting a line
// that may carry a token.
TEST_F(EventsFile, BadFilesInstallNothing) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\"t\":0,\"sdk\":\"channel\",\"event\":\"initSuccess\"}\n{\"token\":\"TK-SECRET\" broken\n",
       "line 2: invalid JSON at byte"},
      {"{\"sdk\":\"channel\",\"event\":\"nope\"}",
       "line 1: failed to read SDK event 'nope': the channel SDK has no such event"},
      {"\n\n{\"t\":-2,\"sdk\":\"channel\",\"event\":\"initSuccess\"}",
       "line 3: member 't' is not a number of 0 or more"},
      {"{\"on\":\"pay\",\"sdk\":\"voice\",\"event\":\"logout\"}",
       "line 1: member 'on' is not an operation of the voice SDK"},
      {"{\"sdk\":\"channel\",\"event\":\"loginSuccess\",\"uid\":1,\"token\":\"TK-SECRET\"}",
       "line 1: failed to read SDK event 'loginSuccess': member 'uid' is not a text"},
  };
  for (const Case& c : cases) {
    std::string err = Install(c.text);
    EXPECT_NE(err.find("failed to read SDK events file '"), std::string::npos) << err;
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(err.find("TK-SECRET"), std::string::npos) << err;
  }
  const engine::Status missing = engine::standin::InstallSdkEventsFile(testsupport::ScratchDir() + "/missing.jsonl");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("it cannot be opened"), std::string::npos);
  Frames(5);
  EXPECT_FALSE(Logged("title: onInitSuccess, message: "));
}

}  // namespace
