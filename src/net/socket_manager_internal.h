// Internal state of SocketManager, shared by the main-thread members
// (socket_manager.cpp) and the worker (socket_worker.cpp).
//
// `word` packs the connection step (low 32 bits) with a close generation (high
// 32 bits). close and connect start a new generation, which is also the close
// request: at its next pass the worker closes, silently, a socket whose
// generation is no longer current. A connect request carries the generation its
// connect started, and the worker changes the step only by compare-and-swap
// against the generation of the socket it works. So a loss the worker reports
// never overwrites a close, an update never overwrites a loss, a connect that
// completes after a close or a newer connect is closed again without being
// announced, and no request is ever worked under another request's generation.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "net/socket_frame_cutter.h"
#include "net/socket_manager.h"
#include "net/socket_queue.h"

namespace net::socket_internal {

inline constexpr int kSendSlots = 64;
inline constexpr int kSendSlotSize = 256;
inline constexpr int kRecvSlots = 128;
inline constexpr int kRecvSlotSize = 32768;
// The time one update may spend handing frames to scripts (it hands at least one).
inline constexpr std::chrono::microseconds kPumpBudget{4000};

// Connection steps.
inline constexpr std::uint32_t kIdle = 0;       // idle or closed
inline constexpr std::uint32_t kConnected = 1;  // connected, not yet announced
inline constexpr std::uint32_t kRunning = 2;    // announced; frames are delivered
inline constexpr std::uint32_t kLost = 3;       // lost or failed, not yet announced

constexpr std::uint32_t StepOf(std::uint64_t word) { return std::uint32_t(word); }
constexpr std::uint32_t GenerationOf(std::uint64_t word) { return std::uint32_t(word >> 32); }
constexpr std::uint64_t MakeWord(std::uint32_t generation, std::uint32_t step) {
  return (std::uint64_t(generation) << 32) | step;
}

// A connect request posted by connect and taken up by the worker.
struct ConnectRequest {
  std::string host;
  int port = 0;
  std::uint32_t generation = 0;  // started by the connect; close restamps a waiting request
};

struct State {
  SocketManager::Queue qSend;                         // main thread produces, worker consumes
  SocketManager::Queue qRecv;                         // worker produces, main thread consumes
  SocketFrameCutter cutter;                           // worker only
  std::array<std::uint8_t, kSendSlotSize> bufSend{};  // main thread only

  std::atomic<std::uint64_t> word{MakeWord(0, kIdle)};
  std::atomic<ConnectRequest*> pending{nullptr};  // owned by whoever exchanges it out
  std::atomic<bool> hasSocket{false};             // the worker holds a socket

  // Test hooks: while holdSeq is not 0 the worker parks at holdPoint (a
  // socket_testing::HoldPoint) and echoes the value it saw in parkedSeq.
  std::atomic<std::uint64_t> holdSeq{0};
  std::atomic<int> holdPoint{0};
  std::atomic<std::uint64_t> parkedSeq{0};
  std::atomic<std::uint64_t> passes{0};
  std::atomic<int> sendBuffer{0};  // SO_SNDBUF for new sockets; 0 keeps the default

  // Main thread only.
  std::string probeHost = "localhost";
  SocketManager::TableSink sink;
  bool announced = false;  // the current connection's onConnect was called
  std::chrono::microseconds pumpBudget = kPumpBudget;
  std::uint64_t holdCounter = 0;

  ~State() { delete pending.exchange(nullptr); }

  // Last, so that at exit it is stopped and joined before the rings go.
  std::jthread worker;
};

State& GetState();

// Worker entry: raises the thread's priority, runs threadRun until `stop` is
// requested, then closes the socket. Defined in socket_worker.cpp.
void RunWorker(std::stop_token stop, std::string probeHost);

}  // namespace net::socket_internal
