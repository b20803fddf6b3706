// Loopback throughput of the socket client through its real worker, next to a
// plain blocking C socket doing the same as the ceiling, and the heap
// allocations per frame in steady state (operator new is counted in this
// binary; the goal is zero).
//
// Echo: the client sends 63 frames (a full send queue) of N bytes, the server
// answers each with a server frame of N bytes, and the client waits for all
// 63. Receive: the server streams 32 KiB frames (client frames are at most 256
// bytes, so that size is measured in the receive direction only).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "net/socket_manager.h"

namespace {

// Counts allocations from every thread in the process, the server's included. Relaxed order is
// enough because the benchmarks only subtract two readings of it.
std::atomic<long> allocations{0};

}  // namespace

// The replacements below pair malloc with free; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // A request for zero bytes becomes one byte, since malloc(0) may return null and this operator
  // must not.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
// Counted like the throwing form, but failure comes back as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace std::chrono_literals;
using net::SocketManager;

constexpr int kBatch = 63;  // a full send queue
constexpr int kStreamFrame = 32768;
constexpr int kStreamBatch = 16;  // 32 KiB frames per iteration

// One send may take only part of the data, so this loops until all n bytes are handed over.
// MSG_NOSIGNAL makes a closed peer a false return instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

int Listen(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, so the kernel picks a free one; getsockname below
  // reads it back for the caller.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0)
    throw std::runtime_error("failed to listen on 127.0.0.1");
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Serves one client on 127.0.0.1: answers each client frame of N bytes with a
// server frame of N bytes (echo), or streams server frames of 32 KiB.
class Server {
 public:
  // Relies on the member order: port_ gets its default before Listen writes to it, and thread_
  // comes last, so Run finds every other member ready.
  explicit Server(bool stream) : listener_(Listen(port_)), thread_([this, stream] { Run(stream); }) {}
  ~Server() {
    ::shutdown(listener_, SHUT_RDWR);
    // Shutting the sockets down wakes a thread blocked in accept, recv or send. They are closed
    // only after the join, so the thread never works on a closed listener.
    if (int c = client_.load(); c >= 0) ::shutdown(c, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void Run(bool stream) {
    int c = ::accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    client_.store(c);
    stream ? Stream(c) : Echo(c);
    // Cleared before the close, so a destructor that loads it later does not shut down a
    // descriptor number that may be in use again.
    client_.store(-1);
    ::close(c);
  }

  // Gathers bytes until whole frames are present, answers all of them with one write and keeps any
  // partial frame for the next receive.
  static void Echo(int c) {
    std::vector<std::uint8_t> in(1 << 16), out(1 << 16);
    std::size_t have = 0;
    for (;;) {
      ssize_t n = ::recv(c, in.data() + have, in.size() - have, 0);
      if (n <= 0) return;
      have += std::size_t(n);
      std::size_t at = 0, outLen = 0;
      // The first test guards the read of the count byte, the second asks for the whole frame.
      // With 5 bytes of an 8-byte frame (count 6), 0 + 6 + 2 <= 5 fails and the bytes wait.
      while (at < have && at + in[at] + 2 <= have) {
        const std::size_t total = in[at] + 2u;  // client frame: count after the header
        // An 8-byte client frame gives length 5, sent low byte first as 5, 0 and followed by the 6
        // bytes after the client's header.
        const std::size_t length = total - 3;   // server frame of the same size
        out[outLen] = std::uint8_t(length);
        out[outLen + 1] = std::uint8_t(length >> 8);
        std::memcpy(out.data() + outLen + 2, in.data() + at + 2, total - 2);
        outLen += total;
        at += total;
      }
      // Moves the unfinished frame to the front. It is at most 256 bytes, so the next recv has
      // room; a zero-size recv would return 0 and look like a closed connection.
      std::memmove(in.data(), in.data() + at, have - at);
      have -= at;
      if (outLen > 0 && !WriteAll(c, out.data(), outLen)) return;
    }
  }

  static void Stream(int c) {
    std::vector<std::uint8_t> frame(kStreamFrame, 0x5a);
    // The length field is 32765 (0x7FFD), so the header bytes are 0xFD and 0x7F. The loop below
    // ends when a write fails, as after the destructor's shutdown.
    frame[0] = std::uint8_t(kStreamFrame - 3);
    frame[1] = std::uint8_t((kStreamFrame - 3) >> 8);
    while (WriteAll(c, frame.data(), frame.size())) {
    }
  }

  int port_ = 0;
  int listener_;
  std::atomic<int> client_{-1};
  std::thread thread_;
};

// Frames and bytes the worker client received (main thread only).
long recvFrames = 0, recvBytes = 0;
// Fixed target for the copy in the setup callback, so that copy allocates nothing. The callback
// does not check the length, which must stay within this size.
std::uint8_t table[32768];

void StartWorkerClient(int port) {
  recvFrames = recvBytes = 0;
  bool connected = false;
  SocketManager::onConnect = [&connected] { connected = true; };
  // Throws so that a lost connection ends the run instead of leaving a benchmark waiting for
  // frames that never come.
  SocketManager::onDisconnect = [] { throw std::runtime_error("connection lost"); };
  SocketManager::onRecv = [](int length) {
    ++recvFrames;
    recvBytes += length + 2;
  };
  SocketManager::setup([](const std::uint8_t* bytes, int length) { std::memcpy(table, bytes, std::size_t(length)); });
  SocketManager::init();
  SocketManager::connect("127.0.0.1", port);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!connected && std::chrono::steady_clock::now() < deadline) {
    SocketManager::update();
    std::this_thread::sleep_for(1ms);
  }
  // The handler holds a reference to the local `connected`, so it must be gone before this
  // function returns.
  SocketManager::onConnect = nullptr;
  if (!connected) throw std::runtime_error("failed to connect to the bench server");
}

void StopWorkerClient() {
  // Cleared before the close, so that an intended disconnect cannot reach the handler that throws.
  SocketManager::onDisconnect = nullptr;
  SocketManager::close();
  SocketManager::destroy();
  SocketManager::onRecv = nullptr;
  SocketManager::setup({});
}

void Report(benchmark::State& state, long sentFrames, long sentBytes, long gotFrames, long gotBytes, long allocs) {
  using benchmark::Counter;
  state.counters["send_frames/s"] = Counter(double(sentFrames), Counter::kIsRate);
  state.counters["send_bytes/s"] = Counter(double(sentBytes), Counter::kIsRate);
  state.counters["recv_frames/s"] = Counter(double(gotFrames), Counter::kIsRate);
  state.counters["recv_bytes/s"] = Counter(double(gotBytes), Counter::kIsRate);
  // Averages over frames in both directions: an echo batch counts as 126, 63 out and 63 back. The
  // lower bound of 1 avoids a division by zero.
  state.counters["allocs/frame"] = double(allocs) / double(std::max(1L, sentFrames + gotFrames));
}

void WorkerEcho(benchmark::State& state) {
  const int size = int(state.range(0));
  Server server(false);
  StartWorkerClient(server.port());
  auto buf = SocketManager::getBufSend();
  for (int i = 0; i < size; ++i) buf[std::size_t(i)] = std::uint8_t(i);
  long sent = 0;
  // Read after the connection and buffer are set up, so their allocations stay out of the figure.
  const long allocsBefore = allocations.load();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) SocketManager::send(size);
    sent += kBatch;
    // Both counts run on from the start of the connection, so reaching `sent` means every batch so
    // far was answered.
    while (recvFrames < sent) {
      SocketManager::update();
      std::this_thread::sleep_for(200us);
    }
  }
  // Taken before Report, whose counters may allocate themselves.
  const long allocs = allocations.load() - allocsBefore;
  Report(state, sent, sent * size, recvFrames, recvBytes, allocs);
  StopWorkerClient();
}

