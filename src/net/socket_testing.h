// Test hooks of the socket worker. Not for production callers: they exist so
// tests can stop the worker from draining its queues and observe its progress.
//
// Thread safety: main thread only, like SocketManager.
#pragma once

#include <cstdint>

namespace net::socket_testing {

// Parks the running worker between two passes and returns once it is parked.
// Throws SocketError when no worker runs or it does not park within 5 s.
void HoldWorker();

// Lets a parked worker go on with its passes.
void ReleaseWorker();

// Number of whole passes the workers have run since the process started.
std::uint64_t Passes();

// Sets SO_SNDBUF on the sockets the worker creates from now on (0: default),
// so a test can make non-blocking sends come out partial.
void SetSendBuffer(int bytes);

// The current connection step: 0 idle, 1 connected, 2 running, 3 lost.
int Step();

}  // namespace net::socket_testing
