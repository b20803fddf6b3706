#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/platform/sdk/channel_standin.h"
#include "sdk/quick_sdk_event_handle.h"
#include "sdk_test_support.h"

namespace {

using sdk_test::SdkWorld;

class ChannelBridge : public SdkWorld {
 protected:
  void SetUp() override {
    SdkWorld::SetUp();
    ASSERT_EQ(Run(R"(
      handle = GameObject.New('sdk'):AddComponent(QuickSDKEventHandle)
      logins, logouts = {}, 0
      handle.onLoginSuccessAction = function(json) logins[#logins + 1] = json end
      handle.onLogoutSuccessAction = function() logouts = logouts + 1 end
    )"),
              "");
    Frames();  // Start registers the listener
  }
  std::string Event(const std::string& json) { return Run("SdkStandIn.Event([==[" + json + "]==])"); }
};

// Guards against the bridge not registering itself at start, or logging its start
// line differently.
TEST_F(ChannelBridge, StartRegistersTheListener) {
  EXPECT_TRUE(Logged("Quick  start "));
  auto* standIn = engine::standin::ChannelStandInInUse();
  ASSERT_NE(standIn->listener(), nullptr);
  EXPECT_EQ(standIn->listener()->gameObject()->name(), "sdk");
  EXPECT_TRUE(standIn->listener()->gameObject()->survivesSceneLoad());
}

// Guards against an SDK event being logged with the wrong text, reaching a script
// callback it must not reach, or missing its follow-up SDK call.
TEST_F(ChannelBridge, EachEventLogsAndDoesItsOneThing) {
  struct Case {
    std::string event;
    std::string line;  // "" : no bridge log line
    int logins, logouts;
    std::string followUp;  // the SDK operation it leads to, if any
  } cases[] = {
      {R"({"sdk":"channel","event":"initSuccess"})", "title: onInitSuccess, message: ", 0, 0, ""},
      {R"({"sdk":"channel","event":"initFailed","msg":"no net"})", "title: onInitFailed, message: msg: no net", 0, 0,
       ""},
      {R"({"sdk":"channel","event":"loginSuccess","uid":"u1","userName":"n1","token":"tk","errMsg":"m"})",
       "title: onLoginSuccess, message: uid: u1 ,username: n1, msg: m", 1, 0, ""},
      {R"({"sdk":"channel","event":"switchAccountSuccess","uid":"u2","userName":"n2"})",
       "title: onSwitchAccountSuccess, message: uid: u2 ,username: n2, msg: ", 0, 0, ""},
      {R"({"sdk":"channel","event":"loginFailed","msg":"busy"})", "title: onLoginFailed, message: msg: busy", 0, 0,
       "login"},
      {R"({"sdk":"channel","event":"logoutSuccess"})", "title: onLogoutSuccess, message: ", 0, 1, ""},
      {R"({"sdk":"channel","event":"succeed","text":"done"})", "title: onSucceed, message: done", 0, 0, ""},
      {R"({"sdk":"channel","event":"failed","text":"oops"})", "title: onFailed, message: msg: oops", 0, 0, ""},
      {R"({"sdk":"channel","event":"paySuccess","orderId":"c1","cpOrderId":"g1","extraParam":"x"})",
       "title: onPaySuccess, message: orderId: c1, cpOrderId: g1 ,extraParamx", 0, 0, ""},
      {R"({"sdk":"channel","event":"payFailed","orderId":"c2","cpOrderId":"g2","extraParam":""})",
       "title: onPayFailed, message: orderId: c2, cpOrderId: g2 ,extraParam", 0, 0, ""},
      {R"({"sdk":"channel","event":"payCancel","orderId":"c3","cpOrderId":"g3","extraParam":"y"})",
       "title: onPayCancel, message: orderId: c3, cpOrderId: g3 ,extraParamy", 0, 0, ""},
      {R"({"sdk":"channel","event":"exitSuccess"})", "title: onExitSuccess, message: ", 0, 0, "exitGame"},
      {R"({"sdk":"channel","event":"privaceAgree"})", "", 0, 0, "init"},
      {R"({"sdk":"channel","event":"privaceRefuse"})", "title: onPrivaceRefuse, message: onPrivaceRefuse", 0, 0, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run("logins, logouts = {}, 0"), "");
    engine::standin::ChannelStandInInUse()->Reset();
    engine::standin::ChannelStandInInUse()->SetListener(
        engine::GameObject::Find("sdk")->GetComponent<sdk::QuickSDKEventHandle>());
    ClearLines();
    ASSERT_EQ(Event(c.event), "") << c.event;
    Frames(2);
    auto bridgeLines = LinesStarting("title: ");
    if (c.line.empty())
      EXPECT_TRUE(bridgeLines.empty()) << c.event;
    else
      EXPECT_EQ(bridgeLines, std::vector<std::string>{c.line}) << c.event;
    EXPECT_EQ(Eval("#logins"), std::to_string(c.logins)) << c.event;
    EXPECT_EQ(Eval("logouts"), std::to_string(c.logouts)) << c.event;
    std::vector<std::string> ops = ChannelOps();
    ops.erase(ops.begin());  // setListener
    EXPECT_EQ(ops, c.followUp.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.followUp}) << c.event;
  }
  EXPECT_TRUE(engine::Application::quitting());  // exitGame of the stand-in quits
}

// Guards against the login JSON reaching scripts without its members, and against
// an unset callback failing instead of only logging.
TEST_F(ChannelBridge, LoginSuccessHandsScriptsTheUserJson) {
  ASSERT_EQ(Event(R"({"sdk":"channel","event":"loginSuccess","uid":"u1","userName":"n1","token":"tk"})"), "");
  Frames();
  EXPECT_EQ(Eval("logins[1]"),
            "{\n  \"uid\": \"u1\",\n  \"userName\": \"n1\",\n  \"token\": \"tk\",\n  \"errMsg\": null\n}");
  ASSERT_EQ(Run("handle.onLoginSuccessAction = nil; handle.onLogoutSuccessAction = nil"), "");
  ClearLines();
  ASSERT_EQ(Run("local u = ChannelUser.New(); u.uid = 'u3'; handle:onLoginSuccess(u); handle:onLogoutSuccess()"), "");
  EXPECT_TRUE(Logged("title: onLoginSuccess, message: uid: u3 ,username: , msg: "));
  EXPECT_TRUE(Logged("title: onLogoutSuccess, message: "));
  EXPECT_EQ(Eval("#logins"), "1");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Eval("type(handle.onLoginSuccessAction)"), "nil");
}

