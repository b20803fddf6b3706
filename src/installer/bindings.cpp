#include "installer/bindings.h"

#include "boot/manifest_tables.h"
#include "boot/game_manager.h"
#include "engine/assets/assets.h"
#include "boot/bindings.h"
#include "installer/display.h"
#include "installer/remote_size.h"
#include "installer/resources_load.h"
#include "installer/util.h"
#include "script/binding.h"
#include "script/containers.h"
#include "script/function_ref.h"
#include "script/task_object.h"
#include "util/file_utils.h"

namespace installer {
namespace {

using namespace script;
using boot::FileHash;
using boot::FileHashMap;

// ---- FileHash ---------------------------------------------------------------------

FileHash& Fh(lua_State* L) { return *CheckShared<FileHash>(L, 1); }
int FhNew(lua_State* L) {
  auto fh = std::make_shared<FileHash>();
  if (lua_gettop(L) >= 1) fh->md5 = CheckString(L, 1);
  if (lua_gettop(L) >= 2) fh->size = CheckInt64(L, 2);
  PushShared(L, fh);
  return 1;
}
int FhMd5(lua_State* L) {
  PushString(L, Fh(L).md5);
  return 1;
}
int FhSetMd5(lua_State* L) {
  Fh(L).md5 = CheckString(L, 2);
  return 0;
}
int FhSize(lua_State* L) {
  lua_pushnumber(L, static_cast<double>(Fh(L).size));
  return 1;
}
int FhSetSize(lua_State* L) {
  Fh(L).size = CheckInt64(L, 2);
  return 0;
}

// ---- FileHashMap ------------------------------------------------------------------

FileHashMap& Map(lua_State* L) { return *CheckShared<FileHashMap>(L, 1); }
void PushEntry(lua_State* L, const FileHashMap& m, const std::string& name) {
  auto it = m.find(name);
  if (it == m.end() || !it->second)
    lua_pushnil(L);
  else
    PushShared(L, it->second);
}
int MapNew(lua_State* L) {
  PushShared(L, std::make_shared<FileHashMap>());
  return 1;
}
int MapGet(lua_State* L) {
  PushEntry(L, Map(L), CheckString(L, 2));
  return 1;
}
int MapSet(lua_State* L) {
  Map(L)[CheckString(L, 2)] = CheckSharedPtrOf<FileHash>(L, 3);
  return 0;
}
int MapAdd(lua_State* L) {
  std::string name = CheckString(L, 2);
  FileHashMap& m = Map(L);
  if (m.count(name)) throw ScriptError("failed to add '" + name + "': the map already has it");
  m[name] = CheckSharedPtrOf<FileHash>(L, 3);
  return 0;
}
int MapRemove(lua_State* L) {
  lua_pushboolean(L, Map(L).erase(CheckString(L, 2)) > 0);
  return 1;
}
int MapContainsKey(lua_State* L) {
  lua_pushboolean(L, Map(L).count(CheckString(L, 2)) > 0);
  return 1;
}
int MapCount(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Map(L).size()));
  return 1;
}
int MapClear(lua_State* L) {
  Map(L).clear();
  return 0;
}
// for name, fh in map:Pairs() over a snapshot, in name order.
int MapPairs(lua_State* L) {
  const FileHashMap& m = Map(L);
  lua_createtable(L, 0, static_cast<int>(m.size()));
  for (const auto& [name, fh] : m) {
    PushString(L, name);
    if (fh)
      PushShared(L, fh);
    else
      lua_pushboolean(L, 0);
    lua_rawset(L, -3);
  }
  lua_getglobal(L, "pairs");
  lua_insert(L, -2);
  lua_call(L, 1, 3);
  return 3;
}
// map[name]: members first, then the entry of that name (nil when none).
int MapIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  PushEntry(L, Map(L), CheckString(L, 2));
  return 1;
}
int MapNewIndex(lua_State* L) {
  std::string name = CheckString(L, 2);
  if (lua_isnil(L, 3))
    Map(L).erase(name);
  else
    Map(L)[name] = CheckSharedPtrOf<FileHash>(L, 3);
  return 0;
}

// ---- GameManager ------------------------------------------------------------------

boot::GameManager& Gm(lua_State* L) { return *CheckObject<boot::GameManager>(L, 1); }

int GetABWorld(lua_State* L) {
  PushString(L, boot::GameManager::ABWorld);
  return 1;
}
int Md5File(lua_State* L) {
  PushString(L, util::FileUtils::md5file(CheckString(L, lua_gettop(L))));
  return 1;
}
int RemoteSize(lua_State* L) {
  lua_pushnumber(L, static_cast<double>(GetRemoteFileSize(CheckString(L, 2))));
  return 1;
}
std::string TypeNameArg(lua_State* L, int idx) {
  if (lua_isnil(L, idx) || lua_isnone(L, idx)) return "TextAsset";
  if (lua_type(L, idx) == LUA_TSTRING) return CheckString(L, idx);
  return CheckClass(L, idx)->name;
}
engine::Task LoadTask(lua_State* L) {
  return CoResourcesLoadAsync(CheckString(L, 2), TypeNameArg(L, 3), Function::FromStack(L, 4))
      .Named("CoResourcesLoadAsync");
}
int ResourcesLoadAsync(lua_State* L) {
  boot::GameManager& gm = Gm(L);
  gm.StartTask(LoadTask(L));
  return 0;
}
int CoResourcesLoad(lua_State* L) {
  boot::GameManager& gm = Gm(L);
  PushTask(L, LoadTask(L), &gm);
  return 1;
}
int ProgressReset(lua_State* L) {
  InstallerProgressReset(Gm(L));
  return 0;
}
int IsDownloadFile(lua_State* L) {
  lua_pushboolean(L, boot::Manifests().downloadHash->count(CheckString(L, 2)) > 0);
  return 1;
}

