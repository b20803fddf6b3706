// The window front end: an SDL2 window of the screen's size that shows each frame
// the renderer draws, and feeds the mouse and keys into the engine's input: mouse
// presses, moves and releases (left button) take the pointer path that played
// input takes, Escape, Return and Space are key presses, and closing the window
// quits as Application.Quit(0) does.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

namespace engine {
class UiRenderer;
}

namespace app {

class Window {
 public:
  // Opens a window of width x height pixels. Throws engine::Error "failed to open
  // a display for '--window': <reason>" when there is no display to open it on.
  Window(int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Hands the window's events to the engine's input (once a frame, at its start).
  void PumpEvents();
  // Shows the renderer's last picture.
  void Present(const engine::UiRenderer& renderer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace app
