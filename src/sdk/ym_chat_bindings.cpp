// YmChat: its script operations, its listener operations (scripts may call them;
// those that do nothing accept any arguments) and its nine callback properties.
// Request ids are uint64_t cdata (sdk/script_u64.h).
#include <vector>

#include "script/adapt.h"
#include "sdk/bindings_internal.h"
#include "sdk/script_u64.h"
#include "sdk/ym_chat.h"

namespace sdk::bindings {
namespace {

using script::Fn;

// Unwraps the script's U64, because YmDownloadAudioFile takes a plain std::uint64_t.
int Download(YmChat& c, U64 id, const std::string& savePath) { return c.YmDownloadAudioFile(id.value, savePath); }
// Unwraps the id and then takes the same path as a real SDK event, so a script that calls it
// triggers its own beginSendAudioCb with a new YmStartSendData.
void OnStartSend(YmChat& c, U64 id, int code, const std::string& text, const std::string& audioPath, int duration) {
  c.OnStartSendAudioMessage(id.value, code, text, audioPath, duration);
}
// Only the request id and the code are used; the other arguments may be left out.
int OnSendStatus(lua_State* L) {
  // Reads the Lua stack directly so that trailing arguments can be missing. The object is at index
  // 1, which puts the request id at 2 and the code at 3.
  YmChat* c = script::Check<YmChat*>(L, 1);
  std::uint64_t id = CheckU64(L, 2);
  // The empty texts, zeros and false are fillers for parameters that the handler leaves unnamed.
  // If it ever starts to use one of them, this call must read the real value from the stack.
  c->OnSendAudioMessageStatus(id, script::Check<int>(L, 3), {}, {}, 0, 0, false, 0, 0);
  return 0;
}
// Scripts hand over pointers to their records while the handler takes a list of values, so each
// record is copied into a temporary list that lives until the handler returns.
void OnForbidden(YmChat& c, int code, const std::vector<engine::standin::VoiceForbidInfo*>& infos) {
  std::vector<engine::standin::VoiceForbidInfo> list;
  for (const engine::standin::VoiceForbidInfo* info : infos) list.push_back(*info);
  c.OnGetForbiddenSpeakInfo(code, list);
}
// The listener operations that do nothing.
int Nothing(lua_State* L) {
  // Checks the object alone and never looks at the arguments after it. Returning 0 tells Lua that
  // there are no results.
  script::Check<YmChat*>(L, 1);
  return 0;
}

}  // namespace

// Binds a member function directly where its parameters suit scripts, and through an adapter from
// above where an id or a list has to be converted first. OnSendAudioMessageStatus has an adapter
// so that its unused arguments stay optional.
void RegisterVoice(lua_State* L) {
  script::ClassBuilder<YmChat, engine::Component> b(L, "YmChat");
  b.Component()
      .Method("YmInit", Fn<&YmChat::YmInit>)
      .Method("YmLoginChat", Fn<&YmChat::YmLoginChat>)
      .Method("YmEnterRoom", Fn<&YmChat::YmEnterRoom>)
      .Method("YmReadySendAudioMsg", Fn<&YmChat::YmReadySendAudioMsg>)
      .Method("YmCancleAudioMessage", Fn<&YmChat::YmCancleAudioMessage>)
      .Method("YmBeginSendAudioMsg", Fn<&YmChat::YmBeginSendAudioMsg>)
      .Method("YmDownloadAudioFile", Fn<&Download>)
      .Method("YmStartPlayAudio", Fn<&YmChat::YmStartPlayAudio>)
      .Method("YmStopPlayAudio", Fn<&YmChat::YmStopPlayAudio>)
      .Method("YmSetVolume", Fn<&YmChat::YmSetVolume>)
      .Method("YmLogout", Fn<&YmChat::YmLogout>)
      .Method("OnLogin", Fn<&YmChat::OnLogin>)
      .Method("OnLogout", Fn<&YmChat::OnLogout>)
      .Method("OnRecvMessage", Fn<&YmChat::OnRecvMessage>)
      .Method("OnStartSendAudioMessage", Fn<&OnStartSend>)
      .Method("OnSendAudioMessageStatus", Fn<&OnSendStatus>)
      .Method("OnGetForbiddenSpeakInfo", Fn<&OnForbidden>)
      .Method("OnJoinRoom", Fn<&YmChat::OnJoinRoom>)
      .Method("OnPlayCompletion", Fn<&YmChat::OnPlayCompletion>)
      .Method("OnDownload", Fn<&YmChat::OnDownload>)
      .Method("OnGetUserInfo", Fn<&YmChat::OnGetUserInfo>)
      .Method("OnQueryUserStatus", Fn<&YmChat::OnQueryUserStatus>);
  // These names share one function, so calling them from a script never reaches the YmChat method
  // of the same name. When one of those methods gains a body, take its name out of this list and
  // bind the method above, or script calls will go on doing nothing.
  for (const char* name : {"OnKickOff",
                           "OnSendMessageStatus",
                           "OnQueryHistoryMessage",
                           "OnQueryRoomHistoryMessageFromServer",
                           "OnStopAudioSpeechStatus",
                           "OnRecvNewMessage",
                           "OnAccusationResultNotify",
                           "OnGetRecognizeSpeechText",
                           "OnBlockUser",
                           "OnUnBlockAllUser",
                           "OnGetBlockUsers",
                           "OnRecordVolumeChange",
                           "OnLeaveRoom",
                           "OnLeaveAllRooms",
                           "OnUserJoinChatRoom",
                           "OnUserLeaveChatRoom",
                           "OnGetRoomMemberCount",
                           "OnGetMicrophoneStatus",
                           "OnUpdateLocation",
                           "OnGetNearbyObjects",
                           "OnGetDistance",
                           "OnDownloadByUrl",
                           "OnTranslateTextComplete",
                           "OnGetContact"})
    b.Method(name, Fn<&Nothing>);
  // Each property is bound to the field itself, so a callback that a script assigns is used from
  // the next event on, and replacing it needs no new registration. OnDestroy empties these same
  // fields.
  b.Property("loginCb", script::Field<&YmChat::loginCb>)
      .Property("logoutCb", script::Field<&YmChat::logoutCb>)
      .Property("enterRoomCb", script::Field<&YmChat::enterRoomCb>)
      .Property("readySendAudioCb", script::Field<&YmChat::readySendAudioCb>)
      .Property("beginSendAudioCb", script::Field<&YmChat::beginSendAudioCb>)
      .Property("sendAudioStatusCb", script::Field<&YmChat::sendAudioStatusCb>)
      .Property("recvMsgCb", script::Field<&YmChat::recvMsgCb>)
      .Property("downAudioCb", script::Field<&YmChat::downAudioCb>)
      .Property("playAudioComplete", script::Field<&YmChat::playAudioComplete>);
}

}  // namespace sdk::bindings
