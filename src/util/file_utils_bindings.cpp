/*
 * Publishes the file helpers to Lua as static functions of one script class. Most entries bind a
 * C++ function directly. Small adapters cover the rest: byte arrays, which arrive as ByteArray
 * instead of a span, and the two search list edits, which need the calling lua_State.
 */
#include "util/file_utils_bindings.h"

#include "script/adapt.h"
#include "script/state.h"
#include "util/file_utils.h"

namespace util {
namespace {

using namespace script;

using Files = std::vector<std::string> (*)(const std::string&);
using FilesMatching = std::vector<std::string> (*)(const std::string&, const std::string&);
using CreateText = void (*)(const std::string&, std::string_view);

// The search list edits act on the state of the calling script.
ScriptState& CallingState(lua_State* L) {
  ScriptState* s = ScriptState::Of(L);
  // A null state becomes a script error here, before the dereference below.
  if (!s) throw ScriptError("failed to change the search list: the script runs in no managed script state");
  return *s;
}
int AddSearchPath(lua_State* L) {
  CallingState(L).AddSearchPath(Check<std::string>(L, 1));
  // Zero is the number of Lua results: the edit returns nothing to the script.
  return 0;
}
int RemoveSeachPath(lua_State* L) {
  CallingState(L).RemoveSeachPath(Check<std::string>(L, 1));
  return 0;
}

void CreateBytes(const std::string& path, const ByteArray& bytes) {
  // The span only borrows the script's bytes for this call; nothing is copied here.
  FileUtils::create(path, std::span<const std::uint8_t>(bytes.data, bytes.size));
}
std::string BytesToString(const ByteArray& bytes) {
  return FileUtils::bytesToString(std::span<const std::uint8_t>(bytes.data, bytes.size));
}
}  // namespace

void RegisterUtilBindings(lua_State* L) {
  // Leaves before any binding when this state already has the "util" group.
  if (!FirstRegistration(L, "util")) return;
  // The casts select one overload by signature, since the bare name of an overloaded function is
  // ambiguous as a template argument.
  ClassBuilder<>(L, "FileUtils")
      .Static("getFiles",
              Overloads<static_cast<Files>(&FileUtils::getFiles), static_cast<FilesMatching>(&FileUtils::getFiles)>())
      .Static("copy", Fn<&FileUtils::copy>)
      .Static("exists", Fn<&FileUtils::exists>)
      .Static("fileExists", Fn<&FileUtils::fileExists>)
      .Static("AddSearchPath", Fn<&AddSearchPath>)
      .Static("RemoveSeachPath", Fn<&RemoveSeachPath>)
      .Static("createDir", Fn<&FileUtils::createDir>)
      .Static("read", Fn<&FileUtils::read>)
      .Static("create", Overloads<static_cast<CreateText>(&FileUtils::create), &CreateBytes>())
      .Static("delete", Fn<&FileUtils::delete_>)
      .Static("writeAppend", Fn<&FileUtils::writeAppend>)
      .Static("getSize", Fn<&FileUtils::getSize>)
      .Static("getLastWriteTime", Fn<&FileUtils::getLastWriteTime>)
      .Static("bytesToString", Fn<&BytesToString>)
      .Static("md5file", Fn<&FileUtils::md5file>)
      .Static("Md5Sum", Fn<&FileUtils::Md5Sum>)
      .Static("DeleteDirectory", Fn<&FileUtils::DeleteDirectory>);
}

}  // namespace util
