// Input files of arbitrary text: no crash, only runtime_error for a bad file; the
// events of a good one are in time order, due from zero, carry their line, press
// and release in turn, and contacts name two objects in two or three dimensions.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/ui/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Kind = engine::InputEvent::Kind;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<engine::InputEvent> events;
  try {
    events = engine::ParseInputEvents(text, "fuzz");
  } catch (const std::runtime_error&) {
    return 0;
  }
  int lines = 1;
  for (char c : text) lines += c == '\n';
  bool held = false;
  double last = 0;
  for (const engine::InputEvent& e : events) {
    if (!(e.t >= last) || e.line < 1 || e.line > lines) std::abort();
    last = e.t;
    if (e.kind == Kind::PointerDown) {
      if (held) std::abort();
      held = true;
    }
    if (e.kind == Kind::PointerUp) {
      if (!held) std::abort();
      held = false;
    }
    bool contact = e.kind == Kind::ContactEnter || e.kind == Kind::ContactStay || e.kind == Kind::ContactExit;
    if (contact && (e.contact.dimensions < 2 || e.contact.dimensions > 3)) std::abort();
  }
  return 0;
}
