#include "script/task_object.h"

#include "script/adapt.h"

namespace script {
namespace {

struct ScriptTask {
  engine::Task task;
  engine::ObjectHandle owner;
  std::shared_ptr<engine::TaskEnd> end;
  bool started = false;
};

ScriptTask& At(lua_State* L) { return *CheckShared<ScriptTask>(L, 1); }

int Start(lua_State* L) {
  ScriptTask& t = At(L);
  if (t.started) throw ScriptError("failed to start task: it was started already");
  auto* owner = engine::ResolveAs<engine::Component>(t.owner);
  if (!owner) throw ScriptError("failed to start task: the component that handed it out was destroyed");
  t.started = true;
  t.task.Start(owner);
  return 0;
}

int IsDone(lua_State* L) {
  lua_pushboolean(L, At(L).end->done);
  return 1;
}

int OnEnd(lua_State* L) {
  ScriptTask& t = At(L);
  Function fn = Function::FromStack(L, 2);
  if (!fn) throw ScriptError("bad argument #1 to 'OnEnd': expected function");
  if (t.end->done)
    fn();
  else
    t.end->onEnd.push_back([fn] { fn(); });
  return 0;
}

}  // namespace

void PushTask(lua_State* L, engine::Task task, engine::Component* owner) {
  auto t = std::make_shared<ScriptTask>();
  t->end = task.end();
  t->task = std::move(task);
  t->owner = owner ? owner->handle() : engine::ObjectHandle{};
  PushShared(L, t);
}

void RegisterTaskClass(lua_State* L) {
  ClassBuilder<ScriptTask>(L, "Task")
      .Method("Start", Fn<&Start>)
      .Property("IsDone", Fn<&IsDone>)
      .Method("OnEnd", Fn<&OnEnd>);
}

}  // namespace script
