#include <gtest/gtest.h>

#include "engine/platform/sdk/ios_host.h"
#include "sdk_test_support.h"

namespace {

using sdk_test::SdkWorld;

class IosBridge : public SdkWorld {};

// Guards against the Android-build entries answering with anything but the
// neutral values, or logging other lines; every kind but iOS behaves so.
TEST_F(IosBridge, OffIosTheEntriesLogAndAnswerNeutrally) {
  for (auto kind : {engine::PlatformKind::Android, engine::PlatformKind::WindowsPlayer, engine::PlatformKind::Editor}) {
    engine::Device().platform = kind;
    ClearLines();
    // The expression calls getIDFA twice, once for the type and once for the value, so the log
    // list below expects two "call getIDFA" lines.
    EXPECT_EQ(Eval("type(GameToIOS.getIDFA()) .. ':' .. GameToIOS.getIDFA()"), "string:");
    EXPECT_EQ(Eval("GameToIOS.isPhoneX()"), "false");
    // select('#') counts returned values, so "0" means CallStatic returns nothing, not even a nil.
    EXPECT_EQ(Eval("select('#', GameToIOS.CallStatic('copyToClipboard', '{\"text\":\"x\"}'))"), "0");
    ASSERT_EQ(Run("GameToIOS.CallStatic('', '{}')"), "");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"call getIDFA", "call getIDFA", "call isPhoneX",
                                                 "CallStatic methodName=copyToClipboard jsonStr={\"text\":\"x\"}",
                                                 "CallStatic methodName= jsonStr={}"}));
  }
  EXPECT_EQ(engine::standin::IosStandInClipboard(), "");
}

// Guards against the iOS host answering from somewhere other than its settings
// and screen, or running code for a method name it does not list.
TEST_F(IosBridge, OnIosTheHostAnswers) {
  engine::Device().platform = engine::PlatformKind::IPhonePlayer;
  EXPECT_EQ(Eval("GameToIOS.getIDFA()"), "00000000-0000-0000-0000-000000000000");
  engine::standin::SetSetting("sdk.ios.idfa", "6D92078A-8246-4BA4-AE5B-76104861E7DC");
  EXPECT_EQ(Eval("GameToIOS.getIDFA()"), "6D92078A-8246-4BA4-AE5B-76104861E7DC");

  struct Screen {
    int w, h;
    bool phoneX;
  } screens[] = {{1334, 750, false}, {2436, 1125, true}, {1125, 2436, true}, {2048, 1536, false}, {0, 0, false}};
  for (const Screen& s : screens) {
    engine::Device().screenWidth = s.w;
    engine::Device().screenHeight = s.h;
    EXPECT_EQ(Eval("GameToIOS.isPhoneX()"), s.phoneX ? "true" : "false") << s.w << "x" << s.h;
  }
  // The loop above ended on the 0x0 screen, which answers false, so a true here can only come from
  // the setting.
  engine::standin::SetSetting("sdk.ios.phoneX", "true");
  EXPECT_EQ(Eval("GameToIOS.isPhoneX()"), "true");

  ClearLines();
  ASSERT_EQ(Run("GameToIOS.CallStatic('copyToClipboard', '{\"text\":\"钱多多\"}')"), "");
  EXPECT_EQ(engine::standin::IosStandInClipboard(), "钱多多");
  ASSERT_EQ(Run("GameToIOS.CallStatic('openURL', '{\"url\":\"https://example.com/a\"}')"), "");
  EXPECT_TRUE(Logged("[sdk stand-in] ios openURL https://example.com/a"));
  // Names must match exactly: a changed case, a trailing space or a path prefix is refused. The
  // text 'no' would show up in the clipboard check below if one of them ran.
  for (const char* name : {"CopyToClipboard", "copyToClipboard ", "os.execute", "../copyToClipboard", ""}) {
    ASSERT_EQ(Run(std::string("GameToIOS.CallStatic('") + name + "', '{\"text\":\"no\"}')"), "");
    EXPECT_TRUE(Logged(std::string("failed to call '") + name + "': the host has no such method")) << name;
  }
  EXPECT_EQ(engine::standin::IosStandInClipboard(), "钱多多");
  ASSERT_EQ(Run("GameToIOS.CallStatic('copyToClipboard', 'not json')"), "");
  EXPECT_TRUE(Logged("failed to call 'copyToClipboard': invalid JSON at byte 2"));
  EXPECT_FALSE(AnyLineContains("CallStatic methodName="));
  EXPECT_EQ(engine::standin::IosStandInMethods(), (std::vector<std::string>{"openURL", "copyToClipboard", "vibrate"}));
}

}  // namespace
