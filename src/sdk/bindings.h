// The script surface of the platform SDK bridges: QuickSDKEventHandle and YmChat
// (components), YmCustomMessage, YmStartSendData, GameToIOS, the SDK records
// (ChannelOrder, ChannelRole, ChannelShare, ChannelUser, ChannelError,
// ChannelPayResult, VoiceMessage, VoiceForbidInfo, VoiceUserInfo) and SdkStandIn,
// the stand-in SDKs' driver for developers and tests.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

namespace sdk {

// Registers every class above in L. Needs the engine bindings ("Component") first.
void RegisterSdkBindings(lua_State* L);

}  // namespace sdk
