// The frame clock: what scripts see as Time.time, Time.deltaTime, Time.frameCount.
//
// Thread safety: written by the frame loop on the main thread; read on the main thread.
#pragma once

#include <cstdint>

namespace engine {

struct FrameClock {
  double time = 0;          // scaled seconds since start, at the start of this frame
  double deltaTime = 0;     // scaled seconds the last frame took
  double unscaledTime = 0;  // real (or virtual) seconds since start
  double unscaledDeltaTime = 0;
  double fixedDeltaTime = 0.02;  // the fixed time step
  double timeScale = 1;          // 0 pauses scaled time and the fixed steps
  std::uint64_t frameCount = 0;  // frames begun so far
  bool virtualTime = false;      // the loop advances one frame time per frame, whatever real time does
};

// The clock of the running frame loop.
FrameClock& Clock();

}  // namespace engine
