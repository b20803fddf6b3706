/*
 * Owns one Lua state from creation to close and loads script text into it. Modules reach Lua
 * through Searcher, which the constructor places in package.loaders and which finds its
 * ScriptState again through a registry entry. RunFile and Require turn script errors into
 * ScriptFailure, while CallGlobal reports success as a bool. Open states are also kept in a list,
 * which the stack provider uses to find the script that is running.
 */
#include "script/state.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "script/binding.h"
#include "script/byte_array.h"
#include "script/function_ref.h"

namespace script {
namespace {

// Live states, oldest first.
std::vector<ScriptState*> gLive;
// Set by each constructor. The stack provider returns empty text on other threads, since a Lua
// state must not be used from two threads at once.
std::thread::id gMainThread;
const char* kStateKey = "conch.state";

[[noreturn]] void ThrowFailure(lua_State* L) {
  // The text is copied before the pop, after which Lua may free its string. "boom\nstack
  // traceback:\n..." splits into the message "boom" and a traceback starting at "stack
  // traceback:"; the newline between them is dropped.
  std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "script error";
  lua_pop(L, 1);
  std::size_t cut = text.find("\nstack traceback:");
  if (cut == std::string::npos) throw ScriptFailure(text, "");
  throw ScriptFailure(text.substr(0, cut), text.substr(cut + 1));
}

// Asks for no results, so what a chunk returns is dropped. A required module's value can still be
// had from package.loaded.
void RunProtected(lua_State* L, int nargs) {
  if (CallWithTraceback(L, nargs, 0) != 0) ThrowFailure(L);
}

bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

}  // namespace

ScriptState::ScriptState() : L_(luaL_newstate()), alive_(std::make_shared<bool>(true)) {
  if (!L_) throw engine::Error("failed to create script state: out of memory");
  // Comes first, while the stack is empty, so that the handler gets the bottom slot it keeps for
  // life.
  handler_ = InstallMessageHandler(L_);
  luaL_openlibs(L_);
  lua_pushlightuserdata(L_, this);
  lua_setfield(L_, LUA_REGISTRYINDEX, kStateKey);

  // Our searcher goes right after the preload searcher; the file searchers only
  // see package.path/cpath, which stay empty unless the socket library is opened.
  lua_getglobal(L_, "package");
  lua_pushstring(L_, "");
  lua_setfield(L_, -2, "path");
  lua_pushstring(L_, "");
  lua_setfield(L_, -2, "cpath");
  lua_getfield(L_, -1, "loaders");
  int n = static_cast<int>(lua_objlen(L_, -1));
  // Moves entries up from the last one so that none is overwritten before it is copied. With four
  // loaders, 4 goes to 5, 3 to 4 and 2 to 3, which frees slot 2.
  for (int i = n; i >= 2; --i) {
    lua_rawgeti(L_, -1, i);
    lua_rawseti(L_, -2, i + 1);
  }
  lua_pushcfunction(L_, Searcher);
  lua_rawseti(L_, -2, 2);
  lua_pop(L_, 2);

  RegisterCore(L_);
  RegisterByteArray(L_);
  gLive.push_back(this);
  gMainThread = std::this_thread::get_id();
  // The stack of the state that is running a script now (the newest such one).
  engine::SetStackProvider([] {
    if (std::this_thread::get_id() != gMainThread) return std::string();
    lua_State* caller = nullptr;
    lua_Debug frame;
    // lua_getstack succeeds at level 0 only while a function is active in that state, so idle
    // states are passed over.
    for (auto it = gLive.rbegin(); it != gLive.rend() && !caller; ++it)
      if (lua_getstack((*it)->L(), 0, &frame)) caller = (*it)->L();
    if (!caller) return std::string();
    luaL_traceback(caller, caller, nullptr, 1);
    std::string s = lua_tostring(caller, -1);
    lua_pop(caller, 1);
    return s;
  });
}

// The order matters: close callbacks run while the Lua state is still usable, then the flag drops,
// so finalizers run by lua_close already see this state as closed.
ScriptState::~ScriptState() {
  for (auto& fn : onClose_) fn();
  *alive_ = false;
  std::erase(gLive, this);
  if (gLive.empty()) engine::SetStackProvider(nullptr);
  lua_close(L_);
}

// Compares main thread pointers, so a coroutine's lua_State gives nullptr here. Of() handles
// coroutines, because they share the registry.
ScriptState* ScriptState::WithMainThread(lua_State* L) {
  for (ScriptState* s : gLive)
    if (s->L_ == L) return s;
  return nullptr;
}

ScriptState* ScriptState::Of(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
  auto* s = static_cast<ScriptState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return s;
}

void ScriptState::SetSearchPaths(std::vector<std::string> patterns) { searchPaths_ = std::move(patterns); }

void ScriptState::AddSearchPath(const std::string& pattern) {
  RemoveSeachPath(pattern);
  searchPaths_.insert(searchPaths_.begin(), pattern);
}

void ScriptState::RemoveSeachPath(const std::string& pattern) { std::erase(searchPaths_, pattern); }

void ScriptState::AddModuleSource(ModuleSource source) { sources_.push_back(std::move(source)); }

void ScriptState::OpenSocketLibrary() {
  lua_getglobal(L_, "package");
  lua_pushstring(L_, "/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua");
  lua_setfield(L_, -2, "path");
  lua_pushstring(L_, "/usr/lib/x86_64-linux-gnu/lua/5.1/?.so;/usr/local/lib/lua/5.1/?.so");
  lua_setfield(L_, -2, "cpath");
  lua_pop(L_, 1);
}

std::optional<std::string> ScriptState::FindModule(const std::string& module, std::string* chunkName) {
  for (const ModuleSource& source : sources_)
    if (auto text = source(module)) {
      *chunkName = "@" + module;
      return text;
    }
  std::string file = module;
  std::replace(file.begin(), file.end(), '.', '/');
  // The first readable file wins. Module "game.ui" with pattern "/x/?.lua" gives "/x/game/ui.lua".
  // Each search resumes after the inserted text, so a "?" inside the module name is not expanded
  // again.
  for (const std::string& pattern : searchPaths_) {
    std::string path = pattern;
    for (std::size_t at = path.find('?'); at != std::string::npos; at = path.find('?', at + file.size()))
      path.replace(at, 1, file);
    std::string text;
    if (ReadFile(path, &text)) {
      *chunkName = "@" + path;
      return text;
    }
  }
  return std::nullopt;
}

int ScriptState::Searcher(lua_State* L) {
  std::string module = luaL_checkstring(L, 1);
  ScriptState* self = Of(L);
  std::string chunkName;
  std::optional<std::string> text = self ? self->FindModule(module, &chunkName) : std::nullopt;
  if (!text) {
    std::string tried;
    if (self)
      for (const std::string& p : self->searchPaths_) tried += "\n\tno file '" + p + "'";
    // `require` takes a returned string as a reason for not finding the module, adds it to its
    // error text and tries the next loader.
    lua_pushstring(L, tried.c_str());
    return 1;
  }
  // A module that is found but does not compile raises an error, which ends the `require` instead
  // of letting later loaders try.
  if (luaL_loadbuffer(L, text->data(), text->size(), chunkName.c_str()) != 0) return lua_error(L);
  return 1;
}

void ScriptState::RunFile(const std::string& path, const std::vector<std::string>& args) {
  lua_newtable(L_);
  lua_pushstring(L_, path.c_str());
  lua_rawseti(L_, -2, 0);
  for (std::size_t i = 0; i < args.size(); ++i) {
    lua_pushstring(L_, args[i].c_str());
    lua_rawseti(L_, -2, static_cast<int>(i + 1));
  }
  lua_setglobal(L_, "arg");
  std::string text;
  if (!ReadFile(path, &text)) throw ScriptFailure("failed to read script '" + path + "': cannot open it", "");
  if (luaL_loadbuffer(L_, text.data(), text.size(), ("@" + path).c_str()) != 0) ThrowFailure(L_);
  // The arguments are passed twice: in the global `arg` and as the chunk's `...`.
  for (const std::string& a : args) lua_pushstring(L_, a.c_str());
  RunProtected(L_, static_cast<int>(args.size()));
}

void ScriptState::Require(const std::string& module) {
  lua_getglobal(L_, "require");
  lua_pushstring(L_, module.c_str());
  RunProtected(L_, 1);
}

bool ScriptState::CallGlobal(const std::string& name, const std::optional<std::string>& argument, bool logMiss) {
  lua_getglobal(L_, name.c_str());
  if (!lua_isfunction(L_, -1)) {
    lua_pop(L_, 1);
    if (logMiss) engine::LogWarning("script function '" + name + "' not found");
    return false;
  }
  if (!argument) return ProtectedCall(L_, 0, 0);
  // Pushed with its length, so zero bytes inside the argument survive.
  lua_pushlstring(L_, argument->data(), argument->size());
  return ProtectedCall(L_, 1, 0);
}

}  // namespace script
