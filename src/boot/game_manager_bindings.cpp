// The script surface of GameManager. Scripts find it (GameManager.instance,
// GetComponent) but cannot add one.
#include "boot/bindings_internal.h"
#include "boot/game_manager.h"
#include "engine/core/game_object.h"

namespace boot {
namespace {

// GetIMEI is static, so this wrapper adds a leading GameManager parameter that lets scripts call
// it on an object with slotIndex and isGSM following. The object itself is not used.
std::string Imei(GameManager&, int slotIndex, bool isGSM) { return GameManager::GetIMEI(slotIndex, isGSM); }

}  // namespace

void RegisterGameManagerBindings(lua_State* L) {
  using namespace script;
  ClassBuilder<GameManager, engine::Component>(L, "GameManager")
      .Component<ComponentAccess::GetOnly>()
      .StaticProperty("instance", Variable<&GameManager::instance>)
      .StaticProperty("externalStorage", Variable<&GameManager::externalStorage>,
                      SetVariable<&GameManager::externalStorage>)
      .StaticProperty("webServer", Variable<&GameManager::webServer>, SetVariable<&GameManager::webServer>)
      .StaticProperty("ABWorld", Variable<&GameManager::ABWorld>)
      .Property("isTestSDK", Field<&GameManager::isTestSDK>)
      .Property("isUpgradeAB", Field<&GameManager::isUpgradeAB>)
      .Property("isLoadAB", Field<&GameManager::isLoadAB>)
      .Property("isDownloadDLC", Field<&GameManager::isDownloadDLC>)
      .Property("identifier", Field<&GameManager::identifier>)
      .Property("versionExternalStorage", Field<&GameManager::versionExternalStorage>)
      .Method("IsUpgradeAB", Fn<&GameManager::IsUpgradeAB>)
      .Method("IsLoadAB", Fn<&GameManager::IsLoadAB>)
      .Method("IsDownloadDLC", Fn<&GameManager::IsDownloadDLC>)
      .Method("GetAndroidAPILevel", Fn<&GameManager::GetAndroidAPILevel>)
      .Method("GetIMEI", Fn<&Imei>)
      .Method("InstallerEnd", Fn<&GameManager::InstallerEnd>);
}

}  // namespace boot