template <std::shared_ptr<FileHashMap> boot::ManifestTables::*Table>
int GetTable(lua_State* L) {
  PushShared(L, boot::Manifests().*Table);
  return 1;
}
// Static setters get the value at 1, instance setters at 2.
template <std::shared_ptr<FileHashMap> boot::ManifestTables::*Table>
int SetTable(lua_State* L) {
  auto table = CheckSharedPtrOf<FileHashMap>(L, lua_gettop(L));
  if (!table) throw ScriptError("failed to replace the table: nil is no FileHashMap");
  boot::Manifests().*Table = std::move(table);
  return 0;
}
int GetDownloadHash(lua_State* L) {
  PushStringSet(L, boot::Manifests().downloadHash);
  return 1;
}
int SetDownloadHash(lua_State* L) {
  auto set = CheckSharedPtrOf<StringSet>(L, lua_gettop(L));
  if (!set) throw ScriptError("failed to replace downloadHash: nil is no HashSet");
  boot::Manifests().downloadHash = std::move(set);
  return 0;
}

// ---- Util -------------------------------------------------------------------------

int InstallApk(lua_State* L) {
  lua_pushboolean(L, Util::installAPK(CheckString(L, 1), lua_gettop(L) >= 2 && lua_toboolean(L, 2)));
  return 1;
}
int InstallApi24(lua_State* L) {
  lua_pushboolean(L, Util::InstallAPK_API24(CheckString(L, 1)));
  return 1;
}
int InstallUnder24(lua_State* L) {
  lua_pushboolean(L, Util::InstallAPK_UnderAPI24(CheckString(L, 1)));
  return 1;
}
int Str2File(lua_State* L) {
  Util::str2file(CheckString(L, 1), CheckString(L, 2));
  return 0;
}
int File2Str(lua_State* L) {
  auto text = Util::file2str(CheckString(L, 1));
  if (text)
    PushString(L, *text);
  else
    lua_pushnil(L);
  return 1;
}

}  // namespace

void RegisterInstallerBindings(lua_State* L) {
  if (!FirstRegistration(L, "installer")) return;
  boot::RegisterBootBindings(L);
  ClassBuilder(L, "FileHash")
      .For<FileHash>()
      .Constructor(FhNew)
      .Property("md5", FhMd5, FhSetMd5)
      .Property("size", FhSize, FhSetSize);
  ClassBuilder(L, "FileHashMap")
      .For<FileHashMap>()
      .Constructor(MapNew)
      .Method("Get", MapGet)
      .Method("Set", MapSet)
      .Method("Add", MapAdd)
      .Method("Remove", MapRemove)
      .Method("ContainsKey", MapContainsKey)
      .Method("Clear", MapClear)
      .Method("Pairs", MapPairs)
      .Property("Count", MapCount)
      .OtherKeys(MapIndex, MapNewIndex);
  ClassBuilder::Extend(L, "GameManager")
      .StaticProperty("packageHash", GetTable<&boot::ManifestTables::packageHash>,
                      SetTable<&boot::ManifestTables::packageHash>)
      .StaticProperty("webserverHash", GetTable<&boot::ManifestTables::webserverHash>,
                      SetTable<&boot::ManifestTables::webserverHash>)
      .StaticProperty("downloadHash", GetDownloadHash, SetDownloadHash)
      .Property("packageHash", GetTable<&boot::ManifestTables::packageHash>,
                SetTable<&boot::ManifestTables::packageHash>)
      .Property("webserverHash", GetTable<&boot::ManifestTables::webserverHash>,
                SetTable<&boot::ManifestTables::webserverHash>)
      .Property("downloadHash", GetDownloadHash, SetDownloadHash)
      .Static("md5file", Md5File)
      .Method("md5file", Md5File)
      .Method("GetABWorld", GetABWorld)
      .Method("GetRemoteFileSize", RemoteSize)
      .Method("ResourcesLoadAsync", ResourcesLoadAsync)
      .Method("CoResourcesLoadAsync", CoResourcesLoad)
      .Method("InstallerProgressReset", ProgressReset)
      .Method("IgnoreDLCFile", IsDownloadFile)
      .Method("IsDownloadFile", IsDownloadFile);
  ClassBuilder(L, "Util")
      .Static("installAPK", InstallApk)
      .Static("InstallAPK_API24", InstallApi24)
      .Static("InstallAPK_UnderAPI24", InstallUnder24)
      .Static("str2file", Str2File)
      .Static("file2str", File2Str);
}

}  // namespace installer
