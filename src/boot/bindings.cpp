#include "boot/bindings.h"

#include "boot/app_const.h"
#include "boot/dlc_info.h"
#include "boot/game_manager.h"
#include "engine/core/game_object.h"
#include "script/binding.h"
#include "script/containers.h"
#include "script/engine_bindings.h"

namespace boot {
namespace {

using namespace script;

// ---- AppConst -------------------------------------------------------------------

int LuaAbName(lua_State* L) {
  PushString(L, AppConst::LuaAbName);
  return 1;
}
int SetLuaAbName(lua_State* L) {
  AppConst::LuaAbName = CheckString(L, 1);
  return 0;
}
int ExtName(lua_State* L) {
  PushString(L, AppConst::ExtName);
  return 1;
}
int WebServer(lua_State* L) {
  PushString(L, AppConst::WebServer());
  return 1;
}
int WebServerApk(lua_State* L) {
  PushString(L, AppConst::WebServerApk());
  return 1;
}
int ExternalStorage(lua_State* L) {
  PushString(L, AppConst::ExternalStorage());
  return 1;
}
int InternalStorage(lua_State* L) {
  PushString(L, AppConst::InternalStorage());
  return 1;
}

// ---- DLCInfo --------------------------------------------------------------------

DLCInfo& Dlc(lua_State* L) { return *CheckShared<DLCInfo>(L, 1); }
int DlcNew(lua_State* L) {
  PushShared(L, std::make_shared<DLCInfo>());
  return 1;
}
int DlcName(lua_State* L) {
  PushString(L, Dlc(L).name);
  return 1;
}
int DlcSetName(lua_State* L) {
  Dlc(L).name = CheckString(L, 2);
  return 0;
}
int DlcSize(lua_State* L) {
  lua_pushnumber(L, Dlc(L).size);
  return 1;
}
int DlcSetSize(lua_State* L) {
  Dlc(L).size = CheckNumber(L, 2);
  return 0;
}
int DlcFileCount(lua_State* L) {
  lua_pushinteger(L, Dlc(L).fileCount);
  return 1;
}
int DlcSetFileCount(lua_State* L) {
  Dlc(L).fileCount = CheckInt(L, 2);
  return 0;
}
int DlcFinished(lua_State* L) {
  lua_pushinteger(L, Dlc(L).finishedCount);
  return 1;
}
int DlcSetFinished(lua_State* L) {
  Dlc(L).finishedCount = CheckInt(L, 2);
  return 0;
}
int DlcQueue(lua_State* L) {
  PushStringQueue(L, Dlc(L).requestQueue);
  return 1;
}
int DlcSetQueue(lua_State* L) {
  Dlc(L).requestQueue = CheckSharedPtrOf<StringQueue>(L, 2);
  return 0;
}
int DlcProgress(lua_State* L) {
  lua_pushnumber(L, Dlc(L).progress());
  return 1;
}

// ---- GameManager ----------------------------------------------------------------

GameManager& Gm(lua_State* L) { return *CheckObject<GameManager>(L, 1); }

template <bool GameManager::*Field>
int GetFlag(lua_State* L) {
  lua_pushboolean(L, Gm(L).*Field);
  return 1;
}
template <bool GameManager::*Field>
int SetFlag(lua_State* L) {
  Gm(L).*Field = CheckBool(L, 2);
  return 0;
}

int Instance(lua_State* L) {
  PushObject(L, GameManager::instance);
  return 1;
}
int Identifier(lua_State* L) {
  PushString(L, Gm(L).identifier);
  return 1;
}
int SetIdentifier(lua_State* L) {
  Gm(L).identifier = CheckString(L, 2);
  return 0;
}
int VersionExternal(lua_State* L) {
  const auto& v = Gm(L).versionExternalStorage;
  if (v)
    PushString(L, *v);
  else
    lua_pushnil(L);
  return 1;
}
int SetVersionExternal(lua_State* L) {
  GameManager& gm = Gm(L);
  if (lua_isnil(L, 2))
    gm.versionExternalStorage.reset();
  else
    gm.versionExternalStorage = CheckString(L, 2);
  return 0;
}
int StaticExternalStorage(lua_State* L) {
  PushString(L, GameManager::externalStorage);
  return 1;
}
int SetStaticExternalStorage(lua_State* L) {
  GameManager::externalStorage = CheckString(L, 1);
  return 0;
}
int StaticWebServer(lua_State* L) {
  PushString(L, GameManager::webServer);
  return 1;
}
int SetStaticWebServer(lua_State* L) {
  GameManager::webServer = CheckString(L, 1);
  return 0;
}
int AbWorld(lua_State* L) {
  PushString(L, GameManager::ABWorld);
  return 1;
}
int IsUpgrade(lua_State* L) {
  lua_pushboolean(L, Gm(L).IsUpgradeAB());
  return 1;
}
int IsLoad(lua_State* L) {
  lua_pushboolean(L, Gm(L).IsLoadAB());
  return 1;
}
int IsDlc(lua_State* L) {
  lua_pushboolean(L, Gm(L).IsDownloadDLC());
  return 1;
}
int ApiLevel(lua_State* L) {
  lua_pushinteger(L, GameManager::GetAndroidAPILevel());
  return 1;
}
int Imei(lua_State* L) {
  PushString(L, GameManager::GetIMEI(CheckInt(L, 2), CheckBool(L, 3)));
  return 1;
}
int InstallerEnd(lua_State* L) {
  Gm(L).InstallerEnd();
  return 0;
}

}  // namespace

void RegisterBootBindings(lua_State* L) {
  if (!FirstRegistration(L, "boot")) return;
  script::RegisterEngineBindings(L);
  ClassBuilder(L, "AppConst")
      .StaticProperty("LuaAbName", LuaAbName, SetLuaAbName)
      .StaticProperty("ExtName", ExtName)
      .StaticProperty("WebServer", WebServer)
      .StaticProperty("WebServerApk", WebServerApk)
      .StaticProperty("ExternalStorage", ExternalStorage)
      .StaticProperty("InternalStorage", InternalStorage);
  ClassBuilder(L, "DLCInfo")
      .For<DLCInfo>()
      .Constructor(DlcNew)
      .Property("name", DlcName, DlcSetName)
      .Property("size", DlcSize, DlcSetSize)
      .Property("fileCount", DlcFileCount, DlcSetFileCount)
      .Property("finishedCount", DlcFinished, DlcSetFinished)
      .Property("requestQueue", DlcQueue, DlcSetQueue)
      .Property("progress", DlcProgress);
  ClassBuilder(L, "GameManager", "Component")
      .For<GameManager>()
      .Component(nullptr, [](engine::GameObject* go) -> engine::Component* { return go->GetComponent<GameManager>(); })
      .StaticProperty("instance", Instance)
      .StaticProperty("externalStorage", StaticExternalStorage, SetStaticExternalStorage)
      .StaticProperty("webServer", StaticWebServer, SetStaticWebServer)
      .StaticProperty("ABWorld", AbWorld)
      .Property("isTestSDK", GetFlag<&GameManager::isTestSDK>, SetFlag<&GameManager::isTestSDK>)
      .Property("isUpgradeAB", GetFlag<&GameManager::isUpgradeAB>, SetFlag<&GameManager::isUpgradeAB>)
      .Property("isLoadAB", GetFlag<&GameManager::isLoadAB>, SetFlag<&GameManager::isLoadAB>)
      .Property("isDownloadDLC", GetFlag<&GameManager::isDownloadDLC>, SetFlag<&GameManager::isDownloadDLC>)
      .Property("identifier", Identifier, SetIdentifier)
      .Property("versionExternalStorage", VersionExternal, SetVersionExternal)
      .Method("IsUpgradeAB", IsUpgrade)
      .Method("IsLoadAB", IsLoad)
      .Method("IsDownloadDLC", IsDlc)
      .Method("GetAndroidAPILevel", ApiLevel)
      .Method("GetIMEI", Imei)
      .Method("InstallerEnd", InstallerEnd);
}

}  // namespace boot
