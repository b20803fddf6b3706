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
    // Each record has its own block, so every builder can be called b and is destroyed before the
    // next one is made. A member added to a record stays invisible to scripts until it gets a line
    // here. onPay does not take this record: it builds its order from JSON text.
    ClassBuilder<engine::standin::ChannelOrder> b(L, "ChannelOrder");
    b.Constructor(script::Fn<&NewRecord<engine::standin::ChannelOrder>>);
    b.Property("goodsId", Field<&engine::standin::ChannelOrder::goodsId>);
    b.Property("goodsName", Field<&engine::standin::ChannelOrder::goodsName>);
    b.Property("goodsDesc", Field<&engine::standin::ChannelOrder::goodsDesc>);
    b.Property("quantifier", Field<&engine::standin::ChannelOrder::quantifier>);
    b.Property("cpOrderId", Field<&engine::standin::ChannelOrder::cpOrderId>);
    b.Property("callbackUrl", Field<&engine::standin::ChannelOrder::callbackUrl>);
    b.Property("extrasParams", Field<&engine::standin::ChannelOrder::extrasParams>);
    b.Property("price", Field<&engine::standin::ChannelOrder::price>);
    b.Property("amount", Field<&engine::standin::ChannelOrder::amount>);
    b.Property("count", Field<&engine::standin::ChannelOrder::count>);
  }
  {
    // The same record type serves payment and all role reports. Values that look numeric, such as
    // roleBalance, vipLevel and roleLevel, are texts, as the assignments in onEnterYunKeFuCenter
    // show, so a level is "1" and not 1.
    ClassBuilder<engine::standin::ChannelRole> b(L, "ChannelRole");
    b.Constructor(script::Fn<&NewRecord<engine::standin::ChannelRole>>);
    b.Property("serverName", Field<&engine::standin::ChannelRole::serverName>);
    b.Property("serverId", Field<&engine::standin::ChannelRole::serverId>);
    b.Property("roleName", Field<&engine::standin::ChannelRole::roleName>);
    b.Property("roleId", Field<&engine::standin::ChannelRole::roleId>);
    b.Property("roleBalance", Field<&engine::standin::ChannelRole::roleBalance>);
    b.Property("vipLevel", Field<&engine::standin::ChannelRole::vipLevel>);
    b.Property("roleLevel", Field<&engine::standin::ChannelRole::roleLevel>);
    b.Property("guildName", Field<&engine::standin::ChannelRole::guildName>);
    b.Property("roleCreateTime", Field<&engine::standin::ChannelRole::roleCreateTime>);
    b.Property("fightPower", Field<&engine::standin::ChannelRole::fightPower>);
    b.Property("profession", Field<&engine::standin::ChannelRole::profession>);
    b.Property("gender", Field<&engine::standin::ChannelRole::gender>);
    b.Property("rolePower", Field<&engine::standin::ChannelRole::rolePower>);
    b.Property("guildId", Field<&engine::standin::ChannelRole::guildId>);
    b.Property("professionId", Field<&engine::standin::ChannelRole::professionId>);
    b.Property("guildRoleId", Field<&engine::standin::ChannelRole::guildRoleId>);
    b.Property("guildRoleName", Field<&engine::standin::ChannelRole::guildRoleName>);
    b.Property("friendList", Field<&engine::standin::ChannelRole::friendList>);
  }
  {
    // Property names are matched by scripts as text, so unlike the positional initialiser in
    // onCallSDKShare, these lines do not depend on the order of the members.
    ClassBuilder<engine::standin::ChannelShare> b(L, "ChannelShare");
    b.Constructor(script::Fn<&NewRecord<engine::standin::ChannelShare>>);
    b.Property("title", Field<&engine::standin::ChannelShare::title>);
    b.Property("content", Field<&engine::standin::ChannelShare::content>);
    b.Property("imagePath", Field<&engine::standin::ChannelShare::imagePath>);
    b.Property("imageUrl", Field<&engine::standin::ChannelShare::imageUrl>);
    b.Property("linkUrl", Field<&engine::standin::ChannelShare::linkUrl>);
    b.Property("shareType", Field<&engine::standin::ChannelShare::shareType>);
    b.Property("shareTarget", Field<&engine::standin::ChannelShare::shareTarget>);
    b.Property("extra", Field<&engine::standin::ChannelShare::extra>);
  }
  {
    // The members are optional: an absent one differs from an empty text, and LoginJson writes
    // null for the first and "" for the second. The token is readable through this class, so
    // scripts that receive such a record must keep it out of the log as well.
    ClassBuilder<engine::standin::ChannelUser> b(L, "ChannelUser");
    b.Constructor(script::Fn<&NewRecord<engine::standin::ChannelUser>>);
    b.Property("uid", Field<&engine::standin::ChannelUser::uid>);
    b.Property("userName", Field<&engine::standin::ChannelUser::userName>);
    b.Property("token", Field<&engine::standin::ChannelUser::token>);
    b.Property("errMsg", Field<&engine::standin::ChannelUser::errMsg>);
  }
  {
    // The argument of onInitFailed and onLoginFailed; a script needs this class to call either of
    // them itself.
    ClassBuilder<engine::standin::ChannelError> b(L, "ChannelError");
    b.Constructor(script::Fn<&NewRecord<engine::standin::ChannelError>>);
    b.Property("msg", Field<&engine::standin::ChannelError::msg>);
  }
  {
    // Shared by onPaySuccess, onPayFailed and onPayCancel. The properties hold no outcome; which
    // of the three methods is called tells it.
    ClassBuilder<engine::standin::ChannelPayResult> b(L, "ChannelPayResult");
    b.Constructor(script::Fn<&NewRecord<engine::standin::ChannelPayResult>>);
    b.Property("orderId", Field<&engine::standin::ChannelPayResult::orderId>);
    b.Property("cpOrderId", Field<&engine::standin::ChannelPayResult::cpOrderId>);
    b.Property("extraParam", Field<&engine::standin::ChannelPayResult::extraParam>);
  }
}

