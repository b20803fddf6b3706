// Background threads that run the downloads' end work (finishing the file, the
// caller's end callback), which may block: a callback may sleep or start the next
// download. A task never waits for a busy thread: when none is idle a new one starts;
// a thread idle for a few seconds ends. The threads are background threads, so tasks
// still queued when the process ends are abandoned.
//
// Thread safety: Post may be called from any thread, a task included.
#pragma once

#include <functional>

namespace net {

// Runs `task` soon on a callback thread (never the caller's). Throws
// std::system_error when no thread can be started and none is idle.
void PostToCallbackThread(std::function<void()> task);

}  // namespace net
