// YmChat: the voice-chat bridge. It starts the voice SDK with the key and secret
// that scripts give, registers itself for the SDK's six listener roles, turns the
// SDK operations the game uses into script methods, and passes the events the game
// needs to nine script callbacks (called only when set; events whose callback is
// unset are dropped). Request ids reach scripts as uint64_t cdata.
//
// Thread safety: main thread only (the SDK delivers its events there).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/platform/sdk/voice_sdk.h"
#include "script/function_ref.h"
#include "sdk/script_u64.h"

namespace sdk {

class YmChat : public engine::Component,
               public engine::standin::VoiceLoginListener,
               public engine::standin::VoiceMessageListener,
               public engine::standin::VoiceChatRoomListener,
               public engine::standin::VoicePlayListener,
               public engine::standin::VoiceLocationListener,
               public engine::standin::VoiceDownloadListener {
 public:
  script::Function loginCb;            // (code, userId)
  script::Function logoutCb;           // ()
  script::Function enterRoomCb;        // (code, roomId)
  script::Function readySendAudioCb;   // (code, requestId)
  script::Function beginSendAudioCb;   // (YmStartSendData)
  script::Function sendAudioStatusCb;  // (code, requestId)
  script::Function recvMsgCb;          // (requestId, text, extra, duration)
  script::Function downAudioCb;        // (code, requestId, savePath)
  script::Function playAudioComplete;  // never called: playback completion is only logged

  ~YmChat() override;
  void OnDestroy() override;

  void YmInit(const std::string& appKey, const std::string& appSecret);
  void YmLoginChat(const std::string& account, const std::string& password);
  void YmEnterRoom(const std::string& roomId);
  void YmReadySendAudioMsg(const std::string& receiverId, int chatType);
  void YmCancleAudioMessage();
  int YmBeginSendAudioMsg(const std::string& extra);
  int YmDownloadAudioFile(std::uint64_t requestId, const std::string& savePath);
  void YmStartPlayAudio(const std::string& path);
  void YmStopPlayAudio();
  void YmSetVolume(float volume);
  void YmLogout();

  // login role
  void OnLogin(int code, const std::string& userId) override;
  void OnLogout() override;
  void OnKickOff() override {}
  // message role
  void OnSendMessageStatus(std::uint64_t, int) override {}
  void OnRecvMessage(const engine::standin::VoiceMessage& message) override;
  void OnStartSendAudioMessage(std::uint64_t requestId, int code, const std::string& text, const std::string& audioPath,
                               int duration) override;
  void OnSendAudioMessageStatus(std::uint64_t requestId, int code, const std::string& text,
                                const std::string& audioPath, int duration, std::uint32_t sendTime, bool isForbidRoom,
                                int reasonType, std::uint64_t forbidEndTime) override;
  void OnQueryHistoryMessage(int, const std::string&, int, const std::vector<engine::standin::VoiceMessage>&) override {
  }
  void OnQueryRoomHistoryMessageFromServer(int, const std::string&, int,
                                           const std::vector<engine::standin::VoiceMessage>&) override {}
  void OnStopAudioSpeechStatus(int, std::uint64_t, const std::string&, int, int, const std::string&,
                               const std::string&) override {}
  void OnRecvNewMessage(int, const std::string&) override {}
  void OnAccusationResultNotify(int, const std::string&, std::uint32_t) override {}
  void OnGetForbiddenSpeakInfo(int code, const std::vector<engine::standin::VoiceForbidInfo>& list) override;
  void OnGetRecognizeSpeechText(std::uint64_t, int, const std::string&) override {}
  void OnBlockUser(int, const std::string&, bool) override {}
  void OnUnBlockAllUser(int) override {}
  void OnGetBlockUsers(int, const std::vector<std::string>&) override {}
  void OnRecordVolumeChange(int) override {}
  // chat room role
  void OnJoinRoom(int code, const std::string& roomId) override;
  void OnLeaveRoom(int, const std::string&) override {}
  void OnLeaveAllRooms(int) override {}
  void OnUserJoinChatRoom(const std::string&, const std::string&) override {}
  void OnUserLeaveChatRoom(const std::string&, const std::string&) override {}
  void OnGetRoomMemberCount(int, const std::string&, std::uint32_t) override {}
  // audio playback role
  void OnPlayCompletion(int code, const std::string& path) override;
  void OnGetMicrophoneStatus(int) override {}
  // location role
  void OnUpdateLocation(int, double, double) override {}
  void OnGetNearbyObjects(int, const std::vector<std::string>&) override {}
  void OnGetDistance(int, const std::string&, std::uint32_t) override {}
  // download role
  void OnDownload(int code, const engine::standin::VoiceMessage& message, const std::string& savePath) override;
  void OnDownloadByUrl(int, const std::string&, const std::string&) override {}

  // Outside the listener roles; only scripts call them (as they do the no-op
  // OnTranslateTextComplete and OnGetContact, which exist only as script methods).
  void OnGetUserInfo(int code, const std::string& userId, const engine::standin::VoiceUserInfo& info);
  void OnQueryUserStatus(int code, const std::string& userId, int status);

  const char* TypeName() const override { return "YmChat"; }

 private:
  void ReleaseCallbacks();
};

}  // namespace sdk
