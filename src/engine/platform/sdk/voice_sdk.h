// The voice-chat SDK as the shell sees it: its records, its six listener roles
// (login, message, chat room, audio playback, location, download) and its
// operations. A device build puts the real SDK behind VoiceSdk; on Linux the
// stand-in (voice_standin.h) serves.
//
// Error codes are the SDK's numbers: 0 is success and 7 means "already logged in";
// ErrorCodeName gives the SDK's name of a code. Request ids are unsigned 64-bit.
// Events reach the listeners on the main thread only (through event_queue.h).
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::standin {

inline constexpr int kVoiceSuccess = 0;
inline constexpr int kVoiceAlreadyLogin = 7;
inline constexpr int kVoiceBodyText = 1;
inline constexpr int kVoiceBodyCustom = 2;
inline constexpr int kVoiceBodyVoice = 5;
inline constexpr int kVoiceChatPrivate = 1;
inline constexpr int kVoiceChatRoom = 2;

// A chat message as the SDK hands it over. For voice messages (body type 5) `text`
// is the recognised speech, `extra` the sender's extra text and `duration` the
// length in seconds; for text and custom messages `text` is the content.
struct VoiceMessage {
  std::uint64_t requestId = 0;
  int chatType = kVoiceChatPrivate;
  int bodyType = kVoiceBodyVoice;
  std::string senderId, receiverId, text, extra;
  int duration = 0;
  std::uint32_t createTime = 0;
};

// One entry of the forbidden-speech report.
struct VoiceForbidInfo {
  int channelId = 0;
  bool isForbidRoom = false;
  int reasonType = 0;
  std::uint64_t endTime = 0;
};

// A user's profile as the SDK keeps it.
struct VoiceUserInfo {
  std::string nickName, level, vipLevel, extra;
};

// The SDK's JSON text of a user's profile (compact, members in the order above).
std::string VoiceUserInfoJson(const VoiceUserInfo& info);

// Every role has a virtual destructor so that a listener can be removed by identity.
class VoiceLoginListener {
 public:
  virtual ~VoiceLoginListener() = default;
  virtual void OnLogin(int code, const std::string& userId) = 0;
  virtual void OnLogout() = 0;
  virtual void OnKickOff() = 0;
};

class VoiceMessageListener {
 public:
  virtual ~VoiceMessageListener() = default;
  virtual void OnSendMessageStatus(std::uint64_t requestId, int code) = 0;
  virtual void OnRecvMessage(const VoiceMessage& message) = 0;
  virtual void OnStartSendAudioMessage(std::uint64_t requestId, int code, const std::string& text,
                                       const std::string& audioPath, int duration) = 0;
  virtual void OnSendAudioMessageStatus(std::uint64_t requestId, int code, const std::string& text,
                                        const std::string& audioPath, int duration, std::uint32_t sendTime,
                                        bool isForbidRoom, int reasonType, std::uint64_t forbidEndTime) = 0;
  virtual void OnQueryHistoryMessage(int code, const std::string& targetId, int remain,
                                     const std::vector<VoiceMessage>& messages) = 0;
  virtual void OnQueryRoomHistoryMessageFromServer(int code, const std::string& roomId, int remain,
                                                   const std::vector<VoiceMessage>& messages) = 0;
  virtual void OnStopAudioSpeechStatus(int code, std::uint64_t requestId, const std::string& downloadPath, int duration,
                                       int fileSize, const std::string& localPath, const std::string& text) = 0;
  virtual void OnRecvNewMessage(int chatType, const std::string& targetId) = 0;
  virtual void OnAccusationResultNotify(int result, const std::string& userId, std::uint32_t accusationTime) = 0;
  virtual void OnGetForbiddenSpeakInfo(int code, const std::vector<VoiceForbidInfo>& list) = 0;
  virtual void OnGetRecognizeSpeechText(std::uint64_t requestId, int code, const std::string& text) = 0;
  virtual void OnBlockUser(int code, const std::string& userId, bool block) = 0;
  virtual void OnUnBlockAllUser(int code) = 0;
  virtual void OnGetBlockUsers(int code, const std::vector<std::string>& userIds) = 0;
  virtual void OnRecordVolumeChange(int volume) = 0;
};

class VoiceChatRoomListener {
 public:
  virtual ~VoiceChatRoomListener() = default;
  virtual void OnJoinRoom(int code, const std::string& roomId) = 0;
  virtual void OnLeaveRoom(int code, const std::string& roomId) = 0;
  virtual void OnLeaveAllRooms(int code) = 0;
  virtual void OnUserJoinChatRoom(const std::string& roomId, const std::string& userId) = 0;
  virtual void OnUserLeaveChatRoom(const std::string& roomId, const std::string& userId) = 0;
  virtual void OnGetRoomMemberCount(int code, const std::string& roomId, std::uint32_t count) = 0;
};

class VoicePlayListener {
 public:
  virtual ~VoicePlayListener() = default;
  virtual void OnPlayCompletion(int code, const std::string& path) = 0;
  virtual void OnGetMicrophoneStatus(int status) = 0;
};

class VoiceLocationListener {
 public:
  virtual ~VoiceLocationListener() = default;
  virtual void OnUpdateLocation(int code, double longitude, double latitude) = 0;
  virtual void OnGetNearbyObjects(int code, const std::vector<std::string>& userIds) = 0;
  virtual void OnGetDistance(int code, const std::string& userId, std::uint32_t distance) = 0;
};

class VoiceDownloadListener {
 public:
  virtual ~VoiceDownloadListener() = default;
  virtual void OnDownload(int code, const VoiceMessage& message, const std::string& savePath) = 0;
  virtual void OnDownloadByUrl(int code, const std::string& fromUrl, const std::string& savePath) = 0;
};

// The listeners registered for the six roles (nullptr: none).
struct VoiceListeners {
  VoiceLoginListener* login = nullptr;
  VoiceMessageListener* message = nullptr;
  VoiceChatRoomListener* room = nullptr;
  VoicePlayListener* play = nullptr;
  VoiceLocationListener* location = nullptr;
  VoiceDownloadListener* download = nullptr;
};

// The SDK's operations. The key, secret, password and token are secrets: an
// implementation never logs them.
class VoiceSdk {
 public:
  virtual ~VoiceSdk() = default;
  virtual void SetLoginListener(VoiceLoginListener* l) = 0;
  virtual void SetMessageListener(VoiceMessageListener* l) = 0;
  virtual void SetChatRoomListener(VoiceChatRoomListener* l) = 0;
  virtual void SetPlayListener(VoicePlayListener* l) = 0;
  virtual void SetLocationListener(VoiceLocationListener* l) = 0;
  virtual void SetDownloadListener(VoiceDownloadListener* l) = 0;
  // Clears every role whose listener is the object at `object` (its most-derived
  // address); a listener calls this before it dies.
  virtual void RemoveListener(const void* object) = 0;

  virtual int Init(const std::string& appKey, const std::string& appSecret, int serverZone, const std::string& domain,
                   const std::string& backupDomain, const std::string& address, const std::string& backupAddress) = 0;
  virtual int Login(const std::string& userId, const std::string& password, const std::string& token) = 0;
  virtual int JoinChatRoom(const std::string& roomId) = 0;
  // Starts recording a voice message; writes the request id it assigns.
  virtual int StartRecordAudioMessage(const std::string& receiverId, int chatType, std::uint64_t* requestId) = 0;
  virtual int CancleAudioMessage() = 0;
  virtual int StopAndSendAudioMessage(const std::string& extra) = 0;
  virtual int DownloadAudioFile(std::uint64_t requestId, const std::string& savePath) = 0;
  virtual int StartPlayAudio(const std::string& path) = 0;
  virtual int StopPlayAudio() = 0;
  virtual void SetVolume(float volume) = 0;
  virtual int Logout() = 0;

  // The SDK's name of an error code, and of a user status.
  virtual std::string ErrorCodeName(int code) const = 0;
  virtual std::string UserStatusName(int status) const = 0;
};

// The SDK in use: the stand-in unless UseVoiceSdk replaced it.
VoiceSdk& Voice();

// Puts `sdk` in use (a device build's real SDK); nullptr restores the stand-in.
void UseVoiceSdk(std::unique_ptr<VoiceSdk> sdk);

}  // namespace engine::standin
