// The main-thread members of SocketManager: requests to the worker and the
// update pump.
#include "net/socket_manager.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "net/socket_manager_internal.h"

namespace net {

using namespace socket_internal;

namespace socket_internal {

State& GetState() {
  static State state;
  return state;
}

}  // namespace socket_internal

namespace {

// The callbacks are public statics, set without touching the state: the reset
// registers at start-up.
[[maybe_unused]] const bool reset = engine::OnRunReset([] {
  SocketManager::destroy();
  SocketManager::onConnect = nullptr;
  SocketManager::onDisconnect = nullptr;
  SocketManager::onRecv = nullptr;
  GetState().sink = nullptr;
  GetState().probeHost = "localhost";
});

// Starts a new generation with the step idle, which closes the current
// connection silently. With `unlessLost`, a lost connection not yet announced
// is left as it is. Returns the word it replaced (or found lost).
std::uint64_t StartGeneration(State& s, bool unlessLost) {
  std::uint64_t seen = s.word.load();
  while (!(unlessLost && StepOf(seen) == kLost) &&
         !s.word.compare_exchange_weak(seen, MakeWord(GenerationOf(seen) + 1, kIdle))) {
  }
  return seen;
}

template <typename Fn>
void Invoke(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    engine::LogError(std::string("SocketManager.update ") + what + " error=" + e.what());
  } catch (...) {
    engine::LogError(std::string("SocketManager.update ") + what + " error=unknown exception");
  }
}

// Hands frames to the sink and onRecv, at most those that were in the ring when
// it began and only until the pump budget is spent (after at least one frame), so
// a server sending faster than the callbacks consume cannot hold the frame: the
// rest waits for the next update, and a full ring slows the server through TCP.
// Stops early when a callback closed or replaced the connection of `generation`.
// True when it left the ring empty.
bool Deliver(State& s, std::uint32_t generation) {
  const auto began = std::chrono::steady_clock::now();
  for (int left = s.qRecv.filled(); left > 0; --left) {
    if (GenerationOf(s.word.load()) != generation) return false;
    const std::uint8_t* slot = s.qRecv.front();
    const int count = slot[0] + 256 * slot[1] + 1;
    if (!s.sink) {
      engine::LogWarning("SocketManager.update frame dropped, no table set by setup, length=" + std::to_string(count));
      s.qRecv.pop();
      continue;
    }
    bool written = false;
    Invoke("recvTable", [&] {
      s.sink(slot + 2, count);
      written = true;
    });
    s.qRecv.pop();
    if (written && SocketManager::onRecv) Invoke("onRecv", [&] { SocketManager::onRecv(count); });
    if (std::chrono::steady_clock::now() - began >= s.pumpBudget) break;
  }
  return s.qRecv.front() == nullptr;
}

void StopWorker(State& s) {
  if (!s.worker.joinable()) return;
  s.worker.request_stop();
  s.worker.join();
  s.worker = std::jthread();
  s.holdSeq.store(0);
}

}  // namespace

void SocketManager::SetProbeHost(std::string host) { GetState().probeHost = std::move(host); }

void SocketManager::init() {
  State& s = GetState();
  StopWorker(s);
  s.qSend.init(kSendSlots, kSendSlotSize);
  s.qRecv.init(kRecvSlots, kRecvSlotSize);
  s.announced = false;
  s.worker = std::jthread(RunWorker, s.probeHost);
}

void SocketManager::setup(TableSink writeToTable) { GetState().sink = std::move(writeToTable); }

void SocketManager::connect(const std::string& host, int port) {
  State& s = GetState();
  const std::string target = "'" + host + " " + std::to_string(port) + "'";
  if (port < 1 || port > 65535) throw SocketError("failed to connect " + target + ": the port must be 1 to 65535");
  const std::uint64_t replaced = StartGeneration(s, true);
  const std::uint32_t step = StepOf(replaced);
  if (step != kIdle)
    throw SocketError("failed to connect " + target + ": a connection is already " +
                      (step == kLost        ? "lost and not yet announced by update"
                       : step == kConnected ? "made and not yet announced by update"
                                            : "open") +
                      "; close it first");
  s.announced = false;
  delete s.pending.exchange(new ConnectRequest{host, port, GenerationOf(replaced) + 1});
  engine::LogInfo("SocketManager connect begin " + host + " " + std::to_string(port));
}

void SocketManager::close() {
  State& s = GetState();
  // A request the worker has not taken up yet survives the close, under the
  // close's generation.
  ConnectRequest* waiting = s.pending.exchange(nullptr);
  const std::uint64_t replaced = StartGeneration(s, false);
  s.announced = false;
  if (waiting) {
    waiting->generation = GenerationOf(replaced) + 1;
    s.pending.store(waiting);
  }
}

std::span<std::uint8_t> SocketManager::getBufSend() { return GetState().bufSend; }

void SocketManager::send(int bufSendLen) {
  State& s = GetState();
  if (!s.hasSocket.load()) return;
  std::uint8_t* slot = s.qSend.back();
  if (slot == nullptr)
    throw SocketError("failed to send 'frame of " + std::to_string(bufSendLen) + " bytes': the send queue is full (" +
                      std::to_string(kSendSlots - 1) + " frames pending)");
  if (bufSendLen < 2 || bufSendLen > kSendSlotSize)
    throw SocketError("failed to send 'frame of " + std::to_string(bufSendLen) + " bytes': the length must be 2 to " +
                      std::to_string(kSendSlotSize));
  slot[0] = std::uint8_t(bufSendLen - 2);
  std::memcpy(slot + 1, s.bufSend.data() + 1, std::size_t(bufSendLen - 1));
  s.qSend.push();
}

void SocketManager::update() {
  State& s = GetState();
  for (;;) {
    std::uint64_t seen = s.word.load();
    const std::uint32_t generation = GenerationOf(seen);
    switch (StepOf(seen)) {
      case kConnected:
        if (!s.word.compare_exchange_strong(seen, MakeWord(generation, kRunning))) continue;
        s.qRecv.drain();
        s.announced = true;
        if (onConnect) Invoke("onConnect", [] { onConnect(); });
        return;
      case kRunning: Deliver(s, generation); return;
      case kLost:
        // Frames the lost connection received before it went are still its own;
        // the loss is announced once the last of them was handed over.
        if (s.announced && !Deliver(s, generation)) return;
        seen = MakeWord(generation, kLost);
        if (!s.word.compare_exchange_strong(seen, MakeWord(generation, kIdle))) return;
        s.announced = false;
        if (onDisconnect) Invoke("onDisconnect", [] { onDisconnect(); });
        return;
      default: return;
    }
  }
}

void SocketManager::destroy() { StopWorker(GetState()); }

}  // namespace net
