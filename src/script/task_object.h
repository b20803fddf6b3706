// Tasks handed to scripts unstarted: `t:Start()` runs the task under the component
// that handed it out, `t.IsDone` tells whether it ended, `t:OnEnd(fn)` calls fn once
// it completes (at once when it already has).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include "engine/core/component.h"
#include "engine/core/task.h"
#include "script/adapt.h"

namespace script {

// Pushes an unstarted task owned (once started) by `owner`.
void PushTask(lua_State* L, engine::Task task, engine::Component* owner);

// What a bound function returns to hand scripts an unstarted task that runs under
// `owner` once started.
struct HandedTask {
  engine::Task task;
  engine::Component* owner = nullptr;
};
template <>
struct Traits<HandedTask> {
  static void Push(lua_State* L, HandedTask t) { PushTask(L, std::move(t.task), t.owner); }
};
// Registers the Task class.
void RegisterTaskClass(lua_State* L);

}  // namespace script
