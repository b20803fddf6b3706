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
using script::Getter;
using script::Setter;

void RegisterRecords(lua_State* L) {
  {
    ClassBuilder b(L, "ChannelOrder");
    b.For<ChannelOrder>().Constructor(script::Fn<&NewRecord<ChannelOrder>>);
    b.Property("goodsId", Getter<&ChannelOrder::goodsId>, Setter<&ChannelOrder::goodsId>);
    b.Property("goodsName", Getter<&ChannelOrder::goodsName>, Setter<&ChannelOrder::goodsName>);
    b.Property("goodsDesc", Getter<&ChannelOrder::goodsDesc>, Setter<&ChannelOrder::goodsDesc>);
    b.Property("quantifier", Getter<&ChannelOrder::quantifier>, Setter<&ChannelOrder::quantifier>);
    b.Property("cpOrderId", Getter<&ChannelOrder::cpOrderId>, Setter<&ChannelOrder::cpOrderId>);
    b.Property("callbackUrl", Getter<&ChannelOrder::callbackUrl>, Setter<&ChannelOrder::callbackUrl>);
    b.Property("extrasParams", Getter<&ChannelOrder::extrasParams>, Setter<&ChannelOrder::extrasParams>);
    b.Property("price", Getter<&ChannelOrder::price>, Setter<&ChannelOrder::price>);
    b.Property("amount", Getter<&ChannelOrder::amount>, Setter<&ChannelOrder::amount>);
    b.Property("count", Getter<&ChannelOrder::count>, Setter<&ChannelOrder::count>);
  }
  {
    ClassBuilder b(L, "ChannelRole");
    b.For<ChannelRole>().Constructor(script::Fn<&NewRecord<ChannelRole>>);
    b.Property("serverName", Getter<&ChannelRole::serverName>, Setter<&ChannelRole::serverName>);
    b.Property("serverId", Getter<&ChannelRole::serverId>, Setter<&ChannelRole::serverId>);
    b.Property("roleName", Getter<&ChannelRole::roleName>, Setter<&ChannelRole::roleName>);
    b.Property("roleId", Getter<&ChannelRole::roleId>, Setter<&ChannelRole::roleId>);
    b.Property("roleBalance", Getter<&ChannelRole::roleBalance>, Setter<&ChannelRole::roleBalance>);
    b.Property("vipLevel", Getter<&ChannelRole::vipLevel>, Setter<&ChannelRole::vipLevel>);
    b.Property("roleLevel", Getter<&ChannelRole::roleLevel>, Setter<&ChannelRole::roleLevel>);
    b.Property("guildName", Getter<&ChannelRole::guildName>, Setter<&ChannelRole::guildName>);
    b.Property("roleCreateTime", Getter<&ChannelRole::roleCreateTime>, Setter<&ChannelRole::roleCreateTime>);
    b.Property("fightPower", Getter<&ChannelRole::fightPower>, Setter<&ChannelRole::fightPower>);
    b.Property("profession", Getter<&ChannelRole::profession>, Setter<&ChannelRole::profession>);
    b.Property("gender", Getter<&ChannelRole::gender>, Setter<&ChannelRole::gender>);
    b.Property("rolePower", Getter<&ChannelRole::rolePower>, Setter<&ChannelRole::rolePower>);
    b.Property("guildId", Getter<&ChannelRole::guildId>, Setter<&ChannelRole::guildId>);
    b.Property("professionId", Getter<&ChannelRole::professionId>, Setter<&ChannelRole::professionId>);
    b.Property("guildRoleId", Getter<&ChannelRole::guildRoleId>, Setter<&ChannelRole::guildRoleId>);
    b.Property("guildRoleName", Getter<&ChannelRole::guildRoleName>, Setter<&ChannelRole::guildRoleName>);
    b.Property("friendList", Getter<&ChannelRole::friendList>, Setter<&ChannelRole::friendList>);
  }
  {
    ClassBuilder b(L, "ChannelShare");
    b.For<ChannelShare>().Constructor(script::Fn<&NewRecord<ChannelShare>>);
    b.Property("title", Getter<&ChannelShare::title>, Setter<&ChannelShare::title>);
    b.Property("content", Getter<&ChannelShare::content>, Setter<&ChannelShare::content>);
    b.Property("imagePath", Getter<&ChannelShare::imagePath>, Setter<&ChannelShare::imagePath>);
    b.Property("imageUrl", Getter<&ChannelShare::imageUrl>, Setter<&ChannelShare::imageUrl>);
    b.Property("linkUrl", Getter<&ChannelShare::linkUrl>, Setter<&ChannelShare::linkUrl>);
    b.Property("shareType", Getter<&ChannelShare::shareType>, Setter<&ChannelShare::shareType>);
    b.Property("shareTarget", Getter<&ChannelShare::shareTarget>, Setter<&ChannelShare::shareTarget>);
    b.Property("extra", Getter<&ChannelShare::extra>, Setter<&ChannelShare::extra>);
  }
  {
    ClassBuilder b(L, "ChannelUser");
    b.For<ChannelUser>().Constructor(script::Fn<&NewRecord<ChannelUser>>);
    b.Property("uid", Getter<&ChannelUser::uid>, Setter<&ChannelUser::uid>);
    b.Property("userName", Getter<&ChannelUser::userName>, Setter<&ChannelUser::userName>);
    b.Property("token", Getter<&ChannelUser::token>, Setter<&ChannelUser::token>);
    b.Property("errMsg", Getter<&ChannelUser::errMsg>, Setter<&ChannelUser::errMsg>);
  }
  {
    ClassBuilder b(L, "ChannelError");
    b.For<ChannelError>().Constructor(script::Fn<&NewRecord<ChannelError>>);
    b.Property("msg", Getter<&ChannelError::msg>, Setter<&ChannelError::msg>);
  }
  {
    ClassBuilder b(L, "ChannelPayResult");
    b.For<ChannelPayResult>().Constructor(script::Fn<&NewRecord<ChannelPayResult>>);
    b.Property("orderId", Getter<&ChannelPayResult::orderId>, Setter<&ChannelPayResult::orderId>);
    b.Property("cpOrderId", Getter<&ChannelPayResult::cpOrderId>, Setter<&ChannelPayResult::cpOrderId>);
    b.Property("extraParam", Getter<&ChannelPayResult::extraParam>, Setter<&ChannelPayResult::extraParam>);
  }
  {
    ClassBuilder b(L, "VoiceMessage");
    b.For<VoiceMessage>().Constructor(script::Fn<&NewRecord<VoiceMessage>>);
    b.Property("requestId", Getter<&VoiceMessage::requestId, U64>, Setter<&VoiceMessage::requestId, U64>);
    b.Property("chatType", Getter<&VoiceMessage::chatType>, Setter<&VoiceMessage::chatType>);
    b.Property("bodyType", Getter<&VoiceMessage::bodyType>, Setter<&VoiceMessage::bodyType>);
    b.Property("senderId", Getter<&VoiceMessage::senderId>, Setter<&VoiceMessage::senderId>);
    b.Property("receiverId", Getter<&VoiceMessage::receiverId>, Setter<&VoiceMessage::receiverId>);
    b.Property("text", Getter<&VoiceMessage::text>, Setter<&VoiceMessage::text>);
    b.Property("extra", Getter<&VoiceMessage::extra>, Setter<&VoiceMessage::extra>);
    b.Property("duration", Getter<&VoiceMessage::duration>, Setter<&VoiceMessage::duration>);
    b.Property("createTime", Getter<&VoiceMessage::createTime>, Setter<&VoiceMessage::createTime>);
  }
  {
    ClassBuilder b(L, "VoiceForbidInfo");
    b.For<VoiceForbidInfo>().Constructor(script::Fn<&NewRecord<VoiceForbidInfo>>);
    b.Property("channelId", Getter<&VoiceForbidInfo::channelId>, Setter<&VoiceForbidInfo::channelId>);
    b.Property("isForbidRoom", Getter<&VoiceForbidInfo::isForbidRoom>, Setter<&VoiceForbidInfo::isForbidRoom>);
    b.Property("reasonType", Getter<&VoiceForbidInfo::reasonType>, Setter<&VoiceForbidInfo::reasonType>);
    b.Property("endTime", Getter<&VoiceForbidInfo::endTime, U64>, Setter<&VoiceForbidInfo::endTime, U64>);
  }
  {
    ClassBuilder b(L, "VoiceUserInfo");
    b.For<VoiceUserInfo>().Constructor(script::Fn<&NewRecord<VoiceUserInfo>>);
    b.Property("nickName", Getter<&VoiceUserInfo::nickName>, Setter<&VoiceUserInfo::nickName>);
    b.Property("level", Getter<&VoiceUserInfo::level>, Setter<&VoiceUserInfo::level>);
    b.Property("vipLevel", Getter<&VoiceUserInfo::vipLevel>, Setter<&VoiceUserInfo::vipLevel>);
    b.Property("extra", Getter<&VoiceUserInfo::extra>, Setter<&VoiceUserInfo::extra>);
  }
  {
    ClassBuilder b(L, "YmStartSendData");
    b.For<YmStartSendData>().Constructor(script::Fn<&NewRecord<YmStartSendData>>);
    b.Property("requestID", Getter<&YmStartSendData::requestID, U64>, Setter<&YmStartSendData::requestID, U64>);
    b.Property("errorcode", Getter<&YmStartSendData::errorcode>, Setter<&YmStartSendData::errorcode>);
    b.Property("strText", Getter<&YmStartSendData::strText>, Setter<&YmStartSendData::strText>);
    b.Property("strAudioPath", Getter<&YmStartSendData::strAudioPath>, Setter<&YmStartSendData::strAudioPath>);
    b.Property("duration", Getter<&YmStartSendData::duration>, Setter<&YmStartSendData::duration>);
  }
}

}  // namespace sdk::bindings
