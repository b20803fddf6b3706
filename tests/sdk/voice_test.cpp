#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/game_object.h"
#include "engine/platform/sdk/voice_standin.h"
#include "sdk/ym_chat.h"
#include "sdk_test_support.h"
#include "support/files.h"

namespace {

using sdk_test::SdkWorld;

// A WAVE file of `seconds` of 8 kHz mono 16-bit silence.
std::string Wav(double seconds) {
  // Both helpers write the lowest byte first, as WAVE files require: 8000 is 0x1F40 and becomes 40
  // 1F 00 00.
  auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  // One second is 8000 samples of 2 bytes, or 16000 bytes, so 1.5 s gives 24000.
  auto data = static_cast<std::uint32_t>(seconds * 16000);
  // The fields in order are PCM format, one channel, sample rate, bytes per second, bytes per
  // sample frame and bits per sample. They add up to the 16 bytes declared for the "fmt " chunk
  // below.
  std::string fmt = u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
  // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the fmt chunk, 8 for
  // the data header, then the samples. That is 36 + 24000 for 1.5 s.
  return "RIFF" + u32(36 + data) + "WAVE" + "fmt " + u32(16) + fmt + "data" + u32(data) + std::string(data, '\0');
}

// Records script callbacks as text. Each closure from keep() appends its name and arguments to the
// global got, so a test can start afresh with "got = {}" without setting the callbacks again.
// show(i) joins one call with commas and spells out a userdata argument as "data" plus its fields;
// 64-bit ids are cdata, not userdata, and print with their ULL suffix. SetUp leaves YmInit to the
// tests.
class VoiceBridge : public SdkWorld {
 protected:
  void SetUp() override {
    SdkWorld::SetUp();
    ASSERT_EQ(Run(R"(
      chat = GameObject.New('voice'):AddComponent(YmChat)
      got = {}
      local function keep(name) return function(...) got[#got + 1] = {name, ...} end end
      for _, name in ipairs({'loginCb', 'logoutCb', 'enterRoomCb', 'readySendAudioCb', 'beginSendAudioCb',
                             'sendAudioStatusCb', 'recvMsgCb', 'downAudioCb', 'playAudioComplete'}) do
        chat[name] = keep(name)
      end
      function show(i)
        local t = {}
        for k = 1, select('#', unpack(got[i])) do
          local v = got[i][k]
          t[#t + 1] = type(v) == 'userdata' and ('data ' .. tostring(v.requestID) .. ' ' .. v.errorcode .. ' ' ..
                      v.strText .. ' ' .. v.strAudioPath .. ' ' .. v.duration) or tostring(v)
        end
        return table.concat(t, ',')
      end
    )"),
              "");
  }
  // Returns "" once the event is accepted; the callback runs only in a later frame.
  std::string Event(const std::string& json) { return Run("SdkStandIn.Event([==[" + json + "]==])"); }
  // Joins the recorded calls in order with "|", so "" means that no callback ran.
  std::string Got() {
    std::string all;
    int n = std::stoi(Eval("#got"));
    for (int i = 1; i <= n; ++i) all += fmt::format("{}{}", i > 1 ? "|" : "", Eval(fmt::format("show({})", i)));
    return all;
  }
};

// Guards against YmInit leaving a role unregistered or starting the SDK with the
// wrong zone.
TEST_F(VoiceBridge, InitRegistersAllSixRoles) {
  ASSERT_EQ(Run("chat:YmInit('app-key', 'app-secret')"), "");
  auto* chat = engine::GameObject::Find("voice")->GetComponent<sdk::YmChat>();
  // One YmChat object fills every role, so each listener pointer is compared with the same
  // component.
  const engine::standin::VoiceListeners& l = engine::standin::VoiceStandInInUse()->listeners();
  EXPECT_EQ(l.login, chat);
  EXPECT_EQ(l.message, chat);
  EXPECT_EQ(l.room, chat);
  EXPECT_EQ(l.play, chat);
  EXPECT_EQ(l.location, chat);
  EXPECT_EQ(l.download, chat);
  // Init must be the first call recorded, and its detail is compared whole, so it may hold the
  // zone and nothing else.
  EXPECT_EQ(engine::standin::VoiceStandInInUse()->callLog().calls().at(0).detail, "zone=0");
  // A destroyed bridge is no longer a listener of any role.
  engine::GameObject::DestroyImmediate(engine::GameObject::Find("voice"));
  EXPECT_EQ(engine::standin::VoiceStandInInUse()->listeners().login, nullptr);
  EXPECT_EQ(engine::standin::VoiceStandInInUse()->listeners().download, nullptr);
}

// Guards against an SDK event reaching the wrong callback, with changed
// arguments, or a non-voice message reaching scripts.
TEST_F(VoiceBridge, EventsReachTheirCallbacks) {
  ASSERT_EQ(Run("chat:YmInit('k', 's')"), "");
  // An empty 'got' means the event is taken but no script callback runs. Of the message cases,
  // bodyType 5 reaches recvMsgCb while 1 and 2 are filtered out.
  struct Case {
    std::string event;
    std::string got;
  } cases[] = {
      {R"({"sdk":"voice","event":"login","code":0,"userId":"u1"})", "loginCb,0,u1"},
      {R"({"sdk":"voice","event":"login","code":9,"userId":"u2"})", "loginCb,9,u2"},
      {R"({"sdk":"voice","event":"logout"})", "logoutCb"},
      {R"({"sdk":"voice","event":"joinRoom","code":0,"roomId":"r1"})", "enterRoomCb,0,r1"},
      {R"({"sdk":"voice","event":"startSendAudioMessage","requestId":12,"code":0,"text":"hi","audioPath":"/a.wav","duration":3})",
       "beginSendAudioCb,data 12ULL 0 hi /a.wav 3"},
      {R"({"sdk":"voice","event":"sendAudioMessageStatus","requestId":"18446744073709551615","code":4,"text":"x","isForbidRoom":true})",
       "sendAudioStatusCb,4,18446744073709551615ULL"},
      {R"({"sdk":"voice","event":"recvMessage","requestId":"9007199254740993","bodyType":5,"text":"hello","extra":"AAAAAAAA","duration":2})",
       "recvMsgCb,9007199254740993ULL,hello,AAAAAAAA,2"},
      {R"({"sdk":"voice","event":"recvMessage","requestId":5,"bodyType":1,"text":"text message"})", ""},
      {R"({"sdk":"voice","event":"recvMessage","requestId":6,"bodyType":2,"text":"custom message"})", ""},
      {R"({"sdk":"voice","event":"download","code":0,"requestId":77,"savePath":"/tmp/x.wav"})",
       "downAudioCb,0,77ULL,/tmp/x.wav"},
      {R"({"sdk":"voice","event":"playCompletion","code":0,"path":"/a.wav"})", ""},
      {R"({"sdk":"voice","event":"kickOff"})", ""},
      {R"({"sdk":"voice","event":"leaveRoom","code":0,"roomId":"r1"})", ""},
      {R"({"sdk":"voice","event":"getDistance","code":0,"userId":"u","distance":5})", ""},
  };
  for (const Case& c : cases) {
    // Resetting got for each case stops a late or extra callback from one event being hidden among
    // the calls of another.
    ASSERT_EQ(Run("got = {}"), "");
    ASSERT_EQ(Event(c.event), "") << c.event;
    Frames();
    EXPECT_EQ(Got(), c.got) << c.event;
  }
  // The log line is the only trace playCompletion leaves, since the playAudioComplete callback
  // stays silent.
  EXPECT_TRUE(Logged("play audio done errorcode:Success"));
  EXPECT_TRUE(Errors().empty());
}

// Guards against an event whose callback is unset raising an error instead of
// being dropped.
TEST_F(VoiceBridge, UnsetCallbacksDropTheirEvents) {
  ASSERT_EQ(Run("chat:YmInit('k', 's'); chat.loginCb = nil; chat.recvMsgCb = nil"), "");
  ASSERT_EQ(Event(R"({"sdk":"voice","event":"login","code":0,"userId":"u1"})"), "");
  // A message without a bodyType still counts as a voice message, so it is the unset callback that
  // drops it, not the filter.
  ASSERT_EQ(Event(R"({"sdk":"voice","event":"recvMessage","requestId":1})"), "");
  Frames();
  EXPECT_EQ(Got(), "");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Eval("chat.loginCb"), "nil");
  // A callback slot takes nil to clear it, but a value that cannot be called is refused with an
  // error.
  EXPECT_NE(Run("chat.loginCb = 5"), "");
}

// Guards against the forbidden-speech report, the user info and the user status
// being logged in another form.
TEST_F(VoiceBridge, ReportsAreLogged) {
  ASSERT_EQ(Run("chat:YmInit('k', 's')"), "");
  // The largest unsigned 64-bit endTime is given as text and must be logged digit for digit.
  ASSERT_EQ(Event(R"({"sdk":"voice","event":"getForbiddenSpeakInfo","code":0,"list":[
      {"channelId":3,"isForbidRoom":true,"reasonType":2,"endTime":"18446744073709551615"},
      {"channelId":0,"isForbidRoom":false,"reasonType":0,"endTime":0}]})"),
            "");
  Frames();
  ASSERT_EQ(Run(R"(
    local info = VoiceUserInfo.New(); info.nickName = 'nick'; info.level = '3'
    chat:OnGetUserInfo(0, 'u1', info)
    chat:OnQueryUserStatus(7, 'u1', 1)
    local f = VoiceForbidInfo.New(); f.channelId = 9; f.isForbidRoom = true
    chat:OnGetForbiddenSpeakInfo(2, {f})
  )"),
            "");
  // The count catches extra or repeated lines: two OnGetForbiddenSpeakInfo, one OnGetUserInfo,
  // three jinyan entries and one OnQueryUserStatus make 7.
  EXPECT_EQ(LinesStarting("OnGet").size() + LinesStarting("jinyan").size() + LinesStarting("OnQuery").size(), 7u);
  // The code is logged by name, followed by the length of the list; the direct call with code 2
  // and one entry gives "NotLogin,1" below.
  EXPECT_TRUE(Logged("OnGetForbiddenSpeakInfo:Success,2"));
  EXPECT_TRUE(Logged("jinyan:3,True,2,18446744073709551615"));
  EXPECT_TRUE(Logged("jinyan:0,False,0,0"));
  EXPECT_TRUE(Logged(
      "OnGetUserInfo code:Success userInfo: {\"nickName\":\"nick\",\"level\":\"3\",\"vipLevel\":\"\",\"extra\":\"\"}"));
  EXPECT_TRUE(Logged("OnQueryUserStatus code:AlreadyLogin userID: u1 status:Offline"));
  EXPECT_TRUE(Logged("OnGetForbiddenSpeakInfo:NotLogin,1"));
  EXPECT_TRUE(Logged("jinyan:9,True,0,0"));
}

