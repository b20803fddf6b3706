// The SDKs' way onto the main thread: SDK code posts its events here from any
// thread, and a frame-start hook delivers them on the main thread, where script
// callbacks may run. Events are delivered in the order they were posted; an event
// posted while the queue is being drained waits for the next frame.
//
// Thread safety: PostEvent may be called from any thread; everything else is main
// thread only.
#pragma once

#include <functional>

namespace engine::standin {

// Queues fn to run on the main thread at the next drain.
void PostEvent(std::function<void()> fn);

// Queues fn to run at the first drain once `seconds` of unscaled frame time have
// passed (seconds <= 0: the next drain). Main thread only.
void PostEventAfter(double seconds, std::function<void()> fn);

// Runs the queued events that are due, in order. An event that throws is logged as
// an error and the others still run.
void DrainEvents();

// Registers DrainEvents as a frame-start hook. Call once at start-up (and again
// after engine::Application::Reset, which clears the hooks).
void InstallSdkEventQueue();

// Drops every queued event without running it (each World does at its start and end).
void ClearEvents();

}  // namespace engine::standin
