#include "script/containers.h"

#include <algorithm>

#include "script/binding.h"

namespace script {
namespace {

StringQueue& Q(lua_State* L) { return *CheckShared<StringQueue>(L, 1); }
StringSet& S(lua_State* L) { return *CheckShared<StringSet>(L, 1); }

int QEnqueue(lua_State* L) {
  Q(L).push_back(CheckString(L, 2));
  return 0;
}
int QDequeue(lua_State* L) {
  StringQueue& q = Q(L);
  if (q.empty()) throw ScriptError("failed to dequeue: the queue is empty");
  PushString(L, q.front());
  q.pop_front();
  return 1;
}
int QPeek(lua_State* L) {
  StringQueue& q = Q(L);
  if (q.empty()) throw ScriptError("failed to peek: the queue is empty");
  PushString(L, q.front());
  return 1;
}
int QCount(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Q(L).size()));
  return 1;
}
int QContains(lua_State* L) {
  std::string v = CheckString(L, 2);
  StringQueue& q = Q(L);
  lua_pushboolean(L, std::find(q.begin(), q.end(), v) != q.end());
  return 1;
}
int QClear(lua_State* L) {
  Q(L).clear();
  return 0;
}

int SAdd(lua_State* L) {
  lua_pushboolean(L, S(L).insert(CheckString(L, 2)).second);
  return 1;
}
int SRemove(lua_State* L) {
  lua_pushboolean(L, S(L).erase(CheckString(L, 2)) > 0);
  return 1;
}
int SCount(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(S(L).size()));
  return 1;
}
int SContains(lua_State* L) {
  lua_pushboolean(L, S(L).count(CheckString(L, 2)) > 0);
  return 1;
}
int SClear(lua_State* L) {
  S(L).clear();
  return 0;
}

// Pairs returns an iterator over a snapshot, so changing the container while
// iterating is safe: for i, v in c:Pairs() (i counts from 1).
template <class C>
int PushSnapshot(lua_State* L, const C& c) {
  lua_createtable(L, static_cast<int>(c.size()), 0);
  int i = 0;
  for (const std::string& v : c) {
    PushString(L, v);
    lua_rawseti(L, -2, ++i);
  }
  lua_getglobal(L, "ipairs");
  lua_insert(L, -2);
  lua_call(L, 1, 3);
  return 3;
}
int QPairs(lua_State* L) { return PushSnapshot(L, Q(L)); }
int SPairs(lua_State* L) { return PushSnapshot(L, S(L)); }

}  // namespace

void PushStringQueue(lua_State* L, std::shared_ptr<StringQueue> queue) { PushShared(L, std::move(queue)); }
void PushStringSet(lua_State* L, std::shared_ptr<StringSet> set) { PushShared(L, std::move(set)); }

void RegisterContainers(lua_State* L) {
  ClassBuilder(L, "Queue")
      .For<StringQueue>()
      .Constructor([](lua_State* L) {
        PushStringQueue(L, std::make_shared<StringQueue>());
        return 1;
      })
      .Method("Enqueue", QEnqueue)
      .Method("Dequeue", QDequeue)
      .Method("Peek", QPeek)
      .Property("Count", QCount)
      .Method("Contains", QContains)
      .Method("Clear", QClear)
      .Method("Pairs", QPairs);
  ClassBuilder(L, "HashSet")
      .For<StringSet>()
      .Constructor([](lua_State* L) {
        PushStringSet(L, std::make_shared<StringSet>());
        return 1;
      })
      .Method("Add", SAdd)
      .Method("Remove", SRemove)
      .Property("Count", SCount)
      .Method("Contains", SContains)
      .Method("Clear", SClear)
      .Method("Pairs", SPairs);
}

}  // namespace script
