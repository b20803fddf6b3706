#include "engine/platform/sdk/events_file.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/application.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/core/time.h"
#include "engine/platform/sdk/channel_standin.h"
#include "engine/platform/sdk/standin_event.h"
#include "engine/platform/sdk/voice_standin.h"

namespace engine::standin {
namespace {

struct Entry {
  double t = 0;
  std::string on;  // empty: timed from the start
  StandInEvent event;
};

struct Player {
  // Not changed after loading, so the references Called and Step take into it stay valid while
  // events are posted.
  std::vector<Entry> entries;
  std::size_t next = 0;
  bool started = false;
  double startTime = 0;
  bool triggered = false;  // the operation the next entry waits on was called
  double triggerTime = 0;
  std::uint64_t channelObserver = 0, voiceObserver = 0;

  void Called(const std::string& sdkName, const std::string& op) {
    // Only the entry at the cursor can be triggered, and only by the first matching call; a
    // repeated call does not restart its delay.
    if (next >= entries.size() || triggered) return;
    const Entry& e = entries[next];
    if (!e.on.empty() && e.event.sdk == sdkName && e.on == op) {
      triggered = true;
      triggerTime = engine::Clock().unscaledTime;
    }
  }

  // Posts the entries that are due; returns true once every entry was posted.
  bool Step() {
    double now = engine::Clock().unscaledTime;
    if (!started) {
      started = true;
      startTime = now;
    }
    while (next < entries.size()) {
      const Entry& e = entries[next];
      // A timed entry counts from the start, not from the entry before it: with t 5 followed by t
      // 1, both are posted in the step that reaches 5 s. A waiting entry triggered at 10.0 with t
      // 0.5 is due at the first step at or after 10.5.
      bool due = e.on.empty() ? now - startTime >= e.t : triggered && now - triggerTime >= e.t;
      if (!due) break;
      engine::LogInfo("[sdk stand-in] events file posts " + e.event.sdk + " " + e.event.event);
      // Advance and reset before posting, so that a call observed while post() runs counts for the
      // following entry.
      ++next;
      triggered = false;
      e.event.post();
    }
    return next >= entries.size();
  }

  void StopObserving() {
    // Ids start at 1, so 0 means no observer was added to that log.
    if (ChannelStandIn* c = ChannelStandInInUse(); c && channelObserver) c->callLog().RemoveObserver(channelObserver);
    if (VoiceStandIn* v = VoiceStandInInUse(); v && voiceObserver) v->callLog().RemoveObserver(voiceObserver);
    channelObserver = voiceObserver = 0;
  }
};

Entry ReadEntry(const std::string& line) {
  nlohmann::json j = engine::ParseJson(line);
  Entry entry;
  // Decoding comes first: it rejects anything but an object and an unknown SDK name, which the
  // lookups below depend on.
  entry.event = DecodeStandInEvent(j);
  if (auto it = j.find("t"); it != j.end()) {
    if (!it->is_number() || !(it->get<double>() >= 0)) throw engine::Error("member 't' is not a number of 0 or more");
    entry.t = it->get<double>();
  }
  if (auto it = j.find("on"); it != j.end()) {
    const auto& ops = StandInOperationNames(entry.event.sdk);
    if (!it->is_string() || std::find(ops.begin(), ops.end(), it->get<std::string>()) == ops.end())
      throw engine::Error("member 'on' is not an operation of the " + entry.event.sdk + " SDK");
    entry.on = it->get<std::string>();
  }
  return entry;
}

}  // namespace

engine::Status InstallSdkEventsFile(const std::string& path) {
  constexpr char kOperation[] = "read SDK events file";
  std::ifstream in(path, std::ios::binary);
  if (!in) return engine::Status::Failed(kOperation, path, "it cannot be opened");
  auto player = std::make_shared<Player>();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    try {
      // Entries gather in a local Player, so returning on a bad line leaves nothing installed.
      player->entries.push_back(ReadEntry(line));
    } catch (const std::exception& e) {
      return engine::Status::Failed(kOperation, path, "line " + std::to_string(number) + ": " + e.what());
    }
  }
  // The loop ends the same way at end of file and on a read error; only bad() tells them apart.
  if (in.bad()) return engine::Status::Failed(kOperation, path, "it cannot be read");
  // The hook owns the Player and the observers hold it weakly, so they do nothing once the hook is
  // gone.
  std::weak_ptr<Player> weak = player;
  auto observe = [weak](const std::string& sdkName, const std::string& op) {
    if (auto p = weak.lock()) p->Called(sdkName, op);
  };
  if (ChannelStandIn* c = ChannelStandInInUse()) player->channelObserver = c->callLog().AddObserver(observe);
  if (VoiceStandIn* v = VoiceStandInInUse()) player->voiceObserver = v->callLog().AddObserver(observe);
  engine::Application::AddHook(engine::FramePhase::Start, [player, done = false]() mutable {
    if (done) return;
    if (player->Step()) {
      done = true;
      player->StopObserving();
    }
  });
  return engine::Status::Ok();
}

}  // namespace engine::standin
