// The installer's script surface: the GameManager members of the hot update
// (GetABWorld, md5file, GetRemoteFileSize, ResourcesLoadAsync,
// CoResourcesLoadAsync, InstallerProgressReset, IgnoreDLCFile, IsDownloadFile and
// the tables packageHash, webserverHash, downloadHash), the table classes
// "FileHashMap" and "FileHash", the static class "Util", and "TextAsset" when no
// other subsystem registered it.
#pragma once

#include <lua.hpp>

namespace installer {

// Registers the members; call after the boot subsystem's bindings.
void RegisterInstallerBindings(lua_State* L);

}  // namespace installer
