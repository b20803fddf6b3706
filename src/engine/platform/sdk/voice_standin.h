// The stand-in voice-chat SDK for Linux. It keeps the login, room and recording
// state itself and answers like a working voice service, through the event queue:
//   Login        OnLogin(0, user) (answers 7 at once when someone is logged in)
//   JoinChatRoom OnJoinRoom(0, room)
//   Logout       OnLogout
//   StopAndSend  OnStartSendAudioMessage, then OnSendAudioMessageStatus(0, ...); the
//                recording is the WAV file named by the setting sdk.voice.recording,
//                copied to <storage>/<request id>.wav; its recognised text is the
//                setting sdk.voice.recognizedText (default empty)
//   Download     OnDownload(code, message, path) for a message it sent or received
//                (a received message may name its audio file)
//   StartPlay    OnPlayCompletion(0, path) once the WAV file's playing time passed
// <storage> is the setting sdk.voice.storage, else "voice" in the data directory.
// Request ids start above 2^53, so a script that rounds them through a double is
// caught at once. Its own error codes:
//   0 Success, 1 NotInit, 2 NotLogin, 3 ParamInvalid, 4 NoRecording, 5 FileError,
//   6 Busy, 7 AlreadyLogin.
// It never logs the key, the secret, the password or the token.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/sdk/event_queue.h"
#include "engine/platform/sdk/standin_calls.h"
#include "engine/platform/sdk/voice_sdk.h"

namespace engine::standin {

namespace voice_code {
inline constexpr int kNotInit = 1, kNotLogin = 2, kParamInvalid = 3, kNoRecording = 4, kFileError = 5, kBusy = 6;
}

class VoiceStandIn : public VoiceSdk {
 public:
  static constexpr std::uint64_t kFirstRequestId = (std::uint64_t{1} << 53) + 1;

  void SetLoginListener(VoiceLoginListener* l) override;
  void SetMessageListener(VoiceMessageListener* l) override;
  void SetChatRoomListener(VoiceChatRoomListener* l) override;
  void SetPlayListener(VoicePlayListener* l) override;
  void SetLocationListener(VoiceLocationListener* l) override;
  void SetDownloadListener(VoiceDownloadListener* l) override;
  void RemoveListener(const void* object) override;

  int Init(const std::string& appKey, const std::string& appSecret, int serverZone, const std::string& domain,
           const std::string& backupDomain, const std::string& address, const std::string& backupAddress) override;
  int Login(const std::string& userId, const std::string& password, const std::string& token) override;
  int JoinChatRoom(const std::string& roomId) override;
  int StartRecordAudioMessage(const std::string& receiverId, int chatType, std::uint64_t* requestId) override;
  int CancleAudioMessage() override;
  int StopAndSendAudioMessage(const std::string& extra) override;
  int DownloadAudioFile(std::uint64_t requestId, const std::string& savePath) override;
  int StartPlayAudio(const std::string& path) override;
  int StopPlayAudio() override;
  void SetVolume(float volume) override;
  int Logout() override;
  std::string ErrorCodeName(int code) const override;
  std::string UserStatusName(int status) const override;

  // Queues an event for the listener of one role; at delivery it goes to the
  // listener then registered for that role (dropped with a warning when none).
  template <class L>
  void Post(const std::string& event, L* VoiceListeners::*role, std::function<void(L&)> deliver) {
    PostEvent([this, event, role, deliver = std::move(deliver)] {
      L* l = listeners_.*role;
      if (!l) {
        engine::LogWarning("failed to deliver voice SDK event '" + event + "': no listener is registered");
        return;
      }
      deliver(*l);
    });
  }

  // Keeps a message (and the audio file to serve for it; may be empty) so that a
  // later download of its request id finds it.
  void RememberMessage(const VoiceMessage& message, const std::string& audioPath);

  const VoiceListeners& listeners() const { return listeners_; }
  StandInCallLog& callLog() { return log_; }
  std::optional<std::string> loggedInUser() const { return user_; }
  float volume() const { return volume_; }
  // Forgets all state, listeners and recorded calls (tests).
  void Reset();

 private:
  struct Stored {
    VoiceMessage message;
    std::string audioPath;
  };
  struct Recording {
    std::string receiverId;
    int chatType;
    std::uint64_t requestId;
  };
  std::string StorageDir() const;

  VoiceListeners listeners_;
  bool initialised_ = false;
  std::optional<std::string> user_;
  std::set<std::string> rooms_;
  std::optional<Recording> recording_;
  std::uint64_t nextRequestId_ = kFirstRequestId;
  std::map<std::uint64_t, Stored> messages_;
  std::uint64_t playGeneration_ = 0;
  float volume_ = 1;
  StandInCallLog log_{"voice"};
};

// The stand-in when it is the SDK in use, else nullptr.
VoiceStandIn* VoiceStandInInUse();

}  // namespace engine::standin
