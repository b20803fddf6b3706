/*
 * Lets scripts work on a string queue and a string set through small functions over std::deque and
 * std::set, which RegisterContainers binds to class names. The functions take the container by
 * reference, so a script's change is seen by whoever else holds that container. Taking from an
 * empty queue throws ScriptError, while adding to or removing from the set answers with a bool.
 */
#include "script/containers.h"

#include <algorithm>

#include "script/adapt.h"

namespace script {
namespace {

template <class C>
std::shared_ptr<C> New() {
  return std::make_shared<C>();
}
template <class C>
std::size_t Count(const C& c) {
  return c.size();
}
template <class C>
void Clear(C& c) {
  c.clear();
}

void Enqueue(StringQueue& q, std::string v) { q.push_back(std::move(v)); }
std::string Dequeue(StringQueue& q) {
  if (q.empty()) throw ScriptError("failed to dequeue: the queue is empty");
  // The text is moved out first, because pop_front destroys the element that holds it.
  std::string v = std::move(q.front());
  q.pop_front();
  return v;
}
std::string Peek(const StringQueue& q) {
  if (q.empty()) throw ScriptError("failed to peek: the queue is empty");
  return q.front();
}
bool QueueContains(const StringQueue& q, const std::string& v) { return std::find(q.begin(), q.end(), v) != q.end(); }

bool Add(StringSet& s, std::string v) { return s.insert(std::move(v)).second; }
bool Remove(StringSet& s, const std::string& v) { return s.erase(v) > 0; }
bool SetContains(const StringSet& s, const std::string& v) { return s.count(v) > 0; }

// Pairs returns an iterator over a snapshot, so changing the container while
// iterating is safe: for i, v in c:Pairs() (i counts from 1).
template <class C>
int Pairs(lua_State* L) {
  const C& c = *Check<C*>(L, 1);
  lua_createtable(L, static_cast<int>(c.size()), 0);
  int i = 0;
  // A queue is listed front to back, a set in sorted string order whatever the order of adding.
  for (const std::string& v : c) {
    Push(L, v);
    lua_rawseti(L, -2, ++i);
  }
  // ipairs(snapshot) gives its iterator, the snapshot and 0, the three values a Lua for loop runs
  // on.
  lua_getglobal(L, "ipairs");
  lua_insert(L, -2);
  lua_call(L, 1, 3);
  return 3;
}

}  // namespace

void RegisterContainers(lua_State* L) {
  ClassBuilder<StringQueue>(L, "Queue")
      .Constructor(Fn<&New<StringQueue>>)
      .Method("Enqueue", Fn<&Enqueue>)
      .Method("Dequeue", Fn<&Dequeue>)
      .Method("Peek", Fn<&Peek>)
      .Property("Count", Fn<&Count<StringQueue>>)
      .Method("Contains", Fn<&QueueContains>)
      .Method("Clear", Fn<&Clear<StringQueue>>)
      .Method("Pairs", Fn<&Pairs<StringQueue>>);
  ClassBuilder<StringSet>(L, "HashSet")
      .Constructor(Fn<&New<StringSet>>)
      .Method("Add", Fn<&Add>)
      .Method("Remove", Fn<&Remove>)
      .Property("Count", Fn<&Count<StringSet>>)
      .Method("Contains", Fn<&SetContains>)
      .Method("Clear", Fn<&Clear<StringSet>>)
      .Method("Pairs", Fn<&Pairs<StringSet>>);
}

}  // namespace script
