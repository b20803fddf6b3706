// Script classes of the SDK records: every field a read-write property, `New()`
// for a record with its defaults.
#include "engine/platform/sdk/channel_sdk.h"
#include "engine/platform/sdk/voice_sdk.h"
#include "script/adapt.h"
#include "sdk/bindings_internal.h"
#include "sdk/script_u64.h"
#include "sdk/ym_start_send_data.h"

namespace sdk::bindings {

using script::ClassBuilder;
using script::Field;

namespace {

// The records that the channel SDK's log-in, payment and share calls take and
// hand back.
void RegisterChannelRecords(lua_State* L) {
  {
    ClassBuilder<ChannelOrder> b(L, "ChannelOrder");
    b.Constructor(script::Fn<&NewRecord<ChannelOrder>>);
    b.Property("goodsId", Field<&ChannelOrder::goodsId>);
    b.Property("goodsName", Field<&ChannelOrder::goodsName>);
    b.Property("goodsDesc", Field<&ChannelOrder::goodsDesc>);
    b.Property("quantifier", Field<&ChannelOrder::quantifier>);
    b.Property("cpOrderId", Field<&ChannelOrder::cpOrderId>);
    b.Property("callbackUrl", Field<&ChannelOrder::callbackUrl>);
    b.Property("extrasParams", Field<&ChannelOrder::extrasParams>);
    b.Property("price", Field<&ChannelOrder::price>);
    b.Property("amount", Field<&ChannelOrder::amount>);
    b.Property("count", Field<&ChannelOrder::count>);
  }
  {
    ClassBuilder<ChannelRole> b(L, "ChannelRole");
    b.Constructor(script::Fn<&NewRecord<ChannelRole>>);
    b.Property("serverName", Field<&ChannelRole::serverName>);
    b.Property("serverId", Field<&ChannelRole::serverId>);
    b.Property("roleName", Field<&ChannelRole::roleName>);
    b.Property("roleId", Field<&ChannelRole::roleId>);
    b.Property("roleBalance", Field<&ChannelRole::roleBalance>);
    b.Property("vipLevel", Field<&ChannelRole::vipLevel>);
    b.Property("roleLevel", Field<&ChannelRole::roleLevel>);
    b.Property("guildName", Field<&ChannelRole::guildName>);
    b.Property("roleCreateTime", Field<&ChannelRole::roleCreateTime>);
    b.Property("fightPower", Field<&ChannelRole::fightPower>);
    b.Property("profession", Field<&ChannelRole::profession>);
    b.Property("gender", Field<&ChannelRole::gender>);
    b.Property("rolePower", Field<&ChannelRole::rolePower>);
    b.Property("guildId", Field<&ChannelRole::guildId>);
    b.Property("professionId", Field<&ChannelRole::professionId>);
    b.Property("guildRoleId", Field<&ChannelRole::guildRoleId>);
    b.Property("guildRoleName", Field<&ChannelRole::guildRoleName>);
    b.Property("friendList", Field<&ChannelRole::friendList>);
  }
  {
    ClassBuilder<ChannelShare> b(L, "ChannelShare");
    b.Constructor(script::Fn<&NewRecord<ChannelShare>>);
    b.Property("title", Field<&ChannelShare::title>);
    b.Property("content", Field<&ChannelShare::content>);
    b.Property("imagePath", Field<&ChannelShare::imagePath>);
    b.Property("imageUrl", Field<&ChannelShare::imageUrl>);
    b.Property("linkUrl", Field<&ChannelShare::linkUrl>);
    b.Property("shareType", Field<&ChannelShare::shareType>);
    b.Property("shareTarget", Field<&ChannelShare::shareTarget>);
    b.Property("extra", Field<&ChannelShare::extra>);
  }
  {
    ClassBuilder<ChannelUser> b(L, "ChannelUser");
    b.Constructor(script::Fn<&NewRecord<ChannelUser>>);
    b.Property("uid", Field<&ChannelUser::uid>);
    b.Property("userName", Field<&ChannelUser::userName>);
    b.Property("token", Field<&ChannelUser::token>);
    b.Property("errMsg", Field<&ChannelUser::errMsg>);
  }
  {
    ClassBuilder<ChannelError> b(L, "ChannelError");
    b.Constructor(script::Fn<&NewRecord<ChannelError>>);
    b.Property("msg", Field<&ChannelError::msg>);
  }
  {
    ClassBuilder<ChannelPayResult> b(L, "ChannelPayResult");
    b.Constructor(script::Fn<&NewRecord<ChannelPayResult>>);
    b.Property("orderId", Field<&ChannelPayResult::orderId>);
    b.Property("cpOrderId", Field<&ChannelPayResult::cpOrderId>);
    b.Property("extraParam", Field<&ChannelPayResult::extraParam>);
  }
}

// The records of the voice chat SDK's messages, rooms and members.
void RegisterVoiceRecords(lua_State* L) {
  {
    ClassBuilder<VoiceMessage> b(L, "VoiceMessage");
    b.Constructor(script::Fn<&NewRecord<VoiceMessage>>);
    b.Property("requestId", Field<&VoiceMessage::requestId, U64>);
    b.Property("chatType", Field<&VoiceMessage::chatType>);
    b.Property("bodyType", Field<&VoiceMessage::bodyType>);
    b.Property("senderId", Field<&VoiceMessage::senderId>);
    b.Property("receiverId", Field<&VoiceMessage::receiverId>);
    b.Property("text", Field<&VoiceMessage::text>);
    b.Property("extra", Field<&VoiceMessage::extra>);
    b.Property("duration", Field<&VoiceMessage::duration>);
    b.Property("createTime", Field<&VoiceMessage::createTime>);
  }
  {
    ClassBuilder<VoiceForbidInfo> b(L, "VoiceForbidInfo");
    b.Constructor(script::Fn<&NewRecord<VoiceForbidInfo>>);
    b.Property("channelId", Field<&VoiceForbidInfo::channelId>);
    b.Property("isForbidRoom", Field<&VoiceForbidInfo::isForbidRoom>);
    b.Property("reasonType", Field<&VoiceForbidInfo::reasonType>);
    b.Property("endTime", Field<&VoiceForbidInfo::endTime, U64>);
  }
  {
    ClassBuilder<VoiceUserInfo> b(L, "VoiceUserInfo");
    b.Constructor(script::Fn<&NewRecord<VoiceUserInfo>>);
    b.Property("nickName", Field<&VoiceUserInfo::nickName>);
    b.Property("level", Field<&VoiceUserInfo::level>);
    b.Property("vipLevel", Field<&VoiceUserInfo::vipLevel>);
    b.Property("extra", Field<&VoiceUserInfo::extra>);
  }
  {
    ClassBuilder<YmStartSendData> b(L, "YmStartSendData");
    b.Constructor(script::Fn<&NewRecord<YmStartSendData>>);
    b.Property("requestID", Field<&YmStartSendData::requestID, U64>);
    b.Property("errorcode", Field<&YmStartSendData::errorcode>);
    b.Property("strText", Field<&YmStartSendData::strText>);
    b.Property("strAudioPath", Field<&YmStartSendData::strAudioPath>);
    b.Property("duration", Field<&YmStartSendData::duration>);
  }
}

}  // namespace

void RegisterRecords(lua_State* L) {
  RegisterChannelRecords(L);
  RegisterVoiceRecords(L);
}

}  // namespace sdk::bindings
