#include <gtest/gtest.h>

#include "engine/platform/sdk/standin_event.h"
#include "sdk_test_support.h"

namespace {

using sdk_test::SdkWorld;

class StandIn : public SdkWorld {
 protected:
  // Creates one channel bridge and one voice bridge so that events of either SDK have a listener.
  // The closing frame lets whatever the setup queued play out before a test posts its own events.
  void SetUp() override {
    SdkWorld::SetUp();
    ASSERT_EQ(Run(R"(
      handle = GameObject.New('sdk'):AddComponent(QuickSDKEventHandle)
      chat = GameObject.New('voice'):AddComponent(YmChat)
      chat:YmInit('k', 's')
    )"),
              "");
    Frames();
  }
};

// Guards against a malformed event being half-posted, or its error quoting the
// values it carries.
TEST_F(StandIn, MalformedEventsAreRefusedWithTheirReason) {
  // The reason is matched as a substring of the error, because the full message has more text
  // around it. HIDDEN marks input that the error must not repeat.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {R"({"event":"login"})", "member 'sdk' is missing or not a text"},
      {R"({"sdk":"channel"})", "member 'event' is missing or not a text"},
      {R"({"sdk":"other","event":"login"})", "member 'sdk' is not \"channel\" or \"voice\""},
      {R"({"sdk":"channel","event":"OnLogin"})", "the channel SDK has no such event"},
      {R"({"sdk":"channel","event":"loginSuccess","uid":42})", "member 'uid' is not a text"},
      {R"({"sdk":"voice","event":"login","code":"zero","userId":"HIDDEN"})", "member 'code' is not a 32-bit integer"},
      {R"({"sdk":"voice","event":"login","code":2147483648})", "member 'code' is not a 32-bit integer"},
      {R"({"sdk":"voice","event":"recvMessage","requestId":-1})",
       "member 'requestId' is not an unsigned 64-bit integer"},
      {R"({"sdk":"voice","event":"recvMessage","requestId":"18446744073709551616"})",
       "member 'requestId' is not an unsigned 64-bit integer"},
      {R"({"sdk":"voice","event":"recvMessage","requestId":1.5})",
       "member 'requestId' is not an unsigned 64-bit integer"},
      {R"({"sdk":"voice","event":"getForbiddenSpeakInfo","list":[1]})", "member 'list' is not a list of objects"},
      {R"({"sdk":"voice","event":"getBlockUsers","userIds":["a",2]})", "member 'userIds' is not a list of texts"},
      {R"({"sdk":"voice","event":"blockUser","block":"yes"})", "member 'block' is not true or false"},
      {R"([1])", "it is not a JSON object"},
      {R"({"sdk":"voice", HIDDEN)", "invalid JSON at byte"},
  };
  for (const Case& c : cases) {
    // The [==[ ]==] long bracket passes the JSON to Lua with its quotes and square brackets
    // unescaped.
    std::string err = Run(std::string("SdkStandIn.Event([==[") + c.json + "]==])");
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.json << " -> " << err;
    EXPECT_EQ(err.find("HIDDEN"), std::string::npos) << err;
  }
  // Delivery happens in a frame, so one must run before the missing "title: " lines can prove that
  // nothing was posted.
  Frames();
  EXPECT_TRUE(LinesStarting("title: ").empty());
}

// Guards against the stand-ins' lists of events and operations drifting from
// what the bridges' listener roles and the events file accept.
TEST_F(StandIn, KnowsEveryEventOfTheListenerRoles) {
  EXPECT_EQ(engine::standin::StandInEventNames("channel").size(), 14u);
  // The voice total is written as one term for each of the six listener roles, 31 in all, so a
  // change to one role touches one number.
  EXPECT_EQ(engine::standin::StandInEventNames("voice").size(), 3u + 15u + 6u + 2u + 3u + 2u);
  // Only 'sdk' and 'event' are given, which also shows that the other members may be left out.
  for (const std::string& name : engine::standin::StandInEventNames("voice"))
    EXPECT_EQ(Run("SdkStandIn.Event('{\"sdk\":\"voice\",\"event\":\"" + name + "\"}')"), "") << name;
  for (const std::string& name : engine::standin::StandInEventNames("channel"))
    EXPECT_EQ(Run("SdkStandIn.Event('{\"sdk\":\"channel\",\"event\":\"" + name + "\"}')"), "") << name;
  Frames(2);
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(LinesStarting("failed to deliver").empty());
}

// Guards against events being delivered while no listener exists, or the
// stand-ins' call lists missing what scripts asked of them.
TEST_F(StandIn, ScriptsDriveAndInspectTheStandIns) {
  // ClearCalls drops what the fixture's own setup recorded, so the lists below hold just the three
  // calls made here.
  ASSERT_EQ(Run("SdkStandIn.ClearCalls(); handle:onLogin(); chat:YmLoginChat('me', 'pw'); chat:YmEnterRoom('r')"), "");
  EXPECT_EQ(Eval("table.concat(SdkStandIn.Calls('channel'), ',')"), "login");
  EXPECT_EQ(Eval("table.concat(SdkStandIn.Calls('voice'), ',')"), "login,joinRoom");
  EXPECT_NE(Run("SdkStandIn.Calls('other')"), "");
  ASSERT_EQ(Run("SdkStandIn.Set('sdk.channel.type', '8'); handle:onChannelType()"), "");
  EXPECT_TRUE(Logged("title: channelType, message: 8"));

  // A delayed event.
  ASSERT_EQ(Run("SdkStandIn.Event('{\"t\":0.5,\"sdk\":\"channel\",\"event\":\"initSuccess\"}')"), "");
  // Ten frames of 1/30 s are 0.33 s, short of the 0.5 s delay; the next ten bring it to 0.67 s.
  Frames(10);
  EXPECT_FALSE(Logged("title: onInitSuccess, message: "));
  Frames(10);
  EXPECT_TRUE(Logged("title: onInitSuccess, message: "));
  EXPECT_NE(Run("SdkStandIn.Event('{\"t\":-1,\"sdk\":\"channel\",\"event\":\"initSuccess\"}')"), "");

  // Without a listener the event is dropped with a warning.
  engine::GameObject::DestroyImmediate(engine::GameObject::Find("sdk"));
  // Posting still succeeds with the bridge destroyed, because the listener is looked up only on
  // delivery. The warning therefore needs the frame that follows.
  ASSERT_EQ(Run("SdkStandIn.Event('{\"sdk\":\"channel\",\"event\":\"logoutSuccess\"}')"), "");
  Frames();
  EXPECT_TRUE(Logged("failed to deliver channel SDK event 'logoutSuccess': no listener is registered"));
}

// Guards against the stand-in events reaching a real SDK's listener: with
// another SDK in use the stand-in refuses them.
TEST_F(StandIn, EventsNeedTheStandInInUse) {
  // Even another ChannelStandIn object counts as a different SDK once it is put in use this way.
  engine::standin::UseChannelSdk(std::make_unique<engine::standin::ChannelStandIn>());
  std::string err = Run("SdkStandIn.Event('{\"sdk\":\"channel\",\"event\":\"initSuccess\"}')");
  engine::standin::UseChannelSdk(nullptr);
  EXPECT_NE(err.find("the channel SDK in use is not the stand-in"), std::string::npos) << err;
}

}  // namespace
