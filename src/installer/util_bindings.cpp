// The script surface of Util: static helpers for installing packages and text files.
#include "installer/bindings_internal.h"
#include "installer/util.h"

namespace installer {
namespace {

bool InstallApk(const std::string& path, std::optional<bool> retry) {
  return Util::installAPK(path, retry.value_or(false));
}

}  // namespace

void RegisterUtilBindings(lua_State* L) {
  using script::Fn;
  script::ClassBuilder<>(L, "Util")
      .Static("installAPK", Fn<&InstallApk>)
      .Static("InstallAPK_API24", Fn<&Util::InstallAPK_API24>)
      .Static("InstallAPK_UnderAPI24", Fn<&Util::InstallAPK_UnderAPI24>)
      .Static("str2file", Fn<&Util::str2file>)
      .Static("file2str", Fn<&Util::file2str>);
}

}  // namespace installer
