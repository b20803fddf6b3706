/*
 * Turns the picture options of a run into frame hooks that draw, show and save what the UI
 * renderer produces. The options are parsed first, then the screen size is applied to the device,
 * and the hooks must be installed after that, since the renderer and window take their size from
 * the device at that moment. The hooks share one state object: the end of a frame renders,
 * presents and offers a numbered snapshot, and shutdown writes the last picture and settles the
 * exit code.
 */
#include "app/picture_front_end.h"

#include <cstdio>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>

#include "app/run_options.h"
#include "app/snapshot_writer.h"
#include "app/window.h"
#include "engine/core/application.h"
#include "engine/core/time.h"
#include "engine/platform/device.h"
#include "engine/ui/ui_renderer.h"

namespace app {
namespace {

// The fonts the renderer draws texts in: a Chinese-capable font from the system,
// and one for the characters it lacks (none when the system has none).
constexpr const char* kUiFont = CONCH_UI_FONT;
constexpr const char* kUiFallbackFont = CONCH_UI_FALLBACK_FONT;

// Held by a shared pointer that the hooks capture, so it outlives InstallPictureFrontEnds and
// lasts as long as a hook does.
struct Pictures {
  std::unique_ptr<engine::UiRenderer> renderer;
  std::unique_ptr<Window> window;
  std::optional<SnapshotSeries> series;
  std::string lastFile;
  bool rendered = false;
  bool writeFailed = false;  // a snapshot asked for was not written: the run exits 1
};

}  // namespace

void AddPictureOptions(CLI::App& cmd, PictureOptions& o) {
  cmd.add_option("--screen", o.screen, "screen size in pixels, WxH (default 1334x750)");
  cmd.add_flag("--window", o.window, "show the frames in a window (needs a display)");
  cmd.add_option("--snapshot", o.snapshotFile, "write the last frame before exit to FILE.png");
  cmd.add_option("--snapshot-every", o.snapshotEvery, "write a numbered frame every SECONDS into DIR")
      ->expected(2)
      ->allow_extra_args(false)  // two values, then the script and its arguments
      ->type_name("SECONDS DIR");
}

void ApplyScreen(const PictureOptions& o) {
  if (o.screen.empty()) return;
  int w = 0, h = 0;
  char tail = 0;
  // The extra %c catches trailing text: "1334x750" converts two fields and passes, "1334x750p"
  // converts three and is refused.
  if (std::sscanf(o.screen.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 16384 || h > 16384)
    throw UsageError{"--screen takes WxH with two positive numbers up to 16384, not '" + o.screen + "'"};
  engine::Device().screenWidth = w;
  engine::Device().screenHeight = h;
}

void InstallPictureFrontEnds(const PictureOptions& o) {
  if (!o.window && o.snapshotFile.empty() && o.snapshotEvery.empty()) return;
  auto p = std::make_shared<Pictures>();
  const engine::DeviceFacts& d = engine::Device();
  try {
    p->renderer = std::make_unique<engine::UiRenderer>(d.screenWidth, d.screenHeight, kUiFont, kUiFallbackFont);
    if (!o.snapshotEvery.empty()) {
      double seconds = 0;
      std::size_t used = 0;
      try {
        seconds = std::stod(o.snapshotEvery[0], &used);
      } catch (const std::exception&) {
        used = 0;
      }
      // The whole text must be a number: "2s" stops after one of two characters and is refused.
      // Writing !(seconds > 0) also turns away NaN, and an empty text, where both lengths are 0
      // but seconds is still 0.
      if (used != o.snapshotEvery[0].size() || !(seconds > 0) || seconds > 1e6)
        throw UsageError{"--snapshot-every takes a positive number of seconds, not '" + o.snapshotEvery[0] + "'"};
      p->series.emplace(seconds, o.snapshotEvery[1]);
    }
    if (o.window) p->window = std::make_unique<Window>(d.screenWidth, d.screenHeight);
  } catch (const std::runtime_error& e) {
    throw UsageError{e.what()};
  }
  p->lastFile = o.snapshotFile;
  if (p->window) engine::Application::AddHook(engine::FramePhase::Start, [p] { p->window->PumpEvents(); });
  engine::Application::AddHook(engine::FramePhase::End, [p] {
    p->renderer->Render();
    p->rendered = true;
    if (p->window) p->window->Present(*p->renderer);
    if (p->series) {
      try {
        p->series->Offer(*p->renderer, engine::Clock().unscaledTime);
      } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "conch: %s\n", e.what());
        // Dropping the series after a failed write keeps the error to one line instead of one per
        // frame; the run itself goes on.
        p->series.reset();
        p->writeFailed = true;
      }
    }
  });
  engine::Application::AddHook(engine::FramePhase::Shutdown, [p] {
    if (!p->lastFile.empty()) {
      try {
        if (!p->rendered)
          throw std::runtime_error("no snapshot written to '" + p->lastFile +
                                   "': the run ended before its first frame");
        WriteSnapshot(*p->renderer, p->lastFile);
      } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "conch: %s\n", e.what());
        p->writeFailed = true;
      }
    }
    // A nonzero exit code already set by the run is kept; a failed snapshot only replaces a 0.
    if (p->writeFailed && engine::Application::exitCode() == 0) engine::Application::Quit(1);
    p->window.reset();
    p->renderer.reset();
  });
}

}  // namespace app
