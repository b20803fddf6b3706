// The script surface of DLCInfo: a record of one downloadable content pack.
#include "boot/bindings_internal.h"
#include "boot/dlc_info.h"

namespace boot {
namespace {

std::shared_ptr<DLCInfo> NewDlcInfo() { return std::make_shared<DLCInfo>(); }

}  // namespace

void RegisterDlcInfoBindings(lua_State* L) {
  using namespace script;
  ClassBuilder<DLCInfo>(L, "DLCInfo")
      .Constructor(Fn<&NewDlcInfo>)
      .Property("name", Field<&DLCInfo::name>)
      .Property("size", Field<&DLCInfo::size>)
      .Property("fileCount", Field<&DLCInfo::fileCount>)
      .Property("finishedCount", Field<&DLCInfo::finishedCount>)
      .Property("requestQueue", Field<&DLCInfo::requestQueue>)
      .Property("progress", Fn<&DLCInfo::progress>);
}

}  // namespace boot
