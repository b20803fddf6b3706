// Keyboard input: keys injected by tests or read from the terminal become "went
// down this frame" at the start of the next frame.
//
// Thread safety: InjectKeyDown may be called from any thread; the rest on the main thread.
#pragma once

namespace engine {

enum class KeyCode { Escape, Return, Space };

class Input {
 public:
  // True when the key went down in the current frame.
  static bool GetKeyDown(KeyCode key);
  // Queues a key press for the next frame.
  static void InjectKeyDown(KeyCode key);
  // Moves queued presses into the current frame; called by the frame loop.
  static void BeginFrame();
};

}  // namespace engine
