// The socket worker: one background thread that connects, receives, cuts
// frames and sends, in passes 15 ms apart. It alone creates, uses and closes
// the socket; sockets are non-blocking (a connect is waited for in short polls)
// so a stop or close request is seen within one poll.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "net/socket_manager.h"
#include "net/socket_manager_internal.h"
#include "net/socket_testing.h"

namespace net {

using namespace socket_internal;

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(15);
constexpr int kConnectPollMs = 15;

struct Worker {
  std::stop_token stop;
  std::string probeHost;
  int fd = -1;
  bool connected = false;
  std::uint32_t generation = 0;  // of the connection the socket belongs to
  int sendOffset = 0;            // bytes of the front send slot already on the wire
  bool ended = false;            // the stream ended or failed; held frames still go to the ring
};

thread_local Worker* current = nullptr;

std::string Endpoint(const std::string& host, int port) { return host + " " + std::to_string(port); }

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// Raises the worker to the best scheduling priority the process may set; a
// refusal leaves the default quietly.
// On Linux the nice value of PRIO_PROCESS with a thread id is that thread's.
void RaisePriority() {
  const auto self = id_t(gettid());
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (errno != 0) return;
  for (int nice = -20; nice < now; ++nice)
    if (setpriority(PRIO_PROCESS, self, nice) == 0) return;
}

// Stays here while a test holds the worker at `point` (until it is released
// or the worker is stopped).
void ParkWhileHeld(const Worker& w, socket_testing::HoldPoint point) {
  State& s = GetState();
  for (;;) {
    const std::uint64_t hold = s.holdSeq.load();
    if (hold == 0 || s.holdPoint.load() != int(point) || w.stop.stop_requested()) return;
    s.parkedSeq.store(hold);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void CloseSocket(Worker& w) {
  if (w.fd < 0) return;
  if (w.connected) ::shutdown(w.fd, SHUT_RDWR);
  ::close(w.fd);
  w.fd = -1;
  w.connected = false;
  w.sendOffset = 0;
  w.ended = false;
  GetState().hasSocket.store(false);
}

// Sets the step of `generation` to `step` unless a close or connect started a
// newer generation (or the step already is `step`).
void SetStep(std::uint32_t generation, std::uint32_t step) {
  std::atomic<std::uint64_t>& word = GetState().word;
  std::uint64_t seen = word.load();
  while (GenerationOf(seen) == generation && StepOf(seen) != step &&
         !word.compare_exchange_weak(seen, MakeWord(generation, step))) {
  }
}

// The connection was lost: close the socket and report it to update.
void Lose(Worker& w) {
  CloseSocket(w);
  SetStep(w.generation, kLost);
}

// Looks up the probe host; returns the family for the socket, or AF_UNSPEC
// when the lookup found no address.
int ProbeFamily(const std::string& probeHost) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(probeHost.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    engine::LogInfo(std::string("AddressFamily.InterNetwork") + gai_strerror(rc));
    return AF_INET;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
  if (found == nullptr) {
    engine::LogInfo("address.Length=0");
    return AF_UNSPEC;
  }
  if (found->ai_family == AF_INET6) {
    engine::LogInfo("AddressFamily.InterNetworkV6");
    return AF_INET6;
  }
  engine::LogInfo("AddressFamily.InterNetwork");
  return AF_INET;
}

// The socket family for `host`: an address literal carries its own, a name
// gets the one the probe host chooses.
int FamilyFor(const std::string& host, const std::string& probeHost) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* literal = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &literal) != 0) return ProbeFamily(probeHost);
  const int family = literal->ai_family;
  freeaddrinfo(literal);
  engine::LogInfo(family == AF_INET6 ? "AddressFamily.InterNetworkV6" : "AddressFamily.InterNetwork");
  return family;
}

enum class Attempt { Connected, Failed, Withdrawn };

// True while nothing asked the connect of `generation` to stop.
bool StillWanted(const Worker& w, std::uint32_t generation) {
  return !w.stop.stop_requested() && GenerationOf(GetState().word.load()) == generation;
}

