/*
 * Exposes file operations to Lua as static functions of a class named FileUtils. Each binding
 * reads its arguments from the Lua stack, calls the C++ function and returns the number of values
 * it pushed: 0 for plain actions, 1 for queries. The two search path functions differ from the
 * rest, as they work on the main script state instead of the file system helpers.
 * RegisterUtilBindings ties the functions to their script names and separates the overloads by
 * argument type.
 */
#include "util/bindings.h"

#include "script/binding.h"
#include "script/byte_array.h"
#include "script/state.h"
#include "util/file_utils.h"

namespace util {
namespace {

using namespace script;

// File lists come back as Lua sequences (1-based tables of full paths).
int PushList(lua_State* L, const std::vector<std::string>& items) {
  // The size is only a hint that reserves the array part; an empty list returns an empty table,
  // not nil.
  lua_createtable(L, static_cast<int>(items.size()), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    PushString(L, items[i]);
    // With the string on top, the table is at -2. lua_rawseti pops the string, so the table is on
    // top again for the next round and for the return. Item 0 goes to index 1.
    lua_rawseti(L, -2, static_cast<int>(i + 1));
  }
  return 1;
}

// The form with one argument; the overload table in RegisterUtilBindings sends calls with two
// strings to the next function.
int GetFilesIn(lua_State* L) { return PushList(L, FileUtils::getFiles(CheckString(L, 1))); }
int GetFilesMatching(lua_State* L) { return PushList(L, FileUtils::getFiles(CheckString(L, 1), CheckString(L, 2))); }
int Copy(lua_State* L) {
  FileUtils::copy(CheckString(L, 1), CheckString(L, 2));
  return 0;
}
int Exists(lua_State* L) {
  lua_pushboolean(L, FileUtils::exists(CheckString(L, 1)));
  return 1;
}
int FileExists(lua_State* L) {
  lua_pushboolean(L, FileUtils::fileExists(CheckString(L, 1)));
  return 1;
}
// Looks the state up on every call instead of keeping a pointer, and turns a missing one into a
// script error before it can be dereferenced.
ScriptState& State() {
  ScriptState* s = ScriptState::Main();
  if (!s) throw ScriptError("failed to change the search list: there is no script state");
  return *s;
}
int AddSearchPath(lua_State* L) {
  State().AddSearchPath(CheckString(L, 1));
  return 0;
}
int RemoveSeachPath(lua_State* L) {
  State().RemoveSeachPath(CheckString(L, 1));
  return 0;
}
int CreateDir(lua_State* L) {
  FileUtils::createDir(CheckString(L, 1));
  return 0;
}
// When there is no text, scripts get nil. An empty text comes back as "", which counts as true in
// Lua, so `if text then` tells the two apart.
int Read(lua_State* L) {
  auto text = FileUtils::read(CheckString(L, 1));
  if (text)
    PushString(L, *text);
  else
    lua_pushnil(L);
  return 1;
}
int CreateText(lua_State* L) {
  FileUtils::create(CheckString(L, 1), CheckString(L, 2));
  return 0;
}
// The span only views the array's memory, so `bytes` must stay alive until create returns.
int CreateBytes(lua_State* L) {
  ByteArray bytes = CheckByteArray(L, 2);
  FileUtils::create(CheckString(L, 1), std::span<const std::uint8_t>(bytes.data, bytes.size));
  return 0;
}
// The C++ name has a trailing underscore because `delete` is a keyword; scripts use the plain
// name.
int Delete(lua_State* L) {
  FileUtils::delete_(CheckString(L, 1));
  return 0;
}
int WriteAppend(lua_State* L) {
  FileUtils::writeAppend(CheckString(L, 1), CheckString(L, 2));
  return 0;
}
int GetSize(lua_State* L) {
  // The size becomes a Lua number, which is exact up to 2^53.
  lua_pushinteger(L, FileUtils::getSize(CheckString(L, 1)));
  return 1;
}
int GetLastWriteTime(lua_State* L) {
  PushString(L, FileUtils::getLastWriteTime(CheckString(L, 1)));
  return 1;
}
int BytesToString(lua_State* L) {
  ByteArray bytes = CheckByteArray(L, 1);
  PushString(L, FileUtils::bytesToString(std::span<const std::uint8_t>(bytes.data, bytes.size)));
  return 1;
}
int Md5File(lua_State* L) {
  PushString(L, FileUtils::md5file(CheckString(L, 1)));
  return 1;
}
int Md5Sum(lua_State* L) {
  PushString(L, FileUtils::Md5Sum(CheckString(L, 1)));
  return 1;
}
int DeleteDirectory(lua_State* L) {
  FileUtils::DeleteDirectory(CheckString(L, 1));
  return 0;
}

}  // namespace

// getFiles and create each list two signatures. For getFiles the number of strings decides; for
// create the second argument does, a string going to CreateText and an object to CreateBytes,
// which then checks that it is a byte array. The names are what scripts call, including the
// spelling `RemoveSeachPath`, so changing one breaks its callers.
void RegisterUtilBindings(lua_State* L) {
  ClassBuilder(L, "FileUtils")
      .Static("getFiles", {{{Arg::String}, GetFilesIn}, {{Arg::String, Arg::String}, GetFilesMatching}})
      .Static("copy", Copy)
      .Static("exists", Exists)
      .Static("fileExists", FileExists)
      .Static("AddSearchPath", AddSearchPath)
      .Static("RemoveSeachPath", RemoveSeachPath)
      .Static("createDir", CreateDir)
      .Static("read", Read)
      .Static("create", {{{Arg::String, Arg::String}, CreateText}, {{Arg::String, Arg::Object}, CreateBytes}})
      .Static("delete", Delete)
      .Static("writeAppend", WriteAppend)
      .Static("getSize", GetSize)
      .Static("getLastWriteTime", GetLastWriteTime)
      .Static("bytesToString", BytesToString)
      .Static("md5file", Md5File)
      .Static("Md5Sum", Md5Sum)
      .Static("DeleteDirectory", DeleteDirectory);
}

}  // namespace util
