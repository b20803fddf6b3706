// Input files: timed pointer, contact and key events, played into the running
// frame loop (`conch run --input FILE`, `conch exec --input FILE`).
//
// The file holds one JSON object a line (blank lines are skipped). Every event has
// "t", the run time in seconds (unscaled) from which it is due, and "type":
//   {"t":0.5,"type":"pointerDown","x":100,"y":200}   also "pointerMove", "pointerUp";
//                                                    x, y: screen pixels from the lower left
//   {"t":1,"type":"contactEnter","a":"Ball","b":"Floor/Left"}
//                                                    also "contactStay", "contactExit";
//                                                    a, b: object paths; optional "dims"
//                                                    (2 or 3, default 3), "velocity",
//                                                    "point", "normal" ([x, y, z] arrays)
//   {"t":2,"type":"keyDown","key":"Escape"}         key: "Escape", "Return" or "Space"
// Events play in time order (equal times in file order). A press while the pointer
// is held, or a release while it is not, is an error of the file.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/physics_contacts.h"
#include "engine/core/vector.h"
#include "engine/ui/input.h"

namespace engine {

struct InputEvent {
  enum class Kind { PointerDown, PointerMove, PointerUp, ContactEnter, ContactStay, ContactExit, KeyDown };
  double t = 0;
  Kind kind = Kind::PointerMove;
  int line = 0;           // line in the file, for messages
  Vector2 position;       // pointer events
  std::string a, b;       // contact events: object paths
  ContactReport contact;  // contact events
  KeyCode key = KeyCode::Escape;
};

// Parses input-file text into events in play order. Throws std::runtime_error
// ("failed to read input file '<name>': line N: <reason>") on the first bad line.
std::vector<InputEvent> ParseInputEvents(std::string_view text, const std::string& name);
// Reads and parses an input file; throws std::runtime_error when it cannot be read
// or a line is bad.
std::vector<InputEvent> ReadInputFile(const std::string& path);

// Plays one event now: pointer events through Pointer, contacts through
// physics::SendContact (a missing object is logged as a warning and the event
// skipped), keys through Input::InjectKeyDown.
void PlayInputEvent(const InputEvent& event);

// Plays events as their time comes.
class InputPlayer {
 public:
  explicit InputPlayer(std::vector<InputEvent> events) : events_(std::move(events)) {}
  // Plays, in order, every event not yet played whose time is at most `now`.
  void Advance(double now);
  bool finished() const { return next_ >= events_.size(); }

 private:
  std::vector<InputEvent> events_;
  std::size_t next_ = 0;
};

// Reads the file (throwing as ReadInputFile does) and adds a frame-start hook that
// plays the events due by the frame's unscaled run time.
void InstallInputFile(const std::string& path);

}  // namespace engine
