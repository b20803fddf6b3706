/*
 * Opens an SDL window with a software renderer and one streaming texture, turns SDL events into
 * engine input, and shows finished pictures. The constructor makes the three SDL objects in order,
 * each from the one before, and reports a failure through engine::Fail. PumpEvents and Present
 * then work on the shared Impl, which releases whatever was made, in reverse order.
 */
#include "app/window.h"

#include <cstdlib>
#include <string>

#include <SDL.h>

#include "engine/core/application.h"
#include "engine/core/status.h"
#include "engine/ui/input.h"
#include "engine/ui/input_file.h"
#include "engine/ui/ui_renderer.h"

namespace app {

struct Window::Impl {
  int width = 0;
  int height = 0;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;

  // Runs for a half-built window too: impl_ is complete before the constructor body starts, so a
  // throw there destroys it, and the null checks skip what was not made yet.
  ~Impl() {
    if (frame) SDL_DestroyTexture(frame);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();  // also lets go of the session bus the video subsystem opened
  }

  // SDL counts y down from the top edge while the engine's positions count up from the bottom,
  // hence height - y: in a window 720 high, y = 700 becomes 20 and y = 0 becomes 720.
  void Pointer(engine::InputEvent::Kind kind, int x, int y) {
    engine::InputEvent e;
    e.kind = kind;
    e.position = {static_cast<float>(x), static_cast<float>(height - y)};
    engine::PlayInputEvent(e);
  }
};

Window::Window(int width, int height) : impl_(std::make_unique<Impl>()) {
  // Every failure here is for want of a display that shows the window.
  auto fail = [](std::string_view reason) { engine::Fail("open a display for", "--window", reason); };
  impl_->width = width;
  impl_->height = height;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasX11 = x11 && *x11, hasWayland = wayland && *wayland;
  if (!hasX11 && !hasWayland) fail("neither DISPLAY nor WAYLAND_DISPLAY is set");
  // X11 wins when both variables are set. The hints have to come before SDL_InitSubSystem, which
  // picks the driver.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 ? "x11" : "wayland");
  // The desktop's screen saver stays as the user set it, so the video subsystem
  // needs no session bus.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // SIGINT and SIGTERM end the run as they do without a window, not as a quit with 0.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) fail(SDL_GetError());
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // An SDL_VIDEODRIVER environment variable outranks the hint above, so a driver without a visible
  // window can still be the one chosen.
  if (driver == "offscreen" || driver == "dummy") fail("the video driver '" + driver + "' shows nothing");
  impl_->window = SDL_CreateWindow("conch", 0, 0, width, height, SDL_WINDOW_SHOWN);
  if (!impl_->window) fail(SDL_GetError());
  impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
  if (!impl_->renderer) fail(SDL_GetError());
  impl_->frame = SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!impl_->frame) fail(SDL_GetError());
}

Window::~Window() = default;

void Window::PumpEvents() {
  using Kind = engine::InputEvent::Kind;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: engine::Application::Quit(0); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) impl_->Pointer(Kind::PointerDown, e.button.x, e.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) impl_->Pointer(Kind::PointerUp, e.button.x, e.button.y);
        break;
      case SDL_MOUSEMOTION: impl_->Pointer(Kind::PointerMove, e.motion.x, e.motion.y); break;
      case SDL_KEYDOWN:
        // A held key sends repeated key-down events; only the first counts as a press.
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_ESCAPE) engine::Input::InjectKeyDown(engine::KeyCode::Escape);
        if (e.key.keysym.sym == SDLK_RETURN) engine::Input::InjectKeyDown(engine::KeyCode::Return);
        if (e.key.keysym.sym == SDLK_SPACE) engine::Input::InjectKeyDown(engine::KeyCode::Space);
        break;
      default: break;
    }
  }
}

void Window::Present(const engine::UiRenderer& renderer) {
  // A row is width * 4 bytes, four per RGBA pixel. The null rectangle updates the whole texture,
  // so the picture must be at least as large as the size the window was created with.
  SDL_UpdateTexture(impl_->frame, nullptr, renderer.pixels(), renderer.width() * 4);
  SDL_RenderClear(impl_->renderer);
  SDL_RenderCopy(impl_->renderer, impl_->frame, nullptr, nullptr);
  SDL_RenderPresent(impl_->renderer);
}

}  // namespace app
