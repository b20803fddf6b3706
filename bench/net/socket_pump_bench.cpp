// The socket pump under a server that sends faster than scripts consume: a
// frame loop at 60 frames a second calls SocketManager::update, whose onRecv
// spends 0.3 ms on each frame, while a loopback server sends 13-byte frames at
// a fixed rate (or as fast as TCP lets it) for three seconds. Prints the worst
// gap between two frame starts next to the same loop's worst gap with no
// traffic (the goal: no gap above 50 ms at any rate), and the frames the
// scripts got against those sent.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "net/socket_manager.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using net::SocketManager;

constexpr auto kFrame = std::chrono::microseconds(16667);
const auto kSendFor = bench::Sized<std::chrono::seconds>(3s, 1s);
constexpr auto kPerFrameWork = std::chrono::microseconds(300);

// Accepts one client on 127.0.0.1 and sends it `rate` frames a second (0: as
// fast as it takes them) until stopped.
class FloodServer {
 public:
  explicit FloodServer(int rate) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("failed to listen on 127.0.0.1");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, rate] { Run(rate); });
  }
  ~FloodServer() {
    stop_.store(true);
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  long sent() const { return sent_.load(); }
  void stop() { stop_.store(true); }

 private:
  void Run(int rate) {
    const int c = ::accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    std::vector<std::uint8_t> frames;
    for (int i = 0; i < 256; ++i) {
      const std::uint8_t f[13] = {10, 0, std::uint8_t(i)};
      frames.insert(frames.end(), f, f + 13);
    }
    const auto began = Clock::now();
    std::size_t offset = 0;
    while (!stop_.load()) {
      std::size_t want = frames.size() - offset;
      if (rate > 0) {
        const double due = std::chrono::duration<double>(Clock::now() - began).count() * rate;
        const long owed = long(due) - sent_.load();
        if (owed <= 0) {
          std::this_thread::sleep_for(200us);
          continue;
        }
        want = std::min(want, std::size_t(owed) * 13 - offset % 13);
      }
      const ssize_t n = ::send(c, frames.data() + offset, want, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        std::this_thread::sleep_for(200us);
        continue;
      }
      const std::size_t before = offset / 13;
      offset += std::size_t(n);
      sent_.fetch_add(long(offset / 13 - before));
      offset %= frames.size();
    }
    ::close(c);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::thread thread_;
};

struct Run {
  double worstGapMs = 0;
  long sent = 0;
  long delivered = 0;
};

// Runs the frame loop for kSendFor, with a server of `rate` (-1: no server).
Run FrameLoop(int rate) {
  Run run;
  long delivered = 0;
  SocketManager::onRecv = [&](int) {
    ++delivered;
    const auto until = Clock::now() + kPerFrameWork;
    while (Clock::now() < until) {
    }
  };
  bool connected = false;
  SocketManager::onConnect = [&] { connected = true; };
  SocketManager::setup([](const std::uint8_t*, int) {});
  SocketManager::init();
  std::unique_ptr<FloodServer> server;
  if (rate >= 0) {
    server = std::make_unique<FloodServer>(rate);
    SocketManager::connect("127.0.0.1", server->port());
    const auto deadline = Clock::now() + 5s;
    while (!connected && Clock::now() < deadline) {
      SocketManager::update();
      std::this_thread::sleep_for(1ms);
    }
    if (!connected) throw std::runtime_error("the client did not connect");
  }
  const auto began = Clock::now();
  auto last = began;
  while (Clock::now() - began < kSendFor) {
    const auto frame = Clock::now();
    run.worstGapMs = std::max(run.worstGapMs, std::chrono::duration<double, std::milli>(frame - last).count());
    last = frame;
    SocketManager::update();
    std::this_thread::sleep_until(frame + kFrame);
  }
  if (server) {
    server->stop();
    run.sent = server->sent();
  }
  run.delivered = delivered;
  SocketManager::close();
  SocketManager::destroy();
  SocketManager::onRecv = nullptr;
  SocketManager::onConnect = nullptr;
  SocketManager::setup({});
  return run;
}

}  // namespace

int main() {
  const Run idle = FrameLoop(-1);
  std::printf("%-12s %10s %10s %16s %16s\n", "send rate", "sent", "delivered", "worst gap ms", "idle gap ms");
  for (int rate : {1000, 4000, 20000, 0}) {
    const Run r = FrameLoop(rate);
    char label[32];
    std::snprintf(label, sizeof label, rate > 0 ? "%d/s" : "unlimited", rate);
    std::printf("%-12s %10ld %10ld %16.1f %16.1f\n", label, r.sent, r.delivered, r.worstGapMs, idle.worstGapMs);
  }
  std::printf("goal: no gap above 50 ms\n");
  return 0;
}
