/*
 * Forwards script calls to the voice SDK object that engine::standin::Voice() returns and turns
 * that SDK's events back into script callbacks. YmInit registers the listeners before it starts
 * the SDK, so it has to come before any call whose result arrives as an event. Sending a voice
 * message takes two steps: YmReadySendAudioMsg starts the recording, then YmBeginSendAudioMsg
 * stops and sends it, or YmCancleAudioMessage drops it. Events without a script callback, such as
 * the mute list, end in the log.
 */
#include "sdk/ym_chat.h"

#include <memory>

#include "engine/core/log.h"
#include "sdk/ym_start_send_data.h"

namespace sdk {

// Repeats the removal done in OnDestroy, for an object that is destroyed without OnDestroy having
// run. The dynamic_cast to a void pointer yields the start of the complete object, whereas the
// listener bases each sit at an address of their own inside it.
YmChat::~YmChat() {
  engine::standin::Voice().RemoveListener(dynamic_cast<const void*>(static_cast<const engine::Component*>(this)));
}

// Detaches from the SDK first and drops the callbacks second. A handler that is still called
// afterwards finds its callback empty and does nothing with it.
void YmChat::OnDestroy() {
  engine::standin::Voice().RemoveListener(dynamic_cast<const void*>(static_cast<const engine::Component*>(this)));
  ReleaseCallbacks();
}

// Assigns an empty Function to each field, so the object stops holding script functions. The list
// is kept by hand: a new callback field must be added here too, or it keeps its function until the
// object is destroyed.
void YmChat::ReleaseCallbacks() {
  for (script::Function* cb : {&loginCb, &logoutCb, &enterRoomCb, &readySendAudioCb, &beginSendAudioCb,
                               &sendAudioStatusCb, &recvMsgCb, &downAudioCb, &playAudioComplete})
    *cb = script::Function();
}

void YmChat::YmInit(const std::string& appKey, const std::string& appSecret) {
  engine::standin::VoiceSdk& v = engine::standin::Voice();
  // Registration comes before Init so that an event raised while the SDK starts already has its
  // listener.
  v.SetLoginListener(this);
  v.SetMessageListener(this);
  v.SetChatRoomListener(this);
  v.SetPlayListener(this);
  v.SetLocationListener(this);
  v.SetDownloadListener(this);
  v.Init(appKey, appSecret, 0, "", "", "", "");
}

void YmChat::YmLoginChat(const std::string& account, const std::string& password) {
  int code = engine::standin::Voice().Login(account, password, "");
  // An account that is already logged in is reported as a success at once, before YmLoginChat
  // returns. Other codes are not passed on here; a login event arrives through OnLogin.
  if (code == engine::standin::kVoiceAlreadyLogin && loginCb) loginCb(engine::standin::kVoiceSuccess, account);
}

void YmChat::YmEnterRoom(const std::string& roomId) { engine::standin::Voice().JoinChatRoom(roomId); }

void YmChat::YmReadySendAudioMsg(const std::string& receiverId, int chatType) {
  std::uint64_t requestId = 0;
  int code = engine::standin::Voice().StartRecordAudioMessage(receiverId, chatType, &requestId);
  // Runs before YmReadySendAudioMsg returns, on failure as well, so scripts must look at the code
  // before using the id, which is 0 if the SDK did not set it. U64 keeps ids exact: as a Lua
  // double, 9007199254740993 would become 9007199254740992.
  if (readySendAudioCb) readySendAudioCb(code, U64{requestId});
}

void YmChat::YmCancleAudioMessage() { engine::standin::Voice().CancleAudioMessage(); }
// The returned code covers only the request itself; the progress of the send is reported later by
// OnStartSendAudioMessage and OnSendAudioMessageStatus.
int YmChat::YmBeginSendAudioMsg(const std::string& extra) {
  return engine::standin::Voice().StopAndSendAudioMessage(extra);
}
int YmChat::YmDownloadAudioFile(std::uint64_t requestId, const std::string& savePath) {
  return engine::standin::Voice().DownloadAudioFile(requestId, savePath);
}
void YmChat::YmStartPlayAudio(const std::string& path) { engine::standin::Voice().StartPlayAudio(path); }
void YmChat::YmStopPlayAudio() { engine::standin::Voice().StopPlayAudio(); }
void YmChat::YmSetVolume(float volume) { engine::standin::Voice().SetVolume(volume); }
void YmChat::YmLogout() { engine::standin::Voice().Logout(); }

void YmChat::OnLogin(int code, const std::string& userId) {
  if (loginCb) loginCb(code, userId);
}

void YmChat::OnLogout() {
  if (logoutCb) logoutCb();
}

void YmChat::OnRecvMessage(const engine::standin::VoiceMessage& m) {
  // Messages with any other body type are dropped here, without a log line.
  if (m.bodyType != engine::standin::kVoiceBodyVoice) return;
  if (recvMsgCb) recvMsgCb(U64{m.requestId}, m.text, m.extra, m.duration);
}

void YmChat::OnStartSendAudioMessage(std::uint64_t requestId, int code, const std::string& text,
                                     const std::string& audioPath, int duration) {
  if (!beginSendAudioCb) return;
  // The record holds its own copies of the texts and is shared, so a script may keep it after the
  // event has returned.
  beginSendAudioCb(std::make_shared<YmStartSendData>(YmStartSendData{requestId, code, text, audioPath, duration}));
}

// The order is swapped on the way out: the event has the id first, the callback gets the code
// first. The unnamed arguments are ignored, which lets the script binding pass fillers for them.
void YmChat::OnSendAudioMessageStatus(std::uint64_t requestId, int code, const std::string&, const std::string&, int,
                                      std::uint32_t, bool, int, std::uint64_t) {
  if (sendAudioStatusCb) sendAudioStatusCb(code, U64{requestId});
}

void YmChat::OnGetForbiddenSpeakInfo(int code, const std::vector<engine::standin::VoiceForbidInfo>& list) {
  engine::LogInfo("OnGetForbiddenSpeakInfo:" + engine::standin::Voice().ErrorCodeName(code) + "," +
                  std::to_string(list.size()));
  // An empty list leaves just the summary line above, with a count of 0.
  for (const engine::standin::VoiceForbidInfo& e : list)
    engine::LogInfo("jinyan:" + std::to_string(e.channelId) + "," + (e.isForbidRoom ? "True" : "False") + "," +
                    std::to_string(e.reasonType) + "," + std::to_string(e.endTime));
}

void YmChat::OnJoinRoom(int code, const std::string& roomId) {
  if (enterRoomCb) enterRoomCb(code, roomId);
}

void YmChat::OnPlayCompletion(int code, const std::string&) {
  engine::LogInfo("play audio done errorcode:" + engine::standin::Voice().ErrorCodeName(code));
}

void YmChat::OnDownload(int code, const engine::standin::VoiceMessage& m, const std::string& savePath) {
  if (downAudioCb) downAudioCb(code, U64{m.requestId}, savePath);
}

void YmChat::OnGetUserInfo(int code, const std::string&, const engine::standin::VoiceUserInfo& info) {
  engine::LogInfo("OnGetUserInfo code:" + engine::standin::Voice().ErrorCodeName(code) +
                  " userInfo: " + engine::standin::VoiceUserInfoJson(info));
}

void YmChat::OnQueryUserStatus(int code, const std::string& userId, int status) {
  engine::LogInfo("OnQueryUserStatus code:" + engine::standin::Voice().ErrorCodeName(code) + " userID: " + userId +
                  " status:" + engine::standin::Voice().UserStatusName(status));
}

}  // namespace sdk
