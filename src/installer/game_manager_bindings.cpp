// The installer's members of GameManager: the hot update's manifest tables (static and
// instance properties), md5file, GetABWorld, GetRemoteFileSize, the resource loads
// ResourcesLoadAsync and CoResourcesLoadAsync, InstallerProgressReset, IgnoreDLCFile
// and IsDownloadFile.
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "installer/bindings_internal.h"
#include "installer/display.h"
#include "installer/installer.h"
#include "installer/remote_size.h"
#include "installer/resources_load.h"
#include "script/task_object.h"
#include "util/file_utils.h"

namespace installer {
namespace {

using namespace script;
using boot::FileHashMap;
using boot::GameManager;
using boot::ManifestTables;
using boot::NameSet;

// A table as a static property (the value at 1) and as an instance property (the
// object at 1, the value at 2).
template <class T, std::shared_ptr<T> ManifestTables::*Table>
std::shared_ptr<T> GetTable() {
  // The table is looked up on each call, so a script sees the current one even after it was
  // replaced.
  return boot::Manifests().*Table;
}
template <class T, std::shared_ptr<T> ManifestTables::*Table>
void SetTable(std::shared_ptr<T> table) {
  // Swaps the pointer and leaves the old table's contents alone: code that still holds the old
  // table goes on seeing the old entries.
  boot::Manifests().*Table = std::move(table);
}
template <class T, std::shared_ptr<T> ManifestTables::*Table>
void SetTableOf(GameManager&, std::shared_ptr<T> table) {
  // The object is ignored: setting the property on an instance changes the one table that the
  // static property also shows.
  SetTable<T, Table>(std::move(table));
}
template <class T, std::shared_ptr<T> ManifestTables::*Table>
constexpr Accessors kStatic{Fn<&GetTable<T, Table>>, Fn<&SetTable<T, Table>>};
// The getter is shared with kStatic, since it takes no arguments and so has no use for the object;
// only the setter has to skip it to reach the value.
template <class T, std::shared_ptr<T> ManifestTables::*Table>
constexpr Accessors kInstance{Fn<&GetTable<T, Table>>, Fn<&SetTableOf<T, Table>>};

// The unused GameManager parameter takes up the object a method call passes first. The static
// md5file has no such argument and is bound directly.
std::string Md5FileOf(GameManager&, const std::string& path) { return util::FileUtils::md5file(path); }
std::string_view AbWorld(GameManager&) { return GameManager::ABWorld; }
std::int64_t RemoteSize(GameManager&, const std::string& url) { return GetRemoteFileSize(url); }
// Bound under two names, IgnoreDLCFile and IsDownloadFile, so both give the same answer: whether
// the name is in the downloadHash table.
bool IsDownloadFile(GameManager&, const std::string& name) { return boot::Manifests().downloadHash->count(name) > 0; }
// The running update has proven itself (see installer_recovery.cpp).
void MarkUpdateGood() {
  // Does nothing when there is no GameManager yet or its object has no Installer, so scripts may
  // call it at any time.
  if (GameManager* gm = GameManager::instance)
    if (auto* installer = gm->gameObject()->GetComponent<Installer>()) installer->MarkUpdateGood();
}

// The type is a class table or its name; TextAsset when left out.
std::string TypeNameArg(lua_State* L, int idx) {
  if (lua_isnoneornil(L, idx)) return "TextAsset";
  if (lua_type(L, idx) == LUA_TSTRING) return Check<std::string>(L, idx);
  return Check<const ClassInfo*>(L, idx)->name;
}
// Arguments start at 2 because the object is at 1. They are read here, during the script's call,
// because the stack will hold other values by the time the task runs.
engine::Task LoadTask(lua_State* L) {
  return CoResourcesLoadAsync(Check<std::string>(L, 2), TypeNameArg(L, 3), Check<Function>(L, 4))
      .Named("CoResourcesLoadAsync");
}
int ResourcesLoadAsync(lua_State* L) {
  GameManager& gm = *Check<GameManager*>(L, 1);
  // Starts the load on the manager and returns nothing; the script hears of the result through its
  // callback.
  gm.StartTask(LoadTask(L));
  return 0;
}
int CoResourcesLoad(lua_State* L) {
  GameManager& gm = *Check<GameManager*>(L, 1);
  // Hands the script a task object for the same load, where ResourcesLoadAsync calls StartTask
  // itself.
  PushTask(L, LoadTask(L), &gm);
  return 1;
}

}  // namespace

void RegisterGameManagerBindings(lua_State* L) {
  ClassBuilder<GameManager>::Extend(L)
      .StaticProperty("packageHash", kStatic<FileHashMap, &ManifestTables::packageHash>)
      .StaticProperty("webserverHash", kStatic<FileHashMap, &ManifestTables::webserverHash>)
      .StaticProperty("downloadHash", kStatic<NameSet, &ManifestTables::downloadHash>)
      .Property("packageHash", kInstance<FileHashMap, &ManifestTables::packageHash>)
      .Property("webserverHash", kInstance<FileHashMap, &ManifestTables::webserverHash>)
      .Property("downloadHash", kInstance<NameSet, &ManifestTables::downloadHash>)
      .Static("md5file", Fn<&util::FileUtils::md5file>)
      .Static("MarkUpdateGood", Fn<&MarkUpdateGood>)
      .Method("md5file", Fn<&Md5FileOf>)
      .Method("GetABWorld", Fn<&AbWorld>)
      .Method("GetRemoteFileSize", Fn<&RemoteSize>)
      .Method("ResourcesLoadAsync", Fn<&ResourcesLoadAsync>)
      .Method("CoResourcesLoadAsync", Fn<&CoResourcesLoad>)
      .Method("InstallerProgressReset", Fn<&InstallerProgressReset>)
      .Method("IgnoreDLCFile", Fn<&IsDownloadFile>)
      .Method("IsDownloadFile", Fn<&IsDownloadFile>);
}

}  // namespace installer
