#include "engine/platform/sdk/voice_standin.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/run_state.h"
#include "engine/platform/device.h"
#include "engine/platform/sdk/sdk_settings.h"
#include "engine/platform/sdk/wav_file.h"

namespace engine::standin {
namespace {

// 64 MiB (67108864 bytes), the most audio read into memory at once; a file of exactly this size
// still passes.
constexpr std::size_t kAudioLimit = 64u << 20;

std::unique_ptr<VoiceSdk>& Installed() {
  static auto* p = new std::unique_ptr<VoiceSdk>;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { p->reset(); });
  return *p;
}

// A reset clears this object in place, so the `this` held by events still queued keeps pointing at
// a live object.
VoiceStandIn& TheStandIn() {
  static auto* s = new VoiceStandIn;
  [[maybe_unused]] static const bool reset = engine::OnRunReset([] { s->Reset(); });
  return *s;
}

template <class L>
void Forget(L*& role, const void* object) {
  // An object filling several roles can have a different base address in each; the cast yields its
  // most-derived address, so every one of them matches. The cast reads the registered object's
  // type information, so that object must still be alive.
  if (role && dynamic_cast<const void*>(role) == object) role = nullptr;
}

std::uint32_t UnixNow() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Writes `bytes` as the whole file; a failure with the reason alone.
engine::Status WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The flush makes buffered write errors show up here, before success is reported.
  if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    return engine::Status::Failure("it cannot be written");
  }
  return engine::Status::Ok();
}

// Reads the WAVE file at `path` into `*bytes` and its playing time into `*seconds`.
engine::Status ReadWav(const std::string& path, std::string* bytes, double* seconds) {
  engine::Status status = ReadSmallFile(path, kAudioLimit, bytes);
  return status.ok() ? WavSeconds(*bytes, seconds) : status;
}

}  // namespace

VoiceSdk& Voice() {
  if (auto& p = Installed()) return *p;
  return TheStandIn();
}

// Assigning destroys the SDK installed before, so a reference to it from Voice() must not be kept
// across this call.
void UseVoiceSdk(std::unique_ptr<VoiceSdk> sdk) { Installed() = std::move(sdk); }

VoiceStandIn* VoiceStandInInUse() { return Installed() ? nullptr : &TheStandIn(); }

void VoiceStandIn::SetLoginListener(VoiceLoginListener* l) { listeners_.login = l; }
void VoiceStandIn::SetMessageListener(VoiceMessageListener* l) { listeners_.message = l; }
void VoiceStandIn::SetChatRoomListener(VoiceChatRoomListener* l) { listeners_.room = l; }
void VoiceStandIn::SetPlayListener(VoicePlayListener* l) { listeners_.play = l; }
void VoiceStandIn::SetLocationListener(VoiceLocationListener* l) { listeners_.location = l; }
void VoiceStandIn::SetDownloadListener(VoiceDownloadListener* l) { listeners_.download = l; }

void VoiceStandIn::RemoveListener(const void* object) {
  Forget(listeners_.login, object);
  Forget(listeners_.message, object);
  Forget(listeners_.room, object);
  Forget(listeners_.play, object);
  Forget(listeners_.location, object);
  Forget(listeners_.download, object);
}

int VoiceStandIn::Init(const std::string& appKey, const std::string& appSecret, int serverZone, const std::string&,
                       const std::string&, const std::string&, const std::string&) {
  log_.Record("init", "zone=" + std::to_string(serverZone));
  // A refused call leaves initialised_ as it was, so an earlier successful Init still counts.
  if (appKey.empty() || appSecret.empty()) return voice_code::kParamInvalid;
  initialised_ = true;
  return kVoiceSuccess;
}

int VoiceStandIn::Login(const std::string& userId, const std::string&, const std::string&) {
  log_.Record("login", "userId=" + userId);
  if (!initialised_) return voice_code::kNotInit;
  if (user_) return kVoiceAlreadyLogin;
  if (userId.empty()) return voice_code::kParamInvalid;
  // The user counts as logged in from here, before OnLogin is delivered, so JoinChatRoom may
  // follow directly.
  user_ = userId;
  Post<VoiceLoginListener>("login", &VoiceListeners::login,
                           [userId](VoiceLoginListener& l) { l.OnLogin(kVoiceSuccess, userId); });
  return kVoiceSuccess;
}