// Guards against a second login not answering scripts at once with 0 and the
// account given.
TEST_F(VoiceBridge, LoginWhileLoggedInAnswersAtOnce) {
  ASSERT_EQ(Run("chat:YmInit('k', 's'); chat:YmLoginChat('acct', 'pw')"), "");
  // The first login is answered through the event queue, so nothing may arrive before a frame
  // runs.
  EXPECT_EQ(Got(), "");
  Frames();
  EXPECT_EQ(Got(), "loginCb,0,acct");
  ASSERT_EQ(Run("got = {}; chat:YmLoginChat('other', 'pw')"), "");
  EXPECT_EQ(Got(), "loginCb,0,other");  // synchronously, before any frame
  Frames();
  // Still one entry after a frame: the immediate answer must not also be queued as an event.
  EXPECT_EQ(Got(), "loginCb,0,other");
}

// Guards against request ids rounded through a double on their way to scripts or
// back, and against ids that a double cannot carry being accepted as numbers.
TEST_F(VoiceBridge, RequestIdsPassExactly) {
  ASSERT_EQ(Run("chat:YmInit('k', 's'); chat:YmLoginChat('me', 'pw')"), "");
  Frames();
  ASSERT_EQ(Run("got = {}; chat:YmReadySendAudioMsg('friend', 1)"), "");
  // This id is 2^53 + 1, the first whole number a double cannot hold. Any step through a double
  // would turn it into 9007199254740992 and fail the comparison.
  EXPECT_EQ(Got(), "readySendAudioCb,0,9007199254740993ULL");
  EXPECT_EQ(Eval("got[1][3] == 9007199254740993ULL"), "true");
  // Back from scripts: a uint64 cdata, an int64 cdata, or an exact number.
  engine::standin::VoiceMessage m;
  m.requestId = 18446744073709551615ull;
  engine::standin::VoiceStandInInUse()->RememberMessage(m, "");
  EXPECT_EQ(Eval("chat:YmDownloadAudioFile(18446744073709551615ULL, '/tmp/none')"), "0");
  EXPECT_EQ(engine::standin::VoiceStandInInUse()->callLog().calls().back().detail,
            "requestId=18446744073709551615 path=/tmp/none");
  EXPECT_EQ(Eval("chat:YmDownloadAudioFile(5LL, '/tmp/none')"), "3");
  EXPECT_EQ(engine::standin::VoiceStandInInUse()->callLog().calls().back().detail, "requestId=5 path=/tmp/none");
  // 2^53 is accepted as a plain number and gets as far as the unknown-id answer.
  EXPECT_EQ(Eval("chat:YmDownloadAudioFile(9007199254740992, '/tmp/none')"), "3");
  // 9007199254740994 fits a double exactly but is refused, because above 2^53 a number may already
  // be a rounded neighbour of the id meant. The others are a negative, a fraction, a negative
  // cdata that would wrap to a huge id, and a string, which is not converted.
  for (const char* bad : {"9007199254740994", "-1", "1.5", "-1LL", "'12'"})
    EXPECT_NE(Eval(std::string("chat:YmDownloadAudioFile(") + bad + ", '/tmp/none')").find("unsigned 64-bit"),
              std::string::npos)
        << bad;
  // The record's id property holds all 64 bits both ways.
  EXPECT_EQ(Eval("(function() local d = YmStartSendData.New(); d.requestID = 18446744073709551615ULL; return "
                 "d.requestID end)()"),
            "18446744073709551615ULL");
}

