// Float helpers of the engine's math library.
//
// Thread safety: pure functions.
#pragma once

namespace engine {

// Moves `current` toward `target` as a critically damped spring that takes about
// `smoothTime` seconds, over a step of `deltaTime` seconds, limited to `maxSpeed`
// units a second. `velocity` carries the spring's speed between calls and is
// updated. Never overshoots the target. A step of 0 seconds leaves `current`.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);

// Rounds to the nearest integer, exact halves to the even one (0.5 -> 0, 1.5 -> 2).
int RoundToInt(float value);

}  // namespace engine