int VoiceStandIn::JoinChatRoom(const std::string& roomId) {
  log_.Record("joinRoom", "roomId=" + roomId);
  if (!user_) return voice_code::kNotLogin;
  if (roomId.empty()) return voice_code::kParamInvalid;
  rooms_.insert(roomId);
  Post<VoiceChatRoomListener>("joinRoom", &VoiceListeners::room,
                              [roomId](VoiceChatRoomListener& l) { l.OnJoinRoom(kVoiceSuccess, roomId); });
  return kVoiceSuccess;
}

// `requestId` must not be null: it is zeroed before the checks, so a refused call leaves 0 and not
// a stale id.
int VoiceStandIn::StartRecordAudioMessage(const std::string& receiverId, int chatType, std::uint64_t* requestId) {
  log_.Record("startRecord", "receiverId=" + receiverId + " chatType=" + std::to_string(chatType));
  *requestId = 0;
  if (!user_) return voice_code::kNotLogin;
  if (receiverId.empty() || (chatType != kVoiceChatPrivate && chatType != kVoiceChatRoom))
    return voice_code::kParamInvalid;
  if (recording_) return voice_code::kBusy;
  // The first id is 9007199254740993, which a double would round to 9007199254740992. A cancelled
  // or failed recording leaves a gap, as its id is not handed out again before Reset.
  recording_ = Recording{receiverId, chatType, nextRequestId_++};
  *requestId = recording_->requestId;
  return kVoiceSuccess;
}

int VoiceStandIn::CancleAudioMessage() {
  log_.Record("cancelRecord");
  if (!recording_) return voice_code::kNoRecording;
  recording_.reset();
  return kVoiceSuccess;
}

int VoiceStandIn::StopAndSendAudioMessage(const std::string& extra) {
  log_.Record("stopAndSend");
  if (!recording_) return voice_code::kNoRecording;
  // The recording ends before any file work, so a failure below loses it but leaves the SDK ready
  // for a new one instead of answering kBusy.
  Recording rec = *recording_;
  recording_.reset();
  std::optional<std::string> source = Setting("sdk.voice.recording");
  std::string bytes;
  double seconds = 0;
  if (!source) {
    engine::LogWarning("failed to record voice message: the setting sdk.voice.recording names no WAV file");
    return voice_code::kFileError;
  }
  if (engine::Status status = ReadWav(*source, &bytes, &seconds); !status.ok()) {
    engine::LogWarning("failed to record voice message from '" + *source + "': " + status.message());
    return voice_code::kFileError;
  }
  std::error_code ec;
  // The error code is not examined because a directory that could not be made shows up as a
  // failure in WriteFile.
  std::filesystem::create_directories(StorageDir(), ec);
  std::string path = StorageDir() + "/" + std::to_string(rec.requestId) + ".wav";
  if (engine::Status status = WriteFile(path, bytes); !status.ok()) {
    engine::LogWarning("failed to store voice message '" + path + "': " + status.message());
    return voice_code::kFileError;
  }
  VoiceMessage m;
  m.requestId = rec.requestId;
  m.chatType = rec.chatType;
  m.bodyType = kVoiceBodyVoice;
  // user_ has a value whenever recording_ does: recording starts only after login, and Logout and
  // Reset clear both.
  m.senderId = *user_;
  m.receiverId = rec.receiverId;
  m.text = SettingOr("sdk.voice.recognizedText", "");
  m.extra = extra;
  // Rounds up to whole seconds, so 2.1 becomes 3, 2.0 stays 2 and an empty data chunk gives 0.
  m.duration = seconds > 0 ? static_cast<int>(std::ceil(seconds)) : 0;
  m.createTime = UnixNow();
  RememberMessage(m, path);
  Post<VoiceMessageListener>("startSendAudioMessage", &VoiceListeners::message, [m, path](VoiceMessageListener& l) {
    l.OnStartSendAudioMessage(m.requestId, kVoiceSuccess, m.text, path, m.duration);
  });
  Post<VoiceMessageListener>("sendAudioMessageStatus", &VoiceListeners::message, [m, path](VoiceMessageListener& l) {
    l.OnSendAudioMessageStatus(m.requestId, kVoiceSuccess, m.text, path, m.duration, m.createTime, false, 0, 0);
  });
  return kVoiceSuccess;
}

