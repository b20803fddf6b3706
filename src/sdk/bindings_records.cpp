// Script classes of the SDK records: every field a read-write property, `New()`
// for a record with its defaults.
#include "engine/platform/sdk/channel_sdk.h"
#include "engine/platform/sdk/voice_sdk.h"
#include "sdk/bindings_internal.h"
#include "sdk/ym_start_send_data.h"

namespace sdk::bindings {

using script::ClassBuilder;

// The braces end each builder before the next class starts and let every block reuse the name `b`.
// Within a block, For names the C++ type before its fields are added. The compiler checks the
// member pointer but not the string beside it, so a wrong string still builds and gives scripts a
// property under another name.
void RegisterRecords(lua_State* L) {
  {
    ClassBuilder b(L, "ChannelOrder");
    // NewRecord calls make_shared with no arguments, so each `New()` gives a separate record.
    // Unless the type has a constructor of its own, plain fields without a default start at zero.
    b.For<ChannelOrder>().Constructor(NewRecord<ChannelOrder>);
    Field<&ChannelOrder::goodsId>(b, "goodsId");
    Field<&ChannelOrder::goodsName>(b, "goodsName");
    Field<&ChannelOrder::goodsDesc>(b, "goodsDesc");
    Field<&ChannelOrder::quantifier>(b, "quantifier");
    Field<&ChannelOrder::cpOrderId>(b, "cpOrderId");
    Field<&ChannelOrder::callbackUrl>(b, "callbackUrl");
    Field<&ChannelOrder::extrasParams>(b, "extrasParams");
    Field<&ChannelOrder::price>(b, "price");
    Field<&ChannelOrder::amount>(b, "amount");
    Field<&ChannelOrder::count>(b, "count");
  }
  {
    // Several names here are close but stand for different members: fightPower and rolePower,
    // profession and professionId, guildId and guildRoleId. Compare the string with the member on
    // the same line when changing one. The channel operation onCreatRole takes text, so this
    // record is not its argument.
    ClassBuilder b(L, "ChannelRole");
    b.For<ChannelRole>().Constructor(NewRecord<ChannelRole>);
    Field<&ChannelRole::serverName>(b, "serverName");
    Field<&ChannelRole::serverId>(b, "serverId");
    Field<&ChannelRole::roleName>(b, "roleName");
    Field<&ChannelRole::roleId>(b, "roleId");
    Field<&ChannelRole::roleBalance>(b, "roleBalance");
    Field<&ChannelRole::vipLevel>(b, "vipLevel");
    Field<&ChannelRole::roleLevel>(b, "roleLevel");
    Field<&ChannelRole::guildName>(b, "guildName");
    Field<&ChannelRole::roleCreateTime>(b, "roleCreateTime");
    Field<&ChannelRole::fightPower>(b, "fightPower");
    Field<&ChannelRole::profession>(b, "profession");
    Field<&ChannelRole::gender>(b, "gender");
    Field<&ChannelRole::rolePower>(b, "rolePower");
    Field<&ChannelRole::guildId>(b, "guildId");
    Field<&ChannelRole::professionId>(b, "professionId");
    Field<&ChannelRole::guildRoleId>(b, "guildRoleId");
    Field<&ChannelRole::guildRoleName>(b, "guildRoleName");
    Field<&ChannelRole::friendList>(b, "friendList");
  }
  {
    // imagePath and imageUrl are separate members, and setting one through its property leaves the
    // other as it was. The channel operation onCallSDKShare takes no argument, so a record of this
    // class is not passed through it.
    ClassBuilder b(L, "ChannelShare");
    b.For<ChannelShare>().Constructor(NewRecord<ChannelShare>);
    Field<&ChannelShare::title>(b, "title");
    Field<&ChannelShare::content>(b, "content");
    Field<&ChannelShare::imagePath>(b, "imagePath");
    Field<&ChannelShare::imageUrl>(b, "imageUrl");
    Field<&ChannelShare::linkUrl>(b, "linkUrl");
    Field<&ChannelShare::shareType>(b, "shareType");
    Field<&ChannelShare::shareTarget>(b, "shareTarget");
    Field<&ChannelShare::extra>(b, "extra");
  }
  {
    // The argument of onLoginSuccess and onSwitchAccountSuccess. A script can make one with
    // `New()`, fill it in and call either listener itself.
    ClassBuilder b(L, "ChannelUser");
    b.For<ChannelUser>().Constructor(NewRecord<ChannelUser>);
    Field<&ChannelUser::uid>(b, "uid");
    Field<&ChannelUser::userName>(b, "userName");
    Field<&ChannelUser::token>(b, "token");
    Field<&ChannelUser::errMsg>(b, "errMsg");
  }
  {
    // The argument of onInitFailed and onLoginFailed; the pay listeners take ChannelPayResult even
    // on failure.
    ClassBuilder b(L, "ChannelError");
    b.For<ChannelError>().Constructor(NewRecord<ChannelError>);
    Field<&ChannelError::msg>(b, "msg");
  }
  {
    // One class serves onPaySuccess, onPayFailed and onPayCancel, so the outcome is told by which
    // listener is called and not by a field here.
    ClassBuilder b(L, "ChannelPayResult");
    b.For<ChannelPayResult>().Constructor(NewRecord<ChannelPayResult>);
    Field<&ChannelPayResult::orderId>(b, "orderId");
    Field<&ChannelPayResult::cpOrderId>(b, "cpOrderId");
    Field<&ChannelPayResult::extraParam>(b, "extraParam");
  }
  {
    // Read by YmChat's OnRecvMessage from slot 2 and by its OnDownload from slot 3, after the
    // code.
    ClassBuilder b(L, "VoiceMessage");
    b.For<VoiceMessage>().Constructor(NewRecord<VoiceMessage>);
    Field<&VoiceMessage::requestId>(b, "requestId");
    Field<&VoiceMessage::chatType>(b, "chatType");
    Field<&VoiceMessage::bodyType>(b, "bodyType");
    Field<&VoiceMessage::senderId>(b, "senderId");
    Field<&VoiceMessage::receiverId>(b, "receiverId");
    Field<&VoiceMessage::text>(b, "text");
    Field<&VoiceMessage::extra>(b, "extra");
    Field<&VoiceMessage::duration>(b, "duration");
    Field<&VoiceMessage::createTime>(b, "createTime");
  }
  {
    // YmChat's OnGetForbiddenSpeakInfo takes a Lua array of these and copies each one, so changing
    // a record after the call does not alter the list that was passed.
    ClassBuilder b(L, "VoiceForbidInfo");
    b.For<VoiceForbidInfo>().Constructor(NewRecord<VoiceForbidInfo>);
    Field<&VoiceForbidInfo::channelId>(b, "channelId");
    Field<&VoiceForbidInfo::isForbidRoom>(b, "isForbidRoom");
    Field<&VoiceForbidInfo::reasonType>(b, "reasonType");
    Field<&VoiceForbidInfo::endTime>(b, "endTime");
  }
  {
    // YmChat's OnGetUserInfo expects this in slot 4, after the code and a text.
    ClassBuilder b(L, "VoiceUserInfo");
    b.For<VoiceUserInfo>().Constructor(NewRecord<VoiceUserInfo>);
    Field<&VoiceUserInfo::nickName>(b, "nickName");
    Field<&VoiceUserInfo::level>(b, "level");
    Field<&VoiceUserInfo::vipLevel>(b, "vipLevel");
    Field<&VoiceUserInfo::extra>(b, "extra");
  }
  {
    // Property names are case-sensitive in Lua, and this class differs from VoiceMessage:
    // `requestID` here, `requestId` there.
    ClassBuilder b(L, "YmStartSendData");
    b.For<YmStartSendData>().Constructor(NewRecord<YmStartSendData>);
    Field<&YmStartSendData::requestID>(b, "requestID");
    Field<&YmStartSendData::errorcode>(b, "errorcode");
    Field<&YmStartSendData::strText>(b, "strText");
    Field<&YmStartSendData::strAudioPath>(b, "strAudioPath");
    Field<&YmStartSendData::duration>(b, "duration");
  }
}

}  // namespace sdk::bindings
