// Standard containers that scripts reach by reference: a queue of strings ("Queue")
// and a set of strings ("HashSet"). Both have `Count`, `Contains`, `Clear` and
// iteration with `for i, v in c:Pairs()`; the queue adds `Enqueue`, `Dequeue`
// (an error when empty) and `Peek`, the set adds `Add` and `Remove` (each answering
// whether it changed the set). Shared containers are pushed as any shared object
// (script::Push of a std::shared_ptr).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include <deque>
#include <memory>
#include <set>
#include <string>

namespace script {

using StringQueue = std::deque<std::string>;
using StringSet = std::set<std::string>;

// Registers the container classes.
void RegisterContainers(lua_State* L);

}  // namespace script