// Guards against the login token reaching the log, from the bridge or the
// stand-in, whichever way the login arrives.
TEST_F(ChannelBridge, TheTokenNeverReachesTheLog) {
  const std::string token = "TOKEN-5ecret-77";
  ASSERT_EQ(Event(R"({"sdk":"channel","event":"loginSuccess","uid":"u1","token":")" + token + R"("})"), "");
  ASSERT_EQ(Event(R"({"sdk":"channel","event":"switchAccountSuccess","uid":"u1","token":")" + token + R"("})"), "");
  Frames();
  ASSERT_EQ(Run("local u = ChannelUser.New(); u.token = '" + token +
                "'; handle:onLoginSuccess(u); handle:onSwitchAccountSuccess(u)"),
            "");
  // A bad event line carrying a token is refused without quoting it.
  EXPECT_NE(Event(R"({"sdk":"channel","event":"loginSuccess","uid":7,"token":")" + token + R"("})"), "");
  EXPECT_NE(Run("SdkStandIn.Event('{\"sdk\":\"channel\",\"token\":\"" + token + "\" oops')"), "");
  ASSERT_EQ(Run("handle:onUserId()"), "");
  EXPECT_TRUE(Logged("title: userId, message: u1"));
  EXPECT_FALSE(AnyLineContains(token));
  EXPECT_NE(Eval("logins[1]").find(token), std::string::npos);  // scripts do get it
}

// Guards against a login failure logging in again inside the event: an SDK that
// fails synchronously would recurse without end.
TEST_F(ChannelBridge, LoginFailureRetriesOnTheNextFrameOnly) {
  struct FailingSdk : engine::standin::ChannelStandIn {
    int logins = 0, depth = 0, maxDepth = 0;
    void Login() override {
      ++logins;
      maxDepth = std::max(maxDepth, ++depth);
      if (auto* l = listener()) l->onLoginFailed({"refused"});
      --depth;
    }
  };
  auto owned = std::make_unique<FailingSdk>();
  FailingSdk* failing = owned.get();
  engine::standin::UseChannelSdk(std::move(owned));
  failing->SetListener(engine::GameObject::Find("sdk")->GetComponent<sdk::QuickSDKEventHandle>());
  ASSERT_EQ(Run("handle:onLogin()"), "");
  EXPECT_EQ(failing->logins, 1);
  Frames(3);
  EXPECT_EQ(failing->logins, 4);  // one retry a frame
  EXPECT_EQ(failing->maxDepth, 1);
  engine::standin::UseChannelSdk(nullptr);

  // Several failures within one frame lead to one new login.
  engine::standin::ChannelStandInInUse()->Reset();
  ASSERT_EQ(Run("local e = ChannelError.New(); e.msg = 'x'; handle:onLoginFailed(e); handle:onLoginFailed(e)"), "");
  EXPECT_TRUE(ChannelOps().empty());
  Frames();
  EXPECT_EQ(ChannelOps(), std::vector<std::string>{"login"});
  EXPECT_EQ(LinesStarting("title: onLoginFailed").size(), 2u + 4u);
}