// Guards against the record and send flow losing the request id, the recording
// or the audio on its way from recording to download and playback.
TEST_F(VoiceBridge, RecordSendDownloadAndPlay) {
  std::string dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir + "/rec.wav", Wav(1.5));
  engine::standin::SetSetting("sdk.voice.recording", dir + "/rec.wav");
  engine::standin::SetSetting("sdk.voice.storage", dir + "/store");
  engine::standin::SetSetting("sdk.voice.recognizedText", "你好");
  ASSERT_EQ(Run("chat:YmInit('k', 's'); chat:YmLoginChat('me', 'pw'); chat:YmEnterRoom('room1')"), "");
  Frames();
  EXPECT_EQ(Got(), "loginCb,0,me|enterRoomCb,0,room1");
  ASSERT_EQ(Run("got = {}; chat:YmReadySendAudioMsg('room1', 2); sent = chat:YmBeginSendAudioMsg('AAAAAAAA')"), "");
  EXPECT_EQ(Eval("sent"), "0");
  Frames();
  std::string stored = dir + "/store/9007199254740993.wav";
  // One frame delivers all three answers in this order, and they carry the same id, which also
  // names the stored file. The 1.5 s recording is reported as a duration of 2.
  EXPECT_EQ(Got(), "readySendAudioCb,0,9007199254740993ULL|beginSendAudioCb,data 9007199254740993ULL 0 你好 " + stored +
                       " 2|sendAudioStatusCb,0,9007199254740993ULL");
  // The comparison covers the whole file, so a cut or re-encoded copy fails too.
  EXPECT_EQ(testsupport::ReadFile(stored), Wav(1.5));

  ASSERT_EQ(Run("got = {}; down = chat:YmDownloadAudioFile(9007199254740993ULL, '" + dir + "/down.wav')"), "");
  EXPECT_EQ(Eval("down"), "0");
  Frames();
  EXPECT_EQ(Got(), "downAudioCb,0,9007199254740993ULL," + dir + "/down.wav");
  EXPECT_EQ(testsupport::ReadFile(dir + "/down.wav"), Wav(1.5));

  ClearLines();
  ASSERT_EQ(Run("got = {}; chat:YmStartPlayAudio('" + dir + "/down.wav')"), "");
  // Thirty frames are 1 s, still inside the 1.5 s clip; thirty more reach 2 s, by which time the
  // completion must have been logged.
  Frames(30);
  EXPECT_FALSE(Logged("play audio done errorcode:Success"));
  Frames(30);
  EXPECT_TRUE(Logged("play audio done errorcode:Success"));
  EXPECT_EQ(Eval("#got"), "0");  // playAudioComplete is never called

  // A cancelled recording sends nothing; stopping playback drops its completion.
  ASSERT_EQ(Run("chat:YmReadySendAudioMsg('room1', 2); chat:YmCancleAudioMessage()"), "");
  // After the cancel there is no recording to send, so the call returns 4 instead of the 0 seen
  // above.
  EXPECT_EQ(Eval("chat:YmBeginSendAudioMsg('x')"), "4");
  ClearLines();
  ASSERT_EQ(Run("chat:YmStartPlayAudio('" + dir + "/down.wav'); chat:YmStopPlayAudio()"), "");
  // Sixty frames last 2 s, longer than the clip, so a completion that survived the stop would have
  // appeared by now.
  Frames(60);
  EXPECT_FALSE(Logged("play audio done errorcode:Success"));
  ASSERT_EQ(Run("chat:YmSetVolume(0.25)"), "");
  // 0.25 is exact in both float and double, so plain equality holds after the trip from Lua.
  EXPECT_EQ(engine::standin::VoiceStandInInUse()->volume(), 0.25f);
  ASSERT_EQ(Run("got = {}; chat:YmLogout()"), "");
  Frames();
  EXPECT_EQ(Got(), "logoutCb");
}

