// Tasks handed to scripts unstarted: `t:Start()` runs the task under the component
// that handed it out, `t.IsDone` tells whether it ended, `t:OnEnd(fn)` calls fn once
// it completes (at once when it already has).
//
// Thread safety: main thread only.
#pragma once

#include <lua.hpp>

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace script {

// Pushes an unstarted task owned (once started) by `owner`.
void PushTask(lua_State* L, engine::Task task, engine::Component* owner);
// Registers the Task class.
void RegisterTaskClass(lua_State* L);

}  // namespace script
