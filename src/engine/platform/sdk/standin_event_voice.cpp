#include "engine/platform/sdk/standin_event_internal.h"
#include "engine/platform/sdk/voice_standin.h"

namespace engine::standin::detail {
namespace {

// Builds the closure a decoder returns. L ties the listener slot to the argument of `deliver`, so
// a lambda for the wrong role does not compile. Callers spell L out because it cannot be deduced
// from a lambda.
template <class L>
std::function<void()> To(const char* event, L* VoiceListeners::*role, std::function<void(L&)> deliver) {
  // Captures the pointer `event`, not its characters, so the text must outlive the closure; the
  // string literals passed below do.
  return [event, role, deliver] {
    // Looked up when the closure runs, not when the event is decoded, because UseVoiceSdk may swap
    // the SDK in between. With another SDK in use the event is dropped silently.
    if (VoiceStandIn* s = VoiceStandInInUse()) s->Post<L>(event, role, deliver);
  };
}

// Reads one message from a set of fields. It serves both events that are themselves a message
// (recvMessage, download) and the items of a history list.
VoiceMessage Message(const EventFields& f) {
  VoiceMessage m;
  m.requestId = f.U64("requestId");
  // The two fallbacks repeat the member defaults of VoiceMessage: private chat (1) and voice body
  // (5).
  m.chatType = f.IntOr("chatType", kVoiceChatPrivate);
  m.bodyType = f.IntOr("bodyType", kVoiceBodyVoice);
  m.senderId = f.Text("senderId");
  m.receiverId = f.Text("receiverId");
  m.text = f.Text("text");
  m.extra = f.Text("extra");
  m.duration = f.Int("duration");
  m.createTime = f.U32("createTime");
  return m;
}

// Keeps the order of the items. Without items the result is an empty vector, which the history
// events still deliver with their code.
std::vector<VoiceMessage> Messages(const EventFields& f) {
  std::vector<VoiceMessage> out;
  for (const EventFields& item : f.Objects("messages")) out.push_back(Message(item));
  return out;
}

using Login = VoiceLoginListener;
using Msg = VoiceMessageListener;
using Room = VoiceChatRoomListener;
using Play = VoicePlayListener;
using Loc = VoiceLocationListener;
using Down = VoiceDownloadListener;
// These constants name a slot in VoiceListeners, not a listener. The pointer in the slot is read
// at delivery, so a listener replaced after posting gets the event in place of the old one.
constexpr auto kLogin = &VoiceListeners::login;
constexpr auto kMsg = &VoiceListeners::message;
constexpr auto kRoom = &VoiceListeners::room;
constexpr auto kPlay = &VoiceListeners::play;
constexpr auto kLoc = &VoiceListeners::location;
constexpr auto kDown = &VoiceListeners::download;

// The login role: logins, logouts and being logged out elsewhere.
void AddLoginDecoders(std::map<std::string, EventDecoder>& d) {
  d["login"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string user = f.Text("userId");
    return To<Login>("login", kLogin, [=](Login& l) { l.OnLogin(code, user); });
  };
  d["logout"] = [](const EventFields&) { return To<Login>("logout", kLogin, [](Login& l) { l.OnLogout(); }); };
  d["kickOff"] = [](const EventFields&) { return To<Login>("kickOff", kLogin, [](Login& l) { l.OnKickOff(); }); };
}

// The message role, sending: text and audio messages, the recording volume, speech
// recognition.
void AddSendingDecoders(std::map<std::string, EventDecoder>& d) {
  d["sendMessageStatus"] = [](const EventFields& f) {
    std::uint64_t id = f.U64("requestId");
    int code = f.Int("code");
    return To<Msg>("sendMessageStatus", kMsg, [=](Msg& l) { l.OnSendMessageStatus(id, code); });
  };
  d["startSendAudioMessage"] = [](const EventFields& f) {
    std::uint64_t id = f.U64("requestId");
    int code = f.Int("code"), duration = f.Int("duration");
    std::string text = f.Text("text"), path = f.Text("audioPath");
    return To<Msg>("startSendAudioMessage", kMsg,
                   [=](Msg& l) { l.OnStartSendAudioMessage(id, code, text, path, duration); });
  };
  d["sendAudioMessageStatus"] = [](const EventFields& f) {
    std::uint64_t id = f.U64("requestId"), forbidEnd = f.U64("forbidEndTime");
    int code = f.Int("code"), duration = f.Int("duration"), reason = f.Int("reasonType");
    std::uint32_t sendTime = f.U32("sendTime");
    bool forbid = f.Bool("isForbidRoom");
    std::string text = f.Text("text"), path = f.Text("audioPath");
    return To<Msg>("sendAudioMessageStatus", kMsg, [=](Msg& l) {
      l.OnSendAudioMessageStatus(id, code, text, path, duration, sendTime, forbid, reason, forbidEnd);
    });
  };
  d["stopAudioSpeechStatus"] = [](const EventFields& f) {
    int code = f.Int("code"), duration = f.Int("duration"), size = f.Int("fileSize");
    std::uint64_t id = f.U64("requestId");
    std::string down = f.Text("downloadPath"), local = f.Text("localPath"), text = f.Text("text");
    return To<Msg>("stopAudioSpeechStatus", kMsg,
                   [=](Msg& l) { l.OnStopAudioSpeechStatus(code, id, down, duration, size, local, text); });
  };
  d["getRecognizeSpeechText"] = [](const EventFields& f) {
    std::uint64_t id = f.U64("requestId");
    int code = f.Int("code");
    std::string text = f.Text("text");
    return To<Msg>("getRecognizeSpeechText", kMsg, [=](Msg& l) { l.OnGetRecognizeSpeechText(id, code, text); });
  };
  d["recordVolumeChange"] = [](const EventFields& f) {
    int volume = f.Int("volume");
    return To<Msg>("recordVolumeChange", kMsg, [=](Msg& l) { l.OnRecordVolumeChange(volume); });
  };
}

// The message role, receiving: messages that arrive (a received one is kept for its
// download) and the private and room history.
void AddReceivingDecoders(std::map<std::string, EventDecoder>& d) {
  d["recvMessage"] = [](const EventFields& f) {
    VoiceMessage m = Message(f);
    std::string audio = f.Text("audio");
    std::function<void()> post = To<Msg>("recvMessage", kMsg, [=](Msg& l) { l.OnRecvMessage(m); });
    return std::function<void()>([m, audio, post] {
      if (VoiceStandIn* s = VoiceStandInInUse()) s->RememberMessage(m, audio);
      post();
    });
  };
  d["recvNewMessage"] = [](const EventFields& f) {
    int chatType = f.IntOr("chatType", kVoiceChatPrivate);
    std::string target = f.Text("targetId");
    return To<Msg>("recvNewMessage", kMsg, [=](Msg& l) { l.OnRecvNewMessage(chatType, target); });
  };
  d["queryHistoryMessage"] = [](const EventFields& f) {
    int code = f.Int("code"), remain = f.Int("remain");
    std::string target = f.Text("targetId");
    std::vector<VoiceMessage> list = Messages(f);
    return To<Msg>("queryHistoryMessage", kMsg, [=](Msg& l) { l.OnQueryHistoryMessage(code, target, remain, list); });
  };
  d["queryRoomHistoryMessageFromServer"] = [](const EventFields& f) {
    int code = f.Int("code"), remain = f.Int("remain");
    std::string room = f.Text("roomId");
    std::vector<VoiceMessage> list = Messages(f);
    return To<Msg>("queryRoomHistoryMessageFromServer", kMsg,
                   [=](Msg& l) { l.OnQueryRoomHistoryMessageFromServer(code, room, remain, list); });
  };
}

// The message role, moderation: reports, speaking bans and blocked users.
void AddModerationDecoders(std::map<std::string, EventDecoder>& d) {
  d["accusationResultNotify"] = [](const EventFields& f) {
    int result = f.Int("result");
    std::string user = f.Text("userId");
    std::uint32_t time = f.U32("accusationTime");
    return To<Msg>("accusationResultNotify", kMsg, [=](Msg& l) { l.OnAccusationResultNotify(result, user, time); });
  };
  d["getForbiddenSpeakInfo"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::vector<VoiceForbidInfo> list;
    for (const EventFields& item : f.Objects("list"))
      list.push_back({item.Int("channelId"), item.Bool("isForbidRoom"), item.Int("reasonType"), item.U64("endTime")});
    return To<Msg>("getForbiddenSpeakInfo", kMsg, [=](Msg& l) { l.OnGetForbiddenSpeakInfo(code, list); });
  };
  d["blockUser"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string user = f.Text("userId");
    bool block = f.Bool("block");
    return To<Msg>("blockUser", kMsg, [=](Msg& l) { l.OnBlockUser(code, user, block); });
  };
  d["unBlockAllUser"] = [](const EventFields& f) {
    int code = f.Int("code");
    return To<Msg>("unBlockAllUser", kMsg, [=](Msg& l) { l.OnUnBlockAllUser(code); });
  };
  d["getBlockUsers"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::vector<std::string> users = f.Texts("userIds");
    return To<Msg>("getBlockUsers", kMsg, [=](Msg& l) { l.OnGetBlockUsers(code, users); });
  };
}

// The chat room role: joining and leaving rooms, members coming and going.
void AddRoomDecoders(std::map<std::string, EventDecoder>& d) {
  d["joinRoom"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string room = f.Text("roomId");
    return To<Room>("joinRoom", kRoom, [=](Room& l) { l.OnJoinRoom(code, room); });
  };
  d["leaveRoom"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string room = f.Text("roomId");
    return To<Room>("leaveRoom", kRoom, [=](Room& l) { l.OnLeaveRoom(code, room); });
  };
  d["leaveAllRooms"] = [](const EventFields& f) {
    int code = f.Int("code");
    return To<Room>("leaveAllRooms", kRoom, [=](Room& l) { l.OnLeaveAllRooms(code); });
  };
  d["userJoinChatRoom"] = [](const EventFields& f) {
    std::string room = f.Text("roomId"), user = f.Text("userId");
    return To<Room>("userJoinChatRoom", kRoom, [=](Room& l) { l.OnUserJoinChatRoom(room, user); });
  };
  d["userLeaveChatRoom"] = [](const EventFields& f) {
    std::string room = f.Text("roomId"), user = f.Text("userId");
    return To<Room>("userLeaveChatRoom", kRoom, [=](Room& l) { l.OnUserLeaveChatRoom(room, user); });
  };
  d["getRoomMemberCount"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string room = f.Text("roomId");
    std::uint32_t count = f.U32("count");
    return To<Room>("getRoomMemberCount", kRoom, [=](Room& l) { l.OnGetRoomMemberCount(code, room, count); });
  };
}

// The audio playback role.
void AddPlaybackDecoders(std::map<std::string, EventDecoder>& d) {
  d["playCompletion"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string path = f.Text("path");
    return To<Play>("playCompletion", kPlay, [=](Play& l) { l.OnPlayCompletion(code, path); });
  };
  d["getMicrophoneStatus"] = [](const EventFields& f) {
    int status = f.Int("status");
    return To<Play>("getMicrophoneStatus", kPlay, [=](Play& l) { l.OnGetMicrophoneStatus(status); });
  };
}

// The location role.
void AddLocationDecoders(std::map<std::string, EventDecoder>& d) {
  d["updateLocation"] = [](const EventFields& f) {
    int code = f.Int("code");
    double lon = f.Double("longitude"), lat = f.Double("latitude");
    return To<Loc>("updateLocation", kLoc, [=](Loc& l) { l.OnUpdateLocation(code, lon, lat); });
  };
  d["getNearbyObjects"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::vector<std::string> users = f.Texts("userIds");
    return To<Loc>("getNearbyObjects", kLoc, [=](Loc& l) { l.OnGetNearbyObjects(code, users); });
  };
  d["getDistance"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string user = f.Text("userId");
    std::uint32_t distance = f.U32("distance");
    return To<Loc>("getDistance", kLoc, [=](Loc& l) { l.OnGetDistance(code, user, distance); });
  };
}

// The download role: audio files by message and by address.
void AddDownloadDecoders(std::map<std::string, EventDecoder>& d) {
  d["download"] = [](const EventFields& f) {
    int code = f.Int("code");
    VoiceMessage m = Message(f);
    std::string path = f.Text("savePath");
    return To<Down>("download", kDown, [=](Down& l) { l.OnDownload(code, m, path); });
  };
  d["downloadByUrl"] = [](const EventFields& f) {
    int code = f.Int("code");
    std::string url = f.Text("fromUrl"), path = f.Text("savePath");
    return To<Down>("downloadByUrl", kDown, [=](Down& l) { l.OnDownloadByUrl(code, url, path); });
  };
}

// Every voice event by name, one family of the listener roles after another.
std::map<std::string, EventDecoder> MakeDecoders() {
  std::map<std::string, EventDecoder> d;
  AddLoginDecoders(d);
  AddSendingDecoders(d);
  AddReceivingDecoders(d);
  AddModerationDecoders(d);
  AddRoomDecoders(d);
  AddPlaybackDecoders(d);
  AddLocationDecoders(d);
  AddDownloadDecoders(d);
  return d;
}

}  // namespace

const std::map<std::string, EventDecoder>& VoiceDecoders() {
  // Built on the first call and never freed, so the returned reference stays valid even while
  // other statics are destroyed at exit.
  static const auto* m = new std::map<std::string, EventDecoder>(MakeDecoders());
  return *m;
}

}  // namespace engine::standin::detail
