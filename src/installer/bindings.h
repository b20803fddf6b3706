// The installer's script surface: the GameManager members of the hot update
// (GetABWorld, md5file, GetRemoteFileSize, ResourcesLoadAsync,
// CoResourcesLoadAsync, InstallerProgressReset, IgnoreDLCFile, IsDownloadFile and
// the tables packageHash, webserverHash, downloadHash), the table classes
// "FileHashMap" and "FileHash" and the static class "Util".
#pragma once

#include <lua.hpp>

namespace installer {

// Registers the members (and the boot subsystem's bindings they extend) once per state.
void RegisterInstallerBindings(lua_State* L);

}  // namespace installer