void WorkerReceive(benchmark::State& state) {
  Server server(true);
  StartWorkerClient(server.port());
  SocketManager::update();
  // The server streams as soon as it accepts, so frames may have arrived before timing starts;
  // these baselines take them out.
  const long startFrames = recvFrames, startBytes = recvBytes;
  long target = recvFrames;
  const long allocsBefore = allocations.load();
  for (auto _ : state) {
    // The target is cumulative, so surplus frames count towards the next iteration: if 20 arrive
    // for a target of 16, the next one needs only 12 more.
    target += kStreamBatch;
    while (recvFrames < target) {
      SocketManager::update();
      std::this_thread::sleep_for(200us);
    }
  }
  const long allocs = allocations.load() - allocsBefore;
  Report(state, 0, 0, recvFrames - startFrames, recvBytes - startBytes, allocs);
  StopWorkerClient();
}

int PlainConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(std::uint16_t(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("failed to connect to the bench server");
  return fd;
}

// Reads `count` bytes (whole frames of a known size) with blocking receives.
void PlainRead(int fd, std::uint8_t* buf, std::size_t bufLen, std::size_t count) {
  while (count > 0) {
    // Capped at the bytes still due, so the start of the next batch stays in the socket.
    ssize_t n = ::recv(fd, buf, std::min(bufLen, count), 0);
    if (n <= 0) throw std::runtime_error("plain client lost the connection");
    count -= std::size_t(n);
  }
}

void PlainEcho(benchmark::State& state) {
  const int size = int(state.range(0));
  Server server(false);
  int fd = PlainConnect(server.port());
  std::vector<std::uint8_t> frame(std::size_t(size), 1), in(1 << 16);
  // The count byte leaves out the two-byte header: 6 for a frame of 8, 254 for 256. Echo adds the
  // 2 back to find where the frame ends.
  frame[0] = std::uint8_t(size - 2);
  long frames = 0;
  const long allocsBefore = allocations.load();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) WriteAll(fd, frame.data(), frame.size());
    // Replies are as long as the requests, so counting bytes is enough: 63 frames of 256 make
    // 16128.
    PlainRead(fd, in.data(), in.size(), std::size_t(kBatch) * std::size_t(size));
    frames += kBatch;
  }
  const long allocs = allocations.load() - allocsBefore;
  Report(state, frames, frames * size, frames, frames * size, allocs);
  ::close(fd);
}

void PlainReceive(benchmark::State& state) {
  Server server(true);
  int fd = PlainConnect(server.port());
  std::vector<std::uint8_t> in(1 << 17);
  long frames = 0;
  const long allocsBefore = allocations.load();
  for (auto _ : state) {
    // 16 frames make 524288 bytes, which takes at least four receives into this 131072-byte
    // buffer.
    PlainRead(fd, in.data(), in.size(), std::size_t(kStreamBatch) * kStreamFrame);
    frames += kStreamBatch;
  }
  const long allocs = allocations.load() - allocsBefore;
  Report(state, 0, 0, frames, frames * kStreamFrame, allocs);
  ::close(fd);
}

// Real time is used because much of the work happens on other threads or while this one sleeps,
// which its own CPU time would miss.
BENCHMARK(WorkerEcho)->Arg(8)->Arg(256)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlainEcho)->Arg(8)->Arg(256)->UseRealTime()->Unit(benchmark::kMicrosecond);
// The argument only labels the run; the receive benchmarks take their frame size from
// kStreamFrame.
BENCHMARK(WorkerReceive)->Arg(kStreamFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlainReceive)->Arg(kStreamFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
