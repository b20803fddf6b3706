// A script state: a LuaJIT state with its libraries (bit and ffi included),
// the shell's bindings, and the script loader with its search list.
//
// The loader searches, in order: module sources added by the shell (scripts inside
// bundles), then the patterns of the search list ("?" replaced by the module name
// with dots turned into "/"), then the system's Lua 5.1 modules when the socket
// library is opened.
//
// The main thread's first stack slot holds the state's message handler for its whole
// life (script/function_ref.h): C++ working on the stack outside any script frame
// finds it there and leaves it in place.
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/status.h"

namespace script {

// A failure of a main chunk or a required module, with its traceback.
class ScriptFailure : public engine::Error {
 public:
  ScriptFailure(std::string message, std::string traceback)
      : engine::Error(message), traceback_(std::move(traceback)) {}
  const std::string& traceback() const { return traceback_; }

 private:
  std::string traceback_;
};

// Gives a module's source text by module name, or nothing when it does not have it.
using ModuleSource = std::function<std::optional<std::string>(const std::string& module)>;

// A state's kept message handler (script/function_ref.h): its identity
// (lua_topointer) and its registry reference.
struct MessageHandler {
  const void* identity = nullptr;
  int ref = LUA_NOREF;
};

class ScriptState {
 public:
  // Creates the state and opens the standard libraries and the core bindings.
  ScriptState();
  ~ScriptState();
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  lua_State* L() const { return L_; }
  // The managed state that L belongs to, or nullptr.
  static ScriptState* Of(lua_State* L);
  // The live state whose main thread L is, or nullptr; found without a script call.
  static ScriptState* WithMainThread(lua_State* L);
  // True while this state is open; handles check it before touching the state.
  std::shared_ptr<const bool> aliveFlag() const { return alive_; }
  // The message handler kept in the main thread's kHandlerSlot and in the registry
  // (script/function_ref.h) for the state's life.
  const MessageHandler& messageHandler() const { return handler_; }

  // Replaces the loader's search list.
  void SetSearchPaths(std::vector<std::string> patterns);
  // Puts a pattern first in the search list (moving it there when present).
  void AddSearchPath(const std::string& pattern);
  // Removes a pattern from the search list; unknown patterns are ignored.
  void RemoveSeachPath(const std::string& pattern);
  const std::vector<std::string>& searchPaths() const { return searchPaths_; }
  // Adds a source searched before the search list.
  void AddModuleSource(ModuleSource source);

  // Makes the system's LuaSocket modules loadable ("socket", "mime", ...).
  void OpenSocketLibrary();

  // Runs a file as the main chunk with `arg` set (arg[0] = path, arg[1..] = args).
  // Throws ScriptFailure with the message and traceback when it fails.
  void RunFile(const std::string& path, const std::vector<std::string>& args);
  // Requires a module; throws ScriptFailure when it fails.
  void Require(const std::string& module);
  // Calls the global function `name` with one string argument, or none. Returns false
  // when there is no such function (logged when logMiss) or it raised an error (logged).
  bool CallGlobal(const std::string& name, const std::optional<std::string>& argument = std::nullopt,
                  bool logMiss = true);

  // Calls fn when this state closes (before the Lua state is freed).
  void OnClose(std::function<void()> fn) { onClose_.push_back(std::move(fn)); }

 private:
  static int Searcher(lua_State* L);
  std::optional<std::string> FindModule(const std::string& module, std::string* chunkName);
  lua_State* L_;
  std::shared_ptr<bool> alive_;
  MessageHandler handler_;
  std::vector<std::string> searchPaths_;
  std::vector<ModuleSource> sources_;
  std::vector<std::function<void()>> onClose_;
};

}  // namespace script
