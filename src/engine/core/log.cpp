/*
 * Passes each message to two groups of subscribers. Log calls the threaded ones before it returns,
 * then, if a main-thread subscriber exists, copies the message into a queue that
 * DispatchMainThreadLog later empties. Subscriber lists, queue and stack provider each have their
 * own lock in one shared state.
 */
#include "engine/core/log.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace engine {
namespace {

struct Entry {
  SubscriptionId id;
  LogSubscriber fn;
};

struct QueuedRecord {
  std::string condition;
  std::string stackTrace;
  LogType type;
};

struct LogState {
  // Subscribers are read under a shared lock, so threads log concurrently; adding
  // or removing one waits for running calls to finish.
  std::shared_mutex subscribersLock;
  std::vector<Entry> threaded;
  std::vector<Entry> mainThread;
  // One counter serves both lists, so an id is unique across them and Unsubscribe can search both.
  // Counting starts at 1.
  std::atomic<SubscriptionId> nextId{1};
  std::atomic<bool> haveMainThread{false};

  std::mutex queueLock;
  std::deque<QueuedRecord> queue;

  std::mutex stackLock;
  std::function<std::string()> stackProvider;
};

LogState& State() {
  static LogState* state = new LogState;  // outlives every thread that may log at exit
  return *state;
}

bool NeedsStack(LogType type) {
  return type == LogType::Error || type == LogType::Assert || type == LogType::Exception;
}

}  // namespace

std::string_view LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "Log";
}

std::string LogQuote(std::string_view text) {
  if (text.size() <= kLogQuoteBytes) return std::string(text);
  // A text of 1000 bytes becomes its first 300 bytes followed by "... (1000 bytes)".
  return std::string(text.substr(0, kLogQuoteBytes)) + "... (" + std::to_string(text.size()) + " bytes)";
}

void Log(LogType type, std::string_view message, std::string_view stackTrace) {
  LogState& s = State();
  std::string stack;
  if (stackTrace.empty() && NeedsStack(type)) {
    std::function<std::string()> provider;
    {
      std::lock_guard lock(s.stackLock);
      // Copied so that the provider runs with stackLock released and may itself call
      // SetStackProvider.
      provider = s.stackProvider;
    }
    if (provider) stack = provider();
    if (stack.empty()) stack = "(no script stack)";
    // The view points into the local string, which is declared outside this block so that it lives
    // through the calls below.
    stackTrace = stack;
  }
  {
    std::shared_lock lock(s.subscribersLock);
    // The shared lock is held during these calls, so a threaded subscriber must not subscribe or
    // unsubscribe from inside its call: that would wait for its own lock.
    for (const Entry& e : s.threaded) e.fn(message, stackTrace, type);
  }
  if (s.haveMainThread.load(std::memory_order_acquire)) {
    std::lock_guard lock(s.queueLock);
    s.queue.push_back({std::string(message), std::string(stackTrace), type});
  }
}

SubscriptionId SubscribeThreaded(LogSubscriber subscriber) {
  LogState& s = State();
  SubscriptionId id = s.nextId.fetch_add(1);
  std::unique_lock lock(s.subscribersLock);
  s.threaded.push_back({id, std::move(subscriber)});
  return id;
}

SubscriptionId SubscribeMainThread(LogSubscriber subscriber) {
  LogState& s = State();
  SubscriptionId id = s.nextId.fetch_add(1);
  std::unique_lock lock(s.subscribersLock);
  s.mainThread.push_back({id, std::move(subscriber)});
  s.haveMainThread.store(true, std::memory_order_release);
  return id;
}

void Unsubscribe(SubscriptionId id) {
  LogState& s = State();
  std::unique_lock lock(s.subscribersLock);
  std::erase_if(s.threaded, [id](const Entry& e) { return e.id == id; });
  std::erase_if(s.mainThread, [id](const Entry& e) { return e.id == id; });
  // Recomputed from the list, so queueing goes on while another main-thread subscriber remains.
  s.haveMainThread.store(!s.mainThread.empty(), std::memory_order_release);
}

void DispatchMainThreadLog() {
  LogState& s = State();
  std::deque<QueuedRecord> batch;
  {
    std::lock_guard lock(s.queueLock);
    // Messages logged during delivery land in the emptied queue and wait for the next dispatch, so
    // this call always works on a fixed batch.
    batch.swap(s.queue);
  }
  if (batch.empty()) return;
  // Copy the list so a subscriber may unsubscribe or log from inside its call.
  std::vector<Entry> subscribers;
  {
    std::shared_lock lock(s.subscribersLock);
    subscribers = s.mainThread;
  }
  for (const QueuedRecord& r : batch)
    for (const Entry& e : subscribers) e.fn(r.condition, r.stackTrace, r.type);
}

void SetStackProvider(std::function<std::string()> provider) {
  LogState& s = State();
  std::lock_guard lock(s.stackLock);
  s.stackProvider = std::move(provider);
}

}  // namespace engine
