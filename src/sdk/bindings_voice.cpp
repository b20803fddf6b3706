// YmChat: its script operations, its listener operations (scripts may call them;
// those that do nothing accept any arguments) and its nine callback properties.
#include <vector>

#include "engine/core/game_object.h"
#include "sdk/bindings_internal.h"
#include "sdk/ym_chat.h"

namespace sdk::bindings {
namespace {

using script::CheckInt;
using script::CheckString;

// The handlers below call this before reading any argument, so a wrong object is the first error
// reported. Script arguments start at slot 2.
YmChat* Self(lua_State* L) { return script::CheckObject<YmChat>(L, 1); }

int Init(lua_State* L) {
  YmChat* c = Self(L);
  // C++ does not fix the order in which a call's arguments are evaluated, so when both texts are
  // bad, either one may be reported. Handlers that need a fixed order read a value in its own
  // statement first.
  c->YmInit(CheckString(L, 2), CheckString(L, 3));
  return 0;
}
int LoginChat(lua_State* L) {
  YmChat* c = Self(L);
  c->YmLoginChat(CheckString(L, 2), CheckString(L, 3));
  return 0;
}
int EnterRoom(lua_State* L) {
  YmChat* c = Self(L);
  c->YmEnterRoom(CheckString(L, 2));
  return 0;
}
int ReadySend(lua_State* L) {
  YmChat* c = Self(L);
  c->YmReadySendAudioMsg(CheckString(L, 2), CheckInt(L, 3));
  return 0;
}
int Cancel(lua_State* L) {
  Self(L)->YmCancleAudioMessage();
  return 0;
}
int BeginSend(lua_State* L) {
  YmChat* c = Self(L);
  // The operation's integer result goes back to the script, unlike YmReadySendAudioMsg, which
  // returns nothing.
  lua_pushinteger(L, c->YmBeginSendAudioMsg(CheckString(L, 2)));
  return 1;
}
int Download(lua_State* L) {
  YmChat* c = Self(L);
  // The id has 64 bits, and a Lua number is a double that is exact for whole numbers only up to
  // 2^53, so it is read with CheckU64 and not CheckInt. Reading it first also means a bad id is
  // reported before a bad path.
  std::uint64_t id = CheckU64(L, 2);
  lua_pushinteger(L, c->YmDownloadAudioFile(id, CheckString(L, 3)));
  return 1;
}
int StartPlay(lua_State* L) {
  YmChat* c = Self(L);
  c->YmStartPlayAudio(CheckString(L, 2));
  return 0;
}
int StopPlay(lua_State* L) {
  Self(L)->YmStopPlayAudio();
  return 0;
}
int SetVolume(lua_State* L) {
  YmChat* c = Self(L);
  // Lua numbers are doubles, so the value is narrowed to the float the member takes. No range is
  // applied at this point.
  c->YmSetVolume(static_cast<float>(script::CheckNumber(L, 2)));
  return 0;
}
int Logout(lua_State* L) {
  Self(L)->YmLogout();
  return 0;
}

// Listener operations that do something.
int OnLogin(lua_State* L) {
  YmChat* c = Self(L);
  c->OnLogin(CheckInt(L, 2), CheckString(L, 3));
  return 0;
}
int OnLogout(lua_State* L) {
  Self(L)->OnLogout();
  return 0;
}
int OnRecvMessage(lua_State* L) {
  YmChat* c = Self(L);
  c->OnRecvMessage(*script::CheckShared<VoiceMessage>(L, 2));
  return 0;
}
// Slots 2 to 6 hold the id, an integer, two texts and an integer, in the order of the member's
// parameters.
int OnStartSend(lua_State* L) {
  YmChat* c = Self(L);
  std::uint64_t id = CheckU64(L, 2);
  c->OnStartSendAudioMessage(id, CheckInt(L, 3), CheckString(L, 4), CheckString(L, 5), CheckInt(L, 6));
  return 0;
}
// Only the request id and the code are used; the other arguments may be left out.
int OnSendStatus(lua_State* L) {
  YmChat* c = Self(L);
  std::uint64_t id = CheckU64(L, 2);
  // Empty and zero values fill the rest of the member's parameter list; slots after 3 are not
  // read.
  c->OnSendAudioMessageStatus(id, CheckInt(L, 3), {}, {}, 0, 0, false, 0, 0);
  return 0;
}
// Takes a code and a Lua array of VoiceForbidInfo records, and builds the vector that the member
// expects.
int OnForbidden(lua_State* L) {
  YmChat* c = Self(L);
  int code = CheckInt(L, 2);
  script::CheckTable(L, 3);
  std::vector<VoiceForbidInfo> list;
  // Lua arrays start at 1, and the length is read once. An empty table gives n = 0, so the member
  // is still called, with an empty list.
  for (int i = 1, n = static_cast<int>(lua_objlen(L, 3)); i <= n; ++i) {
    lua_rawgeti(L, 3, i);
    // The element was just pushed, so lua_gettop gives its absolute slot: 4 when the script passed
    // exactly three values, the object included. The record is copied into the list before the pop
    // takes the element off the stack.
    list.push_back(*script::CheckShared<VoiceForbidInfo>(L, lua_gettop(L)));
    // Keeps the stack level from growing by one slot per element.
    lua_pop(L, 1);
  }
  c->OnGetForbiddenSpeakInfo(code, list);
  return 0;
}
int OnJoinRoom(lua_State* L) {
  YmChat* c = Self(L);
  c->OnJoinRoom(CheckInt(L, 2), CheckString(L, 3));
  return 0;
}
int OnPlayCompletion(lua_State* L) {
  YmChat* c = Self(L);
  c->OnPlayCompletion(CheckInt(L, 2), CheckString(L, 3));
  return 0;
}
int OnDownload(lua_State* L) {
  YmChat* c = Self(L);
  // Read on its own so that a bad code is reported before a bad record or text.
  int code = CheckInt(L, 2);
  c->OnDownload(code, *script::CheckShared<VoiceMessage>(L, 3), CheckString(L, 4));
  return 0;
}
int OnGetUserInfo(lua_State* L) {
  YmChat* c = Self(L);
  int code = CheckInt(L, 2);
  c->OnGetUserInfo(code, CheckString(L, 3), *script::CheckShared<VoiceUserInfo>(L, 4));
  return 0;
}
int OnQueryUserStatus(lua_State* L) {
  YmChat* c = Self(L);
  int code = CheckInt(L, 2);
  c->OnQueryUserStatus(code, CheckString(L, 3), CheckInt(L, 4));
  return 0;
}
// The listener operations that do nothing.
int Nothing(lua_State* L) {
  // The result is dropped, but the check still matters: calling a listener that does nothing on a
  // wrong object fails like the other operations do.
  Self(L);
  return 0;
}

}  // namespace

void RegisterVoice(lua_State* L) {
  script::ClassBuilder b(L, "YmChat", "Component");
  // Gives the class its way to add a YmChat to a game object and its way to find one there.
  b.For<YmChat>().Component([](engine::GameObject* go) -> engine::Component* { return go->AddComponent<YmChat>(); },
                            [](engine::GameObject* go) -> engine::Component* { return go->GetComponent<YmChat>(); });
  // The strings are YmChat's own member names, while the handlers have shorter ones:
  // `YmCancleAudioMessage` runs Cancel. Scripts depend on the strings, so they must keep their
  // spelling; the handlers can be renamed freely.
  b.Method("YmInit", Init)
      .Method("YmLoginChat", LoginChat)
      .Method("YmEnterRoom", EnterRoom)
      .Method("YmReadySendAudioMsg", ReadySend)
      .Method("YmCancleAudioMessage", Cancel)
      .Method("YmBeginSendAudioMsg", BeginSend)
      .Method("YmDownloadAudioFile", Download)
      .Method("YmStartPlayAudio", StartPlay)
      .Method("YmStopPlayAudio", StopPlay)
      .Method("YmSetVolume", SetVolume)
      .Method("YmLogout", Logout)
      .Method("OnLogin", OnLogin)
      .Method("OnLogout", OnLogout)
      .Method("OnRecvMessage", OnRecvMessage)
      .Method("OnStartSendAudioMessage", OnStartSend)
      .Method("OnSendAudioMessageStatus", OnSendStatus)
      .Method("OnGetForbiddenSpeakInfo", OnForbidden)
      .Method("OnJoinRoom", OnJoinRoom)
      .Method("OnPlayCompletion", OnPlayCompletion)
      .Method("OnDownload", OnDownload)
      .Method("OnGetUserInfo", OnGetUserInfo)
      .Method("OnQueryUserStatus", OnQueryUserStatus);
  // One handler serves all these names, since it does not need to know which was called. A
  // listener that is to do something must leave this list and get its own handler in the chain
  // above.
  for (const char* name :
       {"OnKickOff", "OnSendMessageStatus", "OnQueryHistoryMessage", "OnQueryRoomHistoryMessageFromServer",
        "OnStopAudioSpeechStatus", "OnRecvNewMessage", "OnAccusationResultNotify", "OnGetRecognizeSpeechText",
        "OnBlockUser", "OnUnBlockAllUser", "OnGetBlockUsers", "OnRecordVolumeChange", "OnLeaveRoom",
        "OnLeaveAllRooms", "OnUserJoinChatRoom", "OnUserLeaveChatRoom", "OnGetRoomMemberCount",
        "OnGetMicrophoneStatus", "OnUpdateLocation", "OnGetNearbyObjects", "OnGetDistance", "OnDownloadByUrl",
        "OnTranslateTextComplete", "OnGetContact"})
    b.Method(name, Nothing);
  // Each string repeats its member's name, so scripts and C++ use the same word for a callback. As
  // with the record fields, the compiler does not compare the two.
  Callback<&YmChat::loginCb>(b, "loginCb");
  Callback<&YmChat::logoutCb>(b, "logoutCb");
  Callback<&YmChat::enterRoomCb>(b, "enterRoomCb");
  Callback<&YmChat::readySendAudioCb>(b, "readySendAudioCb");
  Callback<&YmChat::beginSendAudioCb>(b, "beginSendAudioCb");
  Callback<&YmChat::sendAudioStatusCb>(b, "sendAudioStatusCb");
  Callback<&YmChat::recvMsgCb>(b, "recvMsgCb");
  Callback<&YmChat::downAudioCb>(b, "downAudioCb");
  Callback<&YmChat::playAudioComplete>(b, "playAudioComplete");
}

}  // namespace sdk::bindings
