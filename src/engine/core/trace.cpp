/*
 * Collects timed spans in memory and writes them out as one JSON document when recording ends.
 * Start opens a recording, Complete appends to it from the calling thread, and Finish turns the
 * list into the file. A mutex guards the path and the spans, while an atomic flag lets Complete
 * return without locking when nothing is recorded.
 */
#include "engine/core/trace.h"
#include "engine/core/status.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <unistd.h>
#include <nlohmann/json.hpp>

#include "engine/core/run_state.h"

namespace engine::trace {
namespace {

struct Event {
  std::string name;
  std::int64_t ts, dur;
  std::size_t tid;
};

struct Recorder {
  std::mutex lock;
  std::atomic<bool> enabled{false};
  std::string path;
  std::vector<Event> events;
};

Recorder& State() {
  // Never deleted, so a thread that still records during static destruction finds it alive.
  static Recorder* r = new Recorder;
  [[maybe_unused]] static const bool reset = engine::OnRunReset(Finish);
  return *r;
}

}  // namespace

void Start(const std::string& path) {
  Recorder& r = State();
  // Opening the file first reports a bad path before any state changes, so a recording already
  // running goes on.
  std::ofstream probe(path, std::ios::trunc);
  if (!probe) throw engine::Error("failed to create trace '" + path + "': cannot open for writing");
  std::lock_guard g(r.lock);
  r.path = path;
  r.events.clear();
  r.enabled.store(true, std::memory_order_release);
}

bool Enabled() { return State().enabled.load(std::memory_order_acquire); }

std::int64_t NowMicros() {
  using namespace std::chrono;
  // Fixed by the first call, so results never fall below zero and Span can use -1 for "not
  // recording".
  static const auto origin = steady_clock::now();
  return duration_cast<microseconds>(steady_clock::now() - origin).count();
}

void Complete(std::string_view name, std::int64_t startMicros) {
  Recorder& r = State();
  if (!Enabled()) return;
  std::int64_t now = NowMicros();
  std::size_t tid = std::hash<std::thread::id>{}(std::this_thread::get_id()) % 100000;
  std::lock_guard g(r.lock);
  r.events.push_back({std::string(name), startMicros, now - startMicros, tid});
}

void Finish() {
  Recorder& r = State();
  std::lock_guard g(r.lock);
  // Clearing the flag under the lock lets one caller write; a second returns before truncating the
  // file again.
  if (!r.enabled.exchange(false)) return;
  nlohmann::json events = nlohmann::json::array();
  for (const Event& e : r.events)
    events.push_back({{"name", e.name},
                      {"ph", "X"},
                      {"ts", e.ts},
                      {"dur", e.dur},
                      {"pid", static_cast<int>(getpid())},
                      {"tid", e.tid}});
  std::ofstream out(r.path, std::ios::trunc);
  out << nlohmann::json{{"traceEvents", events}, {"displayTimeUnit", "ms"}}.dump() << '\n';
}

}  // namespace engine::trace