// Bad state or arguments are answered by the return code alone. A file error is reported through
// OnDownload instead, while the call itself still returns success.
int VoiceStandIn::DownloadAudioFile(std::uint64_t requestId, const std::string& savePath) {
  log_.Record("download", "requestId=" + std::to_string(requestId) + " path=" + savePath);
  if (!user_) return voice_code::kNotLogin;
  auto it = messages_.find(requestId);
  if (it == messages_.end() || savePath.empty()) return voice_code::kParamInvalid;
  const Stored& stored = it->second;
  std::string bytes;
  engine::Status status = stored.audioPath.empty() ? engine::Status::Failure("the message has no audio")
                                                   : ReadSmallFile(stored.audioPath, kAudioLimit, &bytes);
  if (status.ok()) status = WriteFile(savePath, bytes);
  const int code = status.ok() ? kVoiceSuccess : voice_code::kFileError;
  if (!status.ok()) engine::LogWarning("failed to download voice message to '" + savePath + "': " + status.message());
  VoiceMessage m = stored.message;
  Post<VoiceDownloadListener>("download", &VoiceListeners::download,
                              [code, m, savePath](VoiceDownloadListener& l) { l.OnDownload(code, m, savePath); });
  return kVoiceSuccess;
}

int VoiceStandIn::StartPlayAudio(const std::string& path) {
  log_.Record("startPlay", "path=" + path);
  std::string bytes;
  double seconds = 0;
  // Advancing the generation before the file is read means that even a failed start silences the
  // playback before it.
  std::uint64_t generation = ++playGeneration_;
  if (engine::Status status = ReadWav(path, &bytes, &seconds); !status.ok()) {
    engine::LogWarning("failed to play '" + path + "': " + status.message());
    Post<VoicePlayListener>("playCompletion", &VoiceListeners::play,
                            [path](VoicePlayListener& l) { l.OnPlayCompletion(voice_code::kFileError, path); });
    return voice_code::kFileError;
  }
  // Each completion remembers its own generation. If playback 1 is replaced by playback 2, the
  // first event finds 1 != 2 and stays silent. It bypasses Post, so a missing listener causes no
  // warning.
  PostEventAfter(seconds, [this, generation, path] {
    if (generation != playGeneration_) return;  // stopped or replaced since
    if (VoicePlayListener* l = listeners_.play) l->OnPlayCompletion(kVoiceSuccess, path);
  });
  return kVoiceSuccess;
}

int VoiceStandIn::StopPlayAudio() {
  log_.Record("stopPlay");
  ++playGeneration_;
  return kVoiceSuccess;
}

void VoiceStandIn::SetVolume(float volume) {
  log_.Record("setVolume", "volume=" + std::to_string(volume));
  volume_ = volume;
}

// Initialisation, remembered messages and a running playback survive a logout, so Login can follow
// without another Init.
int VoiceStandIn::Logout() {
  log_.Record("logout");
  if (!user_) return voice_code::kNotLogin;
  user_.reset();
  rooms_.clear();
  recording_.reset();
  Post<VoiceLoginListener>("logout", &VoiceListeners::login, [](VoiceLoginListener& l) { l.OnLogout(); });
  return kVoiceSuccess;
}

std::string VoiceStandIn::ErrorCodeName(int code) const {
  // The index is the code itself, so the order must match voice_code, with kVoiceSuccess first and
  // kVoiceAlreadyLogin last.
  static const char* const kNames[] = {"Success",     "NotInit",   "NotLogin", "ParamInvalid",
                                       "NoRecording", "FileError", "Busy",     "AlreadyLogin"};
  if (code >= 0 && code < static_cast<int>(std::size(kNames))) return kNames[code];
  return std::to_string(code);
}

std::string VoiceStandIn::UserStatusName(int status) const {
  if (status == 0) return "Online";
  if (status == 1) return "Offline";
  return std::to_string(status);
}

void VoiceStandIn::RememberMessage(const VoiceMessage& message, const std::string& audioPath) {
  messages_[message.requestId] = Stored{message, audioPath};
}

// Without the setting or a data path it uses the system's temporary directory, or /tmp if that
// lookup fails.
std::string VoiceStandIn::StorageDir() const {
  if (std::optional<std::string> dir = Setting("sdk.voice.storage")) return *dir;
  const std::string& data = engine::Device().persistentDataPath;
  if (!data.empty()) return data + "/voice";
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  return (ec ? std::filesystem::path("/tmp") : tmp).string() + "/conch-voice";
}

void VoiceStandIn::Reset() {
  listeners_ = {};
  initialised_ = false;
  user_.reset();
  rooms_.clear();
  recording_.reset();
  nextRequestId_ = kFirstRequestId;
  messages_.clear();
  // Advanced and not zeroed: after a return to 0 the next playback would be generation 1 again,
  // and an old completion still waiting with 1 would pass as its own.
  ++playGeneration_;
  volume_ = 1;
  log_.Clear();
}

}  // namespace engine::standin
