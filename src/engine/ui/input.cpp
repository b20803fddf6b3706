/*
 * Key presses gather as bits in an atomic mask, and BeginFrame swaps that mask with zero into the
 * one GetKeyDown reads, so a press lasts one frame and repeats before it count once.
 */
#include "engine/ui/input.h"

#include <atomic>

#include "engine/core/run_state.h"

namespace engine {
namespace {

constexpr int kKeys = 3;
std::atomic<unsigned> pending{0};
unsigned downThisFrame = 0;
[[maybe_unused]] const bool reset = OnRunReset([] { pending = downThisFrame = 0; });

unsigned Bit(KeyCode key) { return 1u << static_cast<int>(key); }

}  // namespace

bool Input::GetKeyDown(KeyCode key) { return (downThisFrame & Bit(key)) != 0; }

void Input::InjectKeyDown(KeyCode key) { pending.fetch_or(Bit(key), std::memory_order_acq_rel); }

void Input::BeginFrame() {
  static_assert(kKeys <= 32);
  downThisFrame = pending.exchange(0, std::memory_order_acq_rel);
}

}  // namespace engine
