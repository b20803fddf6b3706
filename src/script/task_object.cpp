/*
 * Wraps an engine task in a shared record that scripts hold until they choose to start it. The
 * owner is kept as a handle and resolved only at start, so a component destroyed in between gives
 * an error.
 */
#include "script/task_object.h"

namespace script {
namespace {

struct ScriptTask {
  engine::Task task;
  engine::ObjectHandle owner;
  std::shared_ptr<engine::TaskEnd> end;
  bool started = false;
};

void Start(ScriptTask& t) {
  if (t.started) throw ScriptError("failed to start task: it was started already");
  auto* owner = engine::ResolveAs<engine::Component>(t.owner);
  if (!owner) throw ScriptError("failed to start task: the component that handed it out was destroyed");
  t.started = true;
  t.task.Start(owner);
}

bool IsDone(const ScriptTask& t) { return t.end->done; }

void OnEnd(ScriptTask& t, Function fn) {
  if (!fn) throw ScriptError("bad argument #1 to 'OnEnd': expected function");
  // A finished task will not go through its callback list again, so fn runs right here.
  if (t.end->done)
    fn();
  else
    t.end->onEnd.push_back([fn] { fn(); });
}

}  // namespace

void PushTask(lua_State* L, engine::Task task, engine::Component* owner) {
  auto t = std::make_shared<ScriptTask>();
  // Taken before the task is moved from on the next line.
  t->end = task.end();
  t->task = std::move(task);
  t->owner = owner ? owner->handle() : engine::ObjectHandle{};
  Push(L, t);
}

void RegisterTaskClass(lua_State* L) {
  ClassBuilder<ScriptTask>(L, "Task")
      .Method("Start", Fn<&Start>)
      .Property("IsDone", Fn<&IsDone>)
      .Method("OnEnd", Fn<&OnEnd>);
}

}  // namespace script