// Guards against a recording without a usable WAV file being reported as sent.
TEST_F(VoiceBridge, RecordingWithoutASourceFails) {
  std::string dir = testsupport::ScratchDir();
  ASSERT_EQ(Run("chat:YmInit('k', 's'); chat:YmLoginChat('me', 'pw')"), "");
  Frames();
  ASSERT_EQ(Run("got = {}; chat:YmReadySendAudioMsg('f', 1)"), "");
  // No recording setting exists yet, so there is no source to send and the call returns 5.
  EXPECT_EQ(Eval("chat:YmBeginSendAudioMsg('')"), "5");
  // The file has the RIFF and WAVE marks but no valid chunks, so looking at the marks alone would
  // not be enough to refuse it.
  testsupport::WriteFile(dir + "/bad.wav", "RIFF....WAVEjunk");
  engine::standin::SetSetting("sdk.voice.recording", dir + "/bad.wav");
  ASSERT_EQ(Run("chat:YmReadySendAudioMsg('f', 1)"), "");
  EXPECT_EQ(Eval("chat:YmBeginSendAudioMsg('')"), "5");
  // The value 3 is answered with code 3 and id 0, whereas 1 and 2 are accepted in these tests.
  ASSERT_EQ(Run("chat:YmReadySendAudioMsg('f', 3)"), "");
  Frames();
  // Each accepted call takes the next id, even after a failed send. No beginSendAudioCb or
  // sendAudioStatusCb entry may appear, since nothing was sent.
  EXPECT_EQ(Got(),
            "readySendAudioCb,0,9007199254740993ULL|readySendAudioCb,0,9007199254740994ULL|readySendAudioCb,3,0ULL");
}

