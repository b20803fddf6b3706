// Test hooks of the socket worker. Not for production callers: they exist so
// tests can stop the worker from draining its queues and observe its progress.
//
// Thread safety: main thread only, like SocketManager.
#pragma once

#include <chrono>
#include <cstdint>

namespace net::socket_testing {

// Where HoldWorker parks the worker.
enum class HoldPoint {
  BetweenPasses,       // before a pass begins
  AfterTakingConnect,  // just after it took up a connect request, before it dials
};

// Parks the running worker at `point` and returns once it is parked there (a
// worker parked between passes goes on to the new point). Throws SocketError
// when no worker runs or it does not park within 5 s.
void HoldWorker(HoldPoint point = HoldPoint::BetweenPasses);

// Lets a parked worker go on with its passes.
void ReleaseWorker();

// Number of whole passes the workers have run since the process started.
std::uint64_t Passes();

// Sets SO_SNDBUF on the sockets the worker creates from now on (0: default),
// so a test can make non-blocking sends come out partial.
void SetSendBuffer(int bytes);

// Sets the time one update may spend handing frames over (the default when
// `budget` is zero), so a test can see the other limits of a pump alone.
void SetPumpBudget(std::chrono::microseconds budget);

// The current connection step: 0 idle, 1 connected, 2 running, 3 lost.
int Step();

// True while the worker holds a socket: from just before it dials until it closes it.
bool HoldsSocket();

}  // namespace net::socket_testing