// The records of the voice chat SDK's messages, rooms and members.
void RegisterVoiceRecords(lua_State* L) {
  {
    ClassBuilder<engine::standin::VoiceMessage> b(L, "VoiceMessage");
    b.Constructor(script::Fn<&NewRecord<engine::standin::VoiceMessage>>);
    // The U64 argument makes the property travel as uint64_t cdata. As a plain script number, a
    // double, an id above 2^53 could be rounded: 9007199254740993 would become 9007199254740992
    // and no longer match its request. Assignment goes through CheckU64, so 1.5, for example, is
    // refused with a ScriptError.
    b.Property("requestId", Field<&engine::standin::VoiceMessage::requestId, U64>);
    b.Property("chatType", Field<&engine::standin::VoiceMessage::chatType>);
    b.Property("bodyType", Field<&engine::standin::VoiceMessage::bodyType>);
    b.Property("senderId", Field<&engine::standin::VoiceMessage::senderId>);
    b.Property("receiverId", Field<&engine::standin::VoiceMessage::receiverId>);
    b.Property("text", Field<&engine::standin::VoiceMessage::text>);
    b.Property("extra", Field<&engine::standin::VoiceMessage::extra>);
    b.Property("duration", Field<&engine::standin::VoiceMessage::duration>);
    b.Property("createTime", Field<&engine::standin::VoiceMessage::createTime>);
  }
  {
    ClassBuilder<engine::standin::VoiceForbidInfo> b(L, "VoiceForbidInfo");
    b.Constructor(script::Fn<&NewRecord<engine::standin::VoiceForbidInfo>>);
    b.Property("channelId", Field<&engine::standin::VoiceForbidInfo::channelId>);
    b.Property("isForbidRoom", Field<&engine::standin::VoiceForbidInfo::isForbidRoom>);
    b.Property("reasonType", Field<&engine::standin::VoiceForbidInfo::reasonType>);
    // Unsigned 64-bit like requestId, so scripts read cdata here and not an ordinary number; as a
    // table key, cdata is compared by object and not by value.
    b.Property("endTime", Field<&engine::standin::VoiceForbidInfo::endTime, U64>);
  }
  {
    ClassBuilder<engine::standin::VoiceUserInfo> b(L, "VoiceUserInfo");
    b.Constructor(script::Fn<&NewRecord<engine::standin::VoiceUserInfo>>);
    b.Property("nickName", Field<&engine::standin::VoiceUserInfo::nickName>);
    b.Property("level", Field<&engine::standin::VoiceUserInfo::level>);
    b.Property("vipLevel", Field<&engine::standin::VoiceUserInfo::vipLevel>);
    b.Property("extra", Field<&engine::standin::VoiceUserInfo::extra>);
  }
  {
    // This record belongs to the sdk namespace, not to the engine's voice SDK, but is registered
    // the same way. Its id is spelled requestID while VoiceMessage has requestId; Lua names are
    // case-sensitive, so the two are not interchangeable in scripts. Both use the U64 form, so an
    // id read from one can be compared with the other without loss.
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

// Registers the classes for both SDKs on the given state. The channel listener operations take
// ChannelUser, ChannelError and ChannelPayResult, so scripts can only build arguments for them
// once this has run.
void RegisterRecords(lua_State* L) {
  RegisterChannelRecords(L);
  RegisterVoiceRecords(L);
}

}  // namespace sdk::bindings
