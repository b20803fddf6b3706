/*
 * Reads a list of input events, one JSON object a line, and plays them back by the clock.
 * ParseInputEvents turns each line into an InputEvent, sorts the events by time and checks that
 * presses and releases alternate. InstallInputFile hands the list to an InputPlayer, whose Advance
 * runs at each frame start and sends what is due to the pointer, the keyboard or the physics
 * contacts. The helpers report a bad field by throwing Error, and ParseInputEvents adds the file
 * name and line number.
 */
#include "engine/ui/input_file.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/json_text.h"
#include "engine/core/log.h"
#include "engine/core/status.h"
#include "engine/core/time.h"
#include "engine/ui/pointer_input.h"

namespace engine {
namespace {

using json = nlohmann::json;
using Kind = InputEvent::Kind;

const json& Field(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) throw Error(std::string("missing \"") + key + "\"");
  return *it;
}

double Number(const json& o, const char* key) {
  const json& v = Field(o, key);
  if (!v.is_number()) throw Error(std::string("\"") + key + "\" is not a number");
  return v.get<double>();
}

std::string Text(const json& o, const char* key) {
  const json& v = Field(o, key);
  if (!v.is_string()) throw Error(std::string("\"") + key + "\" is not a text");
  return v.get<std::string>();
}

Vector3 OptionalVector(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return {};
  if (!it->is_array() || it->size() != 3 || !(*it)[0].is_number() || !(*it)[1].is_number() || !(*it)[2].is_number())
    throw Error(std::string("\"") + key + "\" is not an array of three numbers");
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

Kind ParseKind(const std::string& type) {
  static const std::pair<const char*, Kind> kinds[] = {
      {"pointerDown", Kind::PointerDown}, {"pointerMove", Kind::PointerMove},
      {"pointerUp", Kind::PointerUp},     {"contactEnter", Kind::ContactEnter},
      {"contactStay", Kind::ContactStay}, {"contactExit", Kind::ContactExit},
      {"keyDown", Kind::KeyDown}};
  for (const auto& [name, kind] : kinds)
    if (type == name) return kind;
  throw Error("unknown type \"" + type + "\"");
}

KeyCode ParseKey(const std::string& key) {
  if (key == "Escape") return KeyCode::Escape;
  if (key == "Return") return KeyCode::Return;
  if (key == "Space") return KeyCode::Space;
  throw Error("unknown key \"" + key + "\"");
}

InputEvent ParseLine(std::string_view line) {
  json o;
  try {
    o = ParseJson(line);
  } catch (const std::runtime_error& e) {
    // Passed on as Error, the type that ParseInputEvents catches to add the line number.
    throw Error(e.what());
  }
  if (!o.is_object()) throw Error("not a JSON object");
  InputEvent e;
  e.t = Number(o, "t");
  // The negated form refuses NaN too, which would upset the sort by time.
  if (!(e.t >= 0)) throw Error("\"t\" is negative");
  e.kind = ParseKind(Text(o, "type"));
  switch (e.kind) {
    case Kind::PointerDown:
    case Kind::PointerMove:
    case Kind::PointerUp: e.position = {static_cast<float>(Number(o, "x")), static_cast<float>(Number(o, "y"))}; break;
    case Kind::ContactEnter:
    case Kind::ContactStay:
    case Kind::ContactExit: {
      e.a = Text(o, "a");
      e.b = Text(o, "b");
      if (o.contains("dims")) {
        double dims = Number(o, "dims");
        // Compared as a double, so 2.5 is refused here instead of being cut to 2 by the cast.
        if (dims != 2 && dims != 3) throw Error("\"dims\" must be 2 or 3");
        e.contact.dimensions = static_cast<int>(dims);
      }
      e.contact.relativeVelocity = OptionalVector(o, "velocity");
      // Either key is enough to make a contact point; the other one is then zero. With neither,
      // the list gets no entry.
      if (o.contains("point") || o.contains("normal"))
        e.contact.contacts.push_back({OptionalVector(o, "point"), OptionalVector(o, "normal")});
      break;
    }
    case Kind::KeyDown: e.key = ParseKey(Text(o, "key")); break;
  }
  return e;
}

}  // namespace

std::vector<InputEvent> ParseInputEvents(std::string_view text, const std::string& name) {
  std::vector<InputEvent> events;
  int lineNo = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNo;
    // Blank lines are skipped but already counted, so reported numbers match the file.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    try {
      events.push_back(ParseLine(line));
    } catch (const Error& e) {
      Fail("read input file", name, "line " + std::to_string(lineNo) + ": " + e.what());
    }
    events.back().line = lineNo;
  }
  // Events at the same time keep their order in the file, so a press and a release both at 1.0
  // stay in that order.
  std::stable_sort(events.begin(), events.end(), [](const InputEvent& x, const InputEvent& y) { return x.t < y.t; });
  // Checked in time order, since that is how the events are played; a file may list them
  // otherwise. A last press that is never released passes.
  bool held = false;
  for (const InputEvent& e : events) {
    if (e.kind == Kind::PointerDown && held)
      Fail("read input file", name, "line " + std::to_string(e.line) + ": a press while the pointer is held");
    if (e.kind == Kind::PointerUp && !held)
      Fail("read input file", name, "line " + std::to_string(e.line) + ": a release while the pointer is not held");
    if (e.kind == Kind::PointerDown) held = true;
    if (e.kind == Kind::PointerUp) held = false;
  }
  return events;
}

std::vector<InputEvent> ReadInputFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("read input file", path, "cannot open it");
  std::ostringstream s;
  s << in.rdbuf();
  return ParseInputEvents(s.str(), path);
}

void PlayInputEvent(const InputEvent& e) {
  switch (e.kind) {
    case Kind::PointerDown: Pointer::Down(e.position); return;
    case Kind::PointerMove: Pointer::Move(e.position); return;
    case Kind::PointerUp: Pointer::Up(e.position); return;
    case Kind::KeyDown: Input::InjectKeyDown(e.key); return;
    case Kind::ContactEnter:
    case Kind::ContactStay:
    case Kind::ContactExit: {
      // Looked up at playing time, so the objects need to exist only by then. If both are absent
      // the warning names the first.
      GameObject* a = GameObject::Find(e.a);
      GameObject* b = GameObject::Find(e.b);
      if (!a || !b) {
        LogWarning("input file line " + std::to_string(e.line) + ": no active object '" + (a ? e.b : e.a) +
                   "', contact skipped");
        return;
      }
      ContactPhase phase = e.kind == Kind::ContactEnter  ? ContactPhase::Enter
                           : e.kind == Kind::ContactStay ? ContactPhase::Stay
                                                         : ContactPhase::Exit;
      physics::SendContact(a, b, phase, e.contact);
      return;
    }
  }
}

// Relies on the events being sorted: it stops at the first one not yet due. With times 0.5, 1 and
// 2, a first call at 1.2 plays two and leaves one. The index moves on before the event is played,
// so an event whose handler throws is not played twice.
void InputPlayer::Advance(double now) {
  while (next_ < events_.size() && events_[next_].t <= now) PlayInputEvent(events_[next_++]);
}

void InstallInputFile(const std::string& path) {
  // Read before the hook is added, so a bad file fails at once and not in the middle of a run. The
  // hook shares ownership of the player and so keeps it alive.
  auto player = std::make_shared<InputPlayer>(ReadInputFile(path));
  Application::AddHook(FramePhase::Start, [player] { player->Advance(Clock().unscaledTime); });
}

}  // namespace engine