// Guards against a script operation calling the wrong SDK operation, code or
// toolbar place, or calling one where it must do nothing.
TEST_F(ChannelBridge, ScriptOperationsCallTheirSdkOperation) {
  struct Case {
    const char* call;
    std::vector<std::string> ops;
    int code;  // of the last op, when it carries one
  } cases[] = {
      {"callShowPrivace", {"showPrivacy"}, 0},
      {"onLogin", {"login"}, 0},
      {"onLogout", {"logout"}, 0},
      {"onShowToolbar", {"showToolBar"}, 5},
      {"onHideToolbar", {"hideToolBar"}, 0},
      {"onEnterUserCenter", {"callFunction"}, 102},
      {"onEnterBBS", {"callFunction"}, 101},
      {"onEnterCustomer", {"callFunction"}, 108},
      {"onGetGoodsInfos", {"callFunction"}, 109},
      {"onPauseGame", {"callFunction"}, 107},
      {"onResumeGame", {}, 0},
      {"onExitConfirm", {"exit"}, 0},
      {"onExit", {"hasExitDialog"}, 0},
      {"reInit", {}, 0},
      {"onNext", {}, 0},
      {"onCallFunctionWithParamTest", {}, 0},
      {"onExitCancel", {}, 0},
      {"onOk", {}, 0},
  };
  for (const Case& c : cases) {
    engine::standin::ChannelStandInInUse()->Reset();
    ASSERT_EQ(Run(std::string("handle:") + c.call + "()"), "") << c.call;
    EXPECT_EQ(ChannelOps(), c.ops) << c.call;
    if (c.code) {
      EXPECT_EQ(engine::standin::ChannelStandInInUse()->records().back().code, c.code) << c.call;
    }
  }
  EXPECT_TRUE(Logged("进入了登录函数"));
  EXPECT_TRUE(Logged("title: onGetGoodsInfos, message: onGetGoodsInfos 方法已被调用"));

  // A channel with its own exit dialog shows it.
  engine::standin::SetSetting("sdk.channel.exitDialog", "true");
  engine::standin::ChannelStandInInUse()->Reset();
  ASSERT_EQ(Run("handle:onExit()"), "");
  EXPECT_EQ(ChannelOps(), (std::vector<std::string>{"hasExitDialog", "exit"}));
}

// Guards against pause and resume leaving the time scale wrong.
TEST_F(ChannelBridge, PauseAndResumeSetTheTimeScale) {
  ASSERT_EQ(Run("handle:onPauseGame()"), "");
  EXPECT_EQ(Eval("Time.timeScale"), "0");
  ASSERT_EQ(Run("handle:onResumeGame()"), "");
  EXPECT_EQ(Eval("Time.timeScale"), "1");
}

// Guards against the query operations logging a wrong title or value.
TEST_F(ChannelBridge, QueriesLogWhatTheSdkAnswers) {
  engine::Device().deviceUniqueIdentifier = "dev-42";
  engine::standin::SetSetting("sdk.channel.type", "3");
  engine::standin::SetSetting("sdk.channel.config.mode", "fast");
  ASSERT_EQ(Run(R"(
    handle:onUserId(); handle:ongetDeviceId(); handle:onChannelType()
    handle:onFuctionSupport(105); handle:onFuctionSupport(999)
    handle:onGetConfigValue('mode'); handle:onGetConfigValue('none')
  )"),
            "");
  EXPECT_EQ(LinesStarting("title: "), (std::vector<std::string>{
                                          "title: userId, message: ",
                                          "title: deviceId, message: dev-42",
                                          "title: channelType, message: 3",
                                          "title: fuctionSupport, message: yes",
                                          "title: fuctionSupport, message: no",
                                          "title: onGetConfigValue, message: mode: fast",
                                          "title: onGetConfigValue, message: none: ",
                                      }));
  EXPECT_NE(Run("handle:onFuctionSupport(1.5)"), "");
}

const char* kRole = R"({"roleBalance":"5","roleId":12345,"level":3,"roleName":"r","roleUserparty":"guild",
  "zoneid":1,"zonename":"z","vipLv":0,"createTime":"t","gender":1,"fightScore":99,"professionid":4,
  "profession":"mage","professionroleid":8})";

