// The application and its frame loop.
//
// Each frame: the clock advances, frame-start hooks run (input, log and web-request
// dispatch), Start for new components, the fixed steps accumulated at the fixed time
// step, per-frame hooks, task resumption, late hooks, the frame-end hooks (the front
// end draws), end-of-frame tasks, then deferred destroys. Real time is paced by
// the target frame rate; a virtual clock advances exactly one frame time per frame
// and never sleeps.
//
// Thread safety: main thread only, except Quit, which any thread may call.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

enum class FramePhase { Start, End, Shutdown };

struct LoopOptions {
  bool virtualClock = false;
  std::int64_t maxFrames = -1;  // stop after this many frames (quit code 0); -1 = no limit
};

class Application {
 public:
  // Asks the loop to stop after the current frame with `exitCode`.
  static void Quit(int exitCode = 0);
  static bool quitting();
  static int exitCode();

  static int targetFrameRate();
  // Sets the frames per second that real time is paced by; <= 0 means 60.
  static void set_targetFrameRate(int fps);

  // Registers fn to run every frame in `phase` (Start or End), or once at shutdown
  // after every object is destroyed (Shutdown). Hooks run in registration order.
  static void AddHook(FramePhase phase, std::function<void()> fn);

  // Runs one frame with the given frame time in seconds.
  static void RunFrame(double deltaSeconds);

  // Runs frames until Quit or maxFrames, then the quit hooks of every component,
  // the destroy hooks of every object, and the shutdown hooks. Returns the exit code.
  static int Run(const LoopOptions& options);

  // Returns the loop to its start: not quitting, exit code 0, 60 frames per second,
  // a fresh clock, no hooks (a new run in the same process). Every World runs it.
  static void Reset();
};

}  // namespace engine