// Connects a new socket of `family` to one address; waits in short polls.
Attempt ConnectOne(Worker& w, int family, const addrinfo& address, std::uint32_t generation, std::string& reason) {
  State& s = GetState();
  w.fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (w.fd < 0) {
    reason = std::strerror(errno);
    return Attempt::Failed;
  }
  s.hasSocket.store(true);
  if (const int bytes = s.sendBuffer.load(); bytes > 0) ::setsockopt(w.fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  if (family == AF_INET6) {
    // Dual stack: IPv4 hosts are reached through their v4-mapped addresses.
    int off = 0;
    ::setsockopt(w.fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  if (::connect(w.fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      reason = std::strerror(errno);
      CloseSocket(w);
      return Attempt::Failed;
    }
    for (;;) {
      if (!StillWanted(w, generation)) {
        CloseSocket(w);
        return Attempt::Withdrawn;
      }
      pollfd p{w.fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, kConnectPollMs);
      if (ready < 0 && errno != EINTR) {
        reason = std::strerror(errno);
        CloseSocket(w);
        return Attempt::Failed;
      }
      if (ready > 0) break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(w.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      reason = std::strerror(err);
      CloseSocket(w);
      return Attempt::Failed;
    }
  }
  w.connected = true;
  return Attempt::Connected;
}

// Takes up a connect request. True when the socket is connected and the
// connection was reported to update.
bool Connect(Worker& w, const ConnectRequest& request) {
  State& s = GetState();
  const std::string endpoint = Endpoint(request.host, request.port);
  const std::uint32_t generation = request.generation;
  w.generation = generation;
  if (!StillWanted(w, generation)) {
    engine::LogInfo("SocketManager connect withdrawn " + endpoint);
    return false;
  }
  const int family = FamilyFor(request.host, w.probeHost);
  std::string reason = "no address for the probe host '" + w.probeHost + "'";
  Attempt outcome = Attempt::Failed;
  if (family != AF_UNSPEC) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV | (family == AF_INET6 ? AI_V4MAPPED | AI_ALL : 0);
    addrinfo* found = nullptr;
    const std::string service = std::to_string(request.port);
    const int rc = getaddrinfo(request.host.c_str(), service.c_str(), &hints, &found);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(rc == 0 ? found : nullptr, freeaddrinfo);
    if (rc != 0)
      reason = gai_strerror(rc);
    else if (found == nullptr)
      reason = "no address";
    for (const addrinfo* a = guard.get(); a != nullptr; a = a->ai_next) {
      outcome = ConnectOne(w, family, *a, generation, reason);
      if (outcome != Attempt::Failed) break;
    }
  }
  if (outcome == Attempt::Withdrawn) {
    engine::LogInfo("SocketManager connect withdrawn " + endpoint);
    return false;
  }
  if (outcome == Attempt::Failed) {
    engine::LogInfo("SocketManager connect fail " + endpoint);
    engine::LogInfo("SocketManager connect error=" + reason);
    SetStep(generation, kLost);
    return false;
  }
  engine::LogInfo("SocketManager connect success " + endpoint);
  s.cutter.reset();
  s.qSend.drain();
  w.sendOffset = 0;
  std::uint64_t idle = MakeWord(generation, kIdle);
  if (!s.word.compare_exchange_strong(idle, MakeWord(generation, kConnected))) {
    // A close or a new connect came while connecting: drop this socket unannounced.
    engine::LogInfo("SocketManager connect withdrawn " + endpoint);
    CloseSocket(w);
    return false;
  }
  return true;
}

// Receives once (unless the receive buffer is full or the stream has ended)
// and cuts frames. A full receive ring is back-pressure: the frames beyond it
// wait in the receive buffer, reading stops while that buffer is full, and TCP
// slows the server until update has taken frames out. Once the stream has
// ended the connection is lost, after every whole frame it carried went to the
// ring. False when the connection was lost.
bool Receive(Worker& w) {
  State& s = GetState();
  int count = 0;
  if (!w.ended && s.cutter.spaceLen() > 0) {
    const ssize_t n = ::recv(w.fd, s.cutter.space(), std::size_t(s.cutter.spaceLen()), 0);
    if (n > 0) {
      count = int(n);
    } else if (n == 0) {
      engine::LogInfo("!socket.Connected");
      w.ended = true;
    } else if (!WouldBlock(errno)) {
      engine::LogError(std::string("SocketManager receive error=") + std::strerror(errno));
      w.ended = true;
    }
  }
  switch (s.cutter.received(count, s.qRecv)) {
    case SocketFrameCutter::Result::Ok:
      if (!w.ended) return true;
      break;
    case SocketFrameCutter::Result::QueueFull: return true;
    case SocketFrameCutter::Result::Oversized:
      engine::LogError("SocketManager frame too long for a receive slot, closing the connection, L=" +
                       std::to_string(s.cutter.oversizedLength()));
      break;
  }
  Lose(w);
  return false;
}

// Sends queued frames until the queue is empty or the socket would block; a
// frame sent in part keeps its slot and goes on at the next pass.
void SendQueued(Worker& w) {
  State& s = GetState();
  while (const std::uint8_t* slot = s.qSend.front()) {
    const int length = slot[0] + 2;
    const ssize_t n = ::send(w.fd, slot + w.sendOffset, std::size_t(length - w.sendOffset), MSG_NOSIGNAL);
    if (n < 0) {
      if (WouldBlock(errno)) return;
      engine::LogError(std::string("SocketManager send error=") + std::strerror(errno));
      Lose(w);
      return;
    }
    w.sendOffset += int(n);
    if (w.sendOffset < length) return;
    w.sendOffset = 0;
    s.qSend.pop();
  }
}

void Pass(Worker& w) {
  State& s = GetState();
  // A close or a newer connect ended this socket's connection; the step
  // already belongs to the newer generation.
  if (w.fd >= 0 && GenerationOf(s.word.load()) != w.generation) CloseSocket(w);
  if (w.fd < 0) {
    std::unique_ptr<ConnectRequest> request(s.pending.exchange(nullptr));
    if (!request) return;
    ParkWhileHeld(w, socket_testing::HoldPoint::AfterTakingConnect);
    if (!Connect(w, *request)) return;
  }
  if (!Receive(w) || w.ended) return;
  SendQueued(w);
}

}  // namespace

void SocketManager::threadRun() {
  Worker* w = current;
  if (w == nullptr) throw SocketError("failed to run 'SocketManager.threadRun': only the socket worker runs it");
  State& s = GetState();
  while (!w->stop.stop_requested()) {
    std::this_thread::sleep_for(kPassInterval);
    ParkWhileHeld(*w, socket_testing::HoldPoint::BetweenPasses);
    if (w->stop.stop_requested()) break;
    Pass(*w);
    s.passes.fetch_add(1);
  }
}

namespace socket_internal {

void RunWorker(std::stop_token stop, std::string probeHost) {
  RaisePriority();
  Worker w{stop, std::move(probeHost)};
  current = &w;
  try {
    SocketManager::threadRun();
    if (w.fd >= 0) {
      CloseSocket(w);
      SetStep(w.generation, kIdle);
    }
  } catch (const std::exception& e) {
    engine::LogError(std::string("SocketManager.threadRun error=") + e.what());
    if (w.fd >= 0) Lose(w);
  }
  current = nullptr;
}

}  // namespace socket_internal

namespace socket_testing {

void HoldWorker(HoldPoint point) {
  State& s = GetState();
  if (!s.worker.joinable()) throw SocketError("failed to hold 'socket worker': it is not running");
  const std::uint64_t hold = ++s.holdCounter;
  s.holdPoint.store(int(point));
  s.holdSeq.store(hold);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s.parkedSeq.load() != hold) {
    if (std::chrono::steady_clock::now() > deadline)
      throw SocketError("failed to hold 'socket worker': it did not park within 5 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ReleaseWorker() { GetState().holdSeq.store(0); }

std::uint64_t Passes() { return GetState().passes.load(); }

void SetSendBuffer(int bytes) { GetState().sendBuffer.store(bytes); }

void SetPumpBudget(std::chrono::microseconds budget) {
  GetState().pumpBudget = budget.count() > 0 ? budget : kPumpBudget;
}

int Step() { return int(StepOf(GetState().word.load())); }

bool HoldsSocket() { return GetState().hasSocket.load(); }

}  // namespace socket_testing

}  // namespace net
