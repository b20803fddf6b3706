/*
 * Holds the one clock, made on first use and never replaced.
 */
#include "engine/core/time.h"

namespace engine {

FrameClock& Clock() {
  static FrameClock clock;
  return clock;
}

}  // namespace engine
