// The script surface of the manifest tables: FileHash (one file's digest and size)
// and FileHashMap (file name to FileHash, also indexable as map[name]).
#include "boot/file_hash.h"
#include "installer/bindings_internal.h"

namespace installer {
namespace {

using namespace script;
using boot::FileHash;
using boot::FileHashMap;

// Arguments the script leaves out become an empty digest and size 0, so the new object has both
// fields set.
std::shared_ptr<FileHash> NewFileHash(std::optional<std::string> md5, std::optional<std::int64_t> size) {
  auto fh = std::make_shared<FileHash>();
  fh->md5 = md5.value_or("");
  fh->size = size.value_or(0);
  return fh;
}

std::shared_ptr<FileHashMap> NewMap() { return std::make_shared<FileHashMap>(); }
FileHashMap& Map(lua_State* L) { return *Check<FileHashMap*>(L, 1); }
// Looks up with find, so asking for a missing name does not insert an empty entry as operator[]
// would.
std::shared_ptr<FileHash> MapGet(const FileHashMap& m, const std::string& name) {
  auto it = m.find(name);
  return it == m.end() ? nullptr : it->second;
}
void MapSet(FileHashMap& m, const std::string& name, std::shared_ptr<FileHash> fh) { m[name] = std::move(fh); }
void MapAdd(FileHashMap& m, const std::string& name, std::shared_ptr<FileHash> fh) {
  // Thrown before anything changes, so the old entry stays; Set and map[name] = fh replace it
  // silently.
  if (m.count(name)) throw ScriptError("failed to add '" + name + "': the map already has it");
  m[name] = std::move(fh);
}
bool MapRemove(FileHashMap& m, const std::string& name) { return m.erase(name) > 0; }
bool MapContainsKey(const FileHashMap& m, const std::string& name) { return m.count(name) > 0; }
std::size_t MapCount(const FileHashMap& m) { return m.size(); }
void MapClear(FileHashMap& m) { m.clear(); }
// for name, fh in map:Pairs() over a snapshot, in name order.
int MapPairs(lua_State* L) {
  // The entries are copied into a Lua table first, so the script may add or remove names in the
  // map while it loops.
  const FileHashMap& m = Map(L);
  lua_createtable(L, 0, static_cast<int>(m.size()));
  for (const auto& [name, fh] : m) {
    Push(L, name);
    // A nil value would leave the name out of the table; false keeps an entry without a FileHash
    // visible to the loop.
    if (fh)
      Push(L, fh);
    else
      lua_pushboolean(L, 0);
    lua_rawset(L, -3);
  }
  lua_getglobal(L, "pairs");
  // Moves the function below its table, as lua_call expects; the three results are the iterator,
  // its state and the first key.
  lua_insert(L, -2);
  lua_call(L, 1, 3);
  return 3;
}
// map[name]: members first, then the entry of that name (nil when none).
int MapIndex(lua_State* L) {
  // Other key types read as nil instead of raising a type error.
  if (lua_type(L, 2) != LUA_TSTRING) {
    lua_pushnil(L);
    return 1;
  }
  Push(L, MapGet(Map(L), Check<std::string>(L, 2)));
  return 1;
}
int MapNewIndex(lua_State* L) {
  std::string name = Check<std::string>(L, 2);
  // Assigning nil removes the entry, as in a plain Lua table; a name that is absent is left so.
  if (lua_isnil(L, 3))
    Map(L).erase(name);
  else
    Map(L)[name] = Check<std::shared_ptr<FileHash>>(L, 3);
  return 0;
}

}  // namespace

void RegisterFileHashBindings(lua_State* L) {
  ClassBuilder<FileHash>(L, "FileHash")
      .Constructor(Fn<&NewFileHash>)
      .Property("md5", Field<&FileHash::md5>)
      .Property("size", Field<&FileHash::size>);
  // Because members come first, a file named like one, such as "Count", is reached through Get,
  // not by indexing.
  ClassBuilder<FileHashMap>(L, "FileHashMap")
      .Constructor(Fn<&NewMap>)
      .Method("Get", Fn<&MapGet>)
      .Method("Set", Fn<&MapSet>)
      .Method("Add", Fn<&MapAdd>)
      .Method("Remove", Fn<&MapRemove>)
      .Method("ContainsKey", Fn<&MapContainsKey>)
      .Method("Clear", Fn<&MapClear>)
      .Method("Pairs", Fn<&MapPairs>)
      .Property("Count", Fn<&MapCount>)
      .OtherKeys(Fn<&MapIndex>, Fn<&MapNewIndex>);
}

}  // namespace installer