// Guards against the key, the secret or the password reaching the log, from the
// bridge or the stand-in.
TEST_F(VoiceBridge, SecretsNeverReachTheLog) {
  // The repeated login and the second YmInit cover the repeat calls as well as the first ones.
  ASSERT_EQ(Run("chat:YmInit('KEY-9f8e7d', 'SECRET-1a2b3c'); chat:YmLoginChat('acct', 'PASSWORD-42x')"), "");
  ASSERT_EQ(Run("chat:YmLoginChat('acct', 'PASSWORD-42x')"), "");
  Frames();
  ASSERT_EQ(Run("chat:YmInit('KEY-9f8e7d', '')"), "");
  // Proves that the login was logged at all; otherwise the searches below would pass on an empty
  // log.
  EXPECT_TRUE(Logged("[sdk stand-in] voice login userId=acct"));
  for (const char* secret : {"KEY-9f8e7d", "SECRET-1a2b3c", "PASSWORD-42x"})
    EXPECT_FALSE(AnyLineContains(secret)) << secret;
}

// Guards against scripts' direct calls of the listener operations failing or
// doing something other than the SDK's events would.
TEST_F(VoiceBridge, ScriptsMayCallTheListenerOperations) {
  // The operations are called straight on the component, without YmInit or a frame, so the
  // callbacks must run inside the call itself.
  ASSERT_EQ(Run(R"(
    chat:OnLogin(0, 'u'); chat:OnLogout(); chat:OnJoinRoom(1, 'r')
    chat:OnStartSendAudioMessage(3, 0, 't', 'p', 4)
    chat:OnSendAudioMessageStatus(3ULL, 0)
    local m = VoiceMessage.New(); m.requestId = 4; m.text = 'hey'; m.extra = 'e'; m.duration = 1
    chat:OnRecvMessage(m)
    m.bodyType = 1; chat:OnRecvMessage(m)
    chat:OnDownload(0, m, '/p')
    chat:OnPlayCompletion(0, '/p')
    chat:OnKickOff(); chat:OnTranslateTextComplete(0, 1, 'x'); chat:OnGetContact({}); chat:OnUpdateLocation()
  )"),
            "");
  // The plain number 3 and the cdata 3ULL both come out as 3ULL. The message appears once, because
  // its second pass has bodyType 1, and the calls from OnPlayCompletion onwards reach no callback.
  EXPECT_EQ(Got(),
            "loginCb,0,u|logoutCb|enterRoomCb,1,r|beginSendAudioCb,data 3ULL 0 t p 4|sendAudioStatusCb,0,3ULL|"
            "recvMsgCb,4ULL,hey,e,1|downAudioCb,0,4ULL,/p");
  EXPECT_NE(Run("chat:OnLogin('x', 'u')"), "");
  EXPECT_NE(Run("chat:OnRecvMessage({})"), "");
  // 2^31 is one more than the largest signed 32-bit integer, so it must raise an error rather than
  // wrap to a negative code.
  EXPECT_NE(Run("YmStartSendData.New().errorcode = 2^31"), "");
  // A fraction is refused rather than cut down to 1.
  EXPECT_NE(Run("YmStartSendData.New().duration = 1.5"), "");
}

}  // namespace