// Guards against the role reports arriving in the wrong order or with different
// roles, and against a bad role text reaching the SDK at all.
TEST_F(ChannelBridge, RoleReportsComeInOrder) {
  engine::standin::ChannelStandInInUse()->Reset();
  ASSERT_EQ(Run(std::string("handle:onCreatRole([[") + kRole + "]])"), "");
  EXPECT_EQ(ChannelOps(), (std::vector<std::string>{"createRole", "callFunction", "enterGame"}));
  const auto& rec = engine::standin::ChannelStandInInUse()->records();
  EXPECT_EQ(rec[1].code, 105);
  ASSERT_TRUE(rec[0].role && rec[2].role);
  EXPECT_EQ(rec[0].role->roleId, "12345");
  EXPECT_EQ(rec[2].role->roleId, "12345");
  EXPECT_EQ(rec[2].role->gender, "男");

  engine::standin::ChannelStandInInUse()->Reset();
  ASSERT_EQ(Run(std::string("handle:onUpdateRoleInfo([[") + kRole + "]])"), "");
  EXPECT_EQ(ChannelOps(), std::vector<std::string>{"updateRole"});

  struct Bad {
    const char* call;
    std::vector<std::string> ops;  // what reached the SDK before the error
  } bad[] = {{"onCreatRole", {}}, {"onEnterGame", {"callFunction"}}, {"onUpdateRoleInfo", {}}, {"onPay", {}}};
  for (const Bad& b : bad) {
    engine::standin::ChannelStandInInUse()->Reset();
    std::string err = Run(std::string("handle:") + b.call + "('{\"roleId\":1}')");
    EXPECT_NE(err.find("is missing"), std::string::npos) << b.call << ": " << err;
    EXPECT_EQ(ChannelOps(), b.ops) << b.call;
  }
}

// Guards against pay sending records other than those its JSON describes.
TEST_F(ChannelBridge, PayPassesTheOrderAndRole) {
  engine::standin::ChannelStandInInUse()->Reset();
  ASSERT_EQ(
      Run(R"(handle:onPay('{"price":6,"productName":"gems","productId":"p1","url":"u","roleId":7,"zoneid":3,)"
          R"("count":1,"orderId":"o1","roleBalance":0,"level":1,"roleName":"r","zonename":"z","vipLv":2,"createTime":"c"}'))"),
      "");
  const auto& rec = engine::standin::ChannelStandInInUse()->records();
  ASSERT_EQ(ChannelOps(), std::vector<std::string>{"pay"});
  EXPECT_EQ(rec[0].order->goodsId, "6");
  EXPECT_EQ(rec[0].order->extrasParams, "p1|u|7|3");
  EXPECT_EQ(rec[0].role->guildName, "同济会");
  EXPECT_NE(Run("handle:onPay('{\"price\":\"6\"}')").find("key \"price\" is not a 32-bit integer"), std::string::npos);
  EXPECT_EQ(ChannelOps().size(), 1u);
}

// Guards against the sample records differing from the fixed values, and the share
// address ignoring its setting.
TEST_F(ChannelBridge, SampleRecordsCarryTheFixedValues) {
  engine::standin::ChannelStandInInUse()->Reset();
  ASSERT_EQ(Run("handle:onEnterYunKeFuCenter(); handle:onCallSDKShare()"), "");
  const auto& rec = engine::standin::ChannelStandInInUse()->records();
  ASSERT_EQ(ChannelOps(), (std::vector<std::string>{"enterYunKeFuCenter", "share"}));
  const engine::standin::ChannelRole& r = *rec[0].role;
  EXPECT_EQ(r.serverName, "火星服务器");
  EXPECT_EQ(r.serverId, "1");
  EXPECT_EQ(r.roleName, "钱多多");
  EXPECT_EQ(r.roleId, "11111");
  EXPECT_EQ(r.roleBalance, "0");
  EXPECT_EQ(r.vipLevel, "1");
  EXPECT_EQ(r.roleLevel, "1");
  EXPECT_EQ(r.guildName, "同济会");
  EXPECT_EQ(r.roleCreateTime, "roleCreateTime");
  EXPECT_FALSE(r.gender || r.guildId || r.friendList || r.profession);
  const engine::standin::ChannelShare& s = *rec[1].share;
  EXPECT_EQ(s.title, "这是标题");
  EXPECT_EQ(s.content, "这是描述");
  EXPECT_EQ(s.imagePath, "https://www.example.com/");
  EXPECT_EQ(s.imageUrl, s.imagePath);
  EXPECT_EQ(s.linkUrl, s.imagePath);
  EXPECT_EQ(s.shareType, "url_link");
  EXPECT_EQ(s.shareTarget, "0");
  EXPECT_EQ(s.extra, "extenal");
  engine::standin::SetSetting("sdk.channel.shareUrl", "https://share.test/x");
  ASSERT_EQ(Run("handle:onCallSDKShare()"), "");
  EXPECT_EQ(engine::standin::ChannelStandInInUse()->records().back().share->linkUrl, "https://share.test/x");
}

}  // namespace
