// The resumable downloader's script surface: the WebDownload component and Download.
#pragma once

#include <lua.hpp>

namespace net {

void RegisterWebDownloadBindings(lua_State* L);

}  // namespace net
