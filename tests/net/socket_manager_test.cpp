#include "net/socket_manager.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/run_state.h"
#include "net/socket_testing.h"
#include "support/closed_port.h"
#include "support/log_capture.h"
#include "support/socket_test_server.h"
#include "support/wait.h"

namespace net {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using net::testing::LoopbackServer;

// A server frame: L little-endian, then L + 1 payload bytes first, first+1, ...
Bytes ServerFrame(int length, std::uint8_t first = 0) {
  Bytes f = {std::uint8_t(length & 0xff), std::uint8_t(length >> 8)};
  for (int i = 0; i <= length; ++i) f.push_back(std::uint8_t(first + i * 7));
  return f;
}

Bytes PayloadOf(const Bytes& frame) { return Bytes(frame.begin() + 2, frame.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A burst of `count` 13-byte frames whose payload starts with the frame's index.
Bytes NumberedBurst(int count, int from = 0) {
  Bytes burst;
  burst.reserve(std::size_t(count) * 13);
  for (int i = from; i < from + count; ++i) {
    Bytes f = ServerFrame(10, std::uint8_t(i));
    f[2] = std::uint8_t(i);
    f[3] = std::uint8_t(i >> 8);
    burst.insert(burst.end(), f.begin(), f.end());
  }
  return burst;
}

// The index of the first received payload that is not frame `i` of a numbered
// burst, or -1 when all `count` came whole and in order.
int FirstOutOfOrder(const std::vector<Bytes>& received, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::size_t(i) >= received.size()) return i;
    const Bytes frame = NumberedBurst(1, i);
    if (received[std::size_t(i)] != PayloadOf(frame)) return i;
  }
  return received.size() == std::size_t(count) ? -1 : count;
}

class SocketClient : public ::testing::Test {
 protected:
  void SetUp() override {
    SocketManager::onConnect = [this] { events_.push_back("connect"); };
    SocketManager::onDisconnect = [this] { events_.push_back("disconnect"); };
    SocketManager::onRecv = [this](int length) {
      events_.push_back("recv " + std::to_string(length));
      received_.emplace_back(table_.begin() + 1, table_.begin() + 1 + length);
    };
    SocketManager::setup([this](const std::uint8_t* bytes, int length) {
      if (int(table_.size()) < length + 1) table_.resize(std::size_t(length) + 1, -1);
      for (int i = 0; i < length; ++i) table_[std::size_t(i) + 1] = bytes[i];
    });
    SocketManager::SetProbeHost("localhost");
    SocketManager::init();
  }

  // Calls update until `done` holds; false after `timeout`.
  bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    return testsupport::WaitFor(
        [&] {
          SocketManager::update();
          return done();
        },
        timeout);
  }

  // Calls update for `passes` worker passes (to see that nothing more happens).
  void PumpPasses(int passes) {
    const auto until = socket_testing::Passes() + std::uint64_t(passes);
    Pump([&] { return socket_testing::Passes() >= until; });
  }

  // Waits, without update, until the worker has run `passes` more passes.
  static void WaitPasses(int passes) {
    const auto until = socket_testing::Passes() + std::uint64_t(passes);
    testsupport::WaitFor([&] { return socket_testing::Passes() >= until; });
  }

  // Waits, without update, until the step is `step`.
  static bool WaitStep(int step) {
    return testsupport::WaitFor([&] { return socket_testing::Step() == step; });
  }

  int Count(const std::string& event) const { return int(std::count(events_.begin(), events_.end(), event)); }

  bool Logged(const std::string& start) { return log_.HasPrefix(start); }

  void WaitLogged(const std::string& start) {
    testsupport::WaitFor([&] { return Logged(start); });
  }

  // Connects to `server` and waits for onConnect and the accept.
  void Connect(LoopbackServer& server, const std::string& host = "127.0.0.1") {
    const int before = Count("connect");
    SocketManager::connect(host, server.port());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(Pump([&] { return Count("connect") > before; })) << "no onConnect";
  }

  // Fills the send buffer with 0xAA at byte 0 and i*3+1 elsewhere.
  static void FillBufSend() {
    auto buf = SocketManager::getBufSend();
    buf[0] = 0xAA;
    for (std::size_t i = 1; i < buf.size(); ++i) buf[i] = std::uint8_t(i * 3 + 1);
  }

  engine::RunStateScope run_;  // first: the connection and its callbacks end after the test
  std::vector<std::string> events_;
  std::vector<Bytes> received_;
  std::vector<int> table_ = {-1};  // key 0 unused
  testsupport::LogCapture log_;
};

// Guards against frames cut wrongly at receive borders, the wrong byte order in
// the header, and payload keys above the length being cleared or shifted.
TEST_F(SocketClient, DeliversFramesWholeAndInOrderHoweverTheyArrive) {
  LoopbackServer server(AF_INET);
  Connect(server);
  struct Case {
    const char* what;
    std::vector<Bytes> writes;  // each lands in its own receive
    std::vector<Bytes> frames;
  };
  const Bytes tiny = {0x00, 0x00, 0x5a};
  const Bytes big = ServerFrame(257, 1);  // header 01 01
  const Bytes split = ServerFrame(300, 2);
  const Bytes largest = ServerFrame(32765, 3);
  const std::vector<Case> cases = {
      {"00 00 and one payload byte", {tiny}, {tiny}},
      {"header split across receives", {{0x00}, {0x00, 0x11}}, {{0x00, 0x00, 0x11}}},
      {"frame split across receives",
       {Bytes(split.begin(), split.begin() + 100), Bytes(split.begin() + 100, split.end())},
       {split}},
      {"several frames in one receive",
       {Concat({tiny, ServerFrame(3, 4), ServerFrame(9, 5)})},
       {tiny, ServerFrame(3, 4), ServerFrame(9, 5)}},
      {"01 01 is a 260-byte frame", {big}, {big}},
      {"largest frame a slot holds", {largest}, {largest}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    received_.clear();
    for (const Bytes& w : c.writes) {
      server.write(w);
      WaitPasses(2);
    }
    ASSERT_TRUE(Pump([&] { return received_.size() >= c.frames.size(); }));
    PumpPasses(2);
    ASSERT_EQ(received_.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(received_[i], PayloadOf(c.frames[i])) << "frame " << i;
  }
  EXPECT_EQ(Count("recv 258"), 1);
  // A shorter frame leaves the keys above its length as the longer one set them.
  server.write(tiny);
  ASSERT_TRUE(Pump([&] { return received_.size() == 2; }));
  EXPECT_EQ(table_[1], 0x5a);
  EXPECT_EQ(table_[2], PayloadOf(largest)[1]);
  EXPECT_EQ(Count("disconnect"), 0);
}

// Guards against a wrong length byte, a byte 1 rewritten, or bytes missing or
// added on the wire.
TEST_F(SocketClient, SendPutsExactlyTheFrameOnTheWire) {
  LoopbackServer server(AF_INET);
  Connect(server);
  FillBufSend();
  SocketManager::send(2);
  EXPECT_EQ(server.read(2), (Bytes{0x00, 4}));
  SocketManager::send(256);
  Bytes expected = {254};
  for (int i = 1; i < 256; ++i) expected.push_back(std::uint8_t(i * 3 + 1));
  EXPECT_EQ(server.read(256), expected);
  EXPECT_TRUE(server.read(1, 50ms).empty());
}

// Guards against bad lengths or a full queue queueing a frame, or failing
// silently instead of raising.
TEST_F(SocketClient, SendMisuseRaisesAndQueuesNothing) {
  LoopbackServer server(AF_INET);
  Connect(server);
  FillBufSend();
  for (int bad : {0, 1, 257, -3}) EXPECT_THROW(SocketManager::send(bad), SocketError) << bad;
  SocketManager::send(3);
  EXPECT_EQ(server.read(3), (Bytes{0x01, 4, 7}));
  EXPECT_TRUE(server.read(1, 50ms).empty());

  socket_testing::HoldWorker();
  for (int i = 0; i < 63; ++i) SocketManager::send(4);
  EXPECT_THROW(SocketManager::send(4), SocketError);
  socket_testing::ReleaseWorker();
  EXPECT_EQ(server.read(63 * 4).size(), 63u * 4);
  EXPECT_TRUE(server.read(1, 50ms).empty());
}

// Guards against send failing when there is no connection (it is ignored).
TEST_F(SocketClient, SendWithoutSocketIsIgnored) {
  EXPECT_NO_THROW(SocketManager::send(2));
  EXPECT_NO_THROW(SocketManager::send(0));
}

// Guards against frames of a connection reaching scripts before onConnect.
TEST_F(SocketClient, FramesBeforeTheAnnouncingUpdateAreDiscarded) {
  LoopbackServer server(AF_INET);
  SocketManager::connect("127.0.0.1", server.port());
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(WaitStep(1));
  server.write(ServerFrame(4, 1));
  WaitPasses(2);
  SocketManager::update();
  EXPECT_EQ(events_, std::vector<std::string>{"connect"});
  PumpPasses(2);
  EXPECT_TRUE(received_.empty());
  server.write(ServerFrame(2, 9));
  ASSERT_TRUE(Pump([&] { return received_.size() == 1; }));
  EXPECT_EQ(received_[0], PayloadOf(ServerFrame(2, 9)));
}

// Guards against close announcing a disconnect or leaving the socket open.
TEST_F(SocketClient, CloseClosesWithoutDisconnectCallback) {
  LoopbackServer server(AF_INET);
  Connect(server);
  SocketManager::close();
  EXPECT_TRUE(server.waitClientClosed());
  PumpPasses(3);
  EXPECT_EQ(Count("disconnect"), 0);
  EXPECT_EQ(socket_testing::Step(), 0);
}

// Guards against a server-side end going unnoticed, announced twice, or
// swallowing the frames the server sent just before it (also those still
// waiting behind a full receive ring).
TEST_F(SocketClient, ServerSideEndGivesOneDisconnectAfterItsLastFrames) {
  enum class End { Orderly, Reset, OrderlyAfterBurst };
  for (End end : {End::Orderly, End::Reset, End::OrderlyAfterBurst}) {
    SCOPED_TRACE(int(end));
    events_.clear();
    received_.clear();
    LoopbackServer server(AF_INET);
    Connect(server);
    std::vector<std::string> expected = {"connect"};
    switch (end) {
      case End::Orderly:
        server.write(Concat({ServerFrame(0, 1), ServerFrame(5, 2)}));
        server.closeClient();
        expected.insert(expected.end(), {"recv 1", "recv 6"});
        break;
      case End::Reset: server.resetClient(); break;
      case End::OrderlyAfterBurst:
        server.write(NumberedBurst(300));
        server.closeClient();
        WaitPasses(4);  // the end of stream reaches the worker before update takes any frame
        expected.insert(expected.end(), 300, "recv 11");
        break;
    }
    expected.push_back("disconnect");
    ASSERT_TRUE(Pump([&] { return Count("disconnect") == 1; }));
    PumpPasses(3);
    EXPECT_EQ(events_, expected);
    if (end == End::OrderlyAfterBurst) {
      EXPECT_EQ(FirstOutOfOrder(received_, 300), -1);
    }
  }
}

// Guards against a full receive ring dropping a healthy connection, or
// overwriting unread frames: frames beyond it wait, in order, until update
// has taken frames out.
TEST_F(SocketClient, BurstBeyondTheReceiveRingArrivesWholeAndInOrder) {
  constexpr int kFrames = 10000;
  LoopbackServer server(AF_INET);
  Connect(server);
  std::thread writer([&] { server.write(NumberedBurst(kFrames)); });
  const bool all = Pump([&] { return int(received_.size()) >= kFrames; }, 60s);
  writer.join();
  ASSERT_TRUE(all) << received_.size() << " frames came";
  EXPECT_EQ(FirstOutOfOrder(received_, kFrames), -1);
  // The connection goes on.
  server.write(ServerFrame(0, 9));
  ASSERT_TRUE(Pump([&] { return int(received_.size()) == kFrames + 1; }));
  EXPECT_EQ(Count("disconnect"), 0);
}

// Guards against a main thread that stops pumping for a while (a long frame)
// losing frames or the connection while the server goes on sending.
TEST_F(SocketClient, MainThreadStallWhileTheServerSendsLosesNothing) {
  constexpr int kFrames = 20000, kPerWrite = 20;  // 260 KB: more than the ring and buffer hold
  LoopbackServer server(AF_INET);
  Connect(server);
  std::thread writer([&] {
    for (int i = 0; i < kFrames; i += kPerWrite) {
      server.write(NumberedBurst(kPerWrite, i));
      std::this_thread::sleep_for(100us);
    }
  });
  std::this_thread::sleep_for(2s);  // no update meanwhile
  EXPECT_EQ(socket_testing::Step(), 2) << "the stall dropped the connection";
  const bool all = Pump([&] { return int(received_.size()) >= kFrames; }, 60s);
  writer.join();
  ASSERT_TRUE(all) << received_.size() << " frames came";
  EXPECT_EQ(FirstOutOfOrder(received_, kFrames), -1);
  EXPECT_EQ(Count("disconnect"), 0);
}

// Guards against one update handing over frames that arrived while it ran: a
// server sending as fast as the callbacks consume would keep it going forever.
TEST_F(SocketClient, OneUpdateHandsOverOnlyTheFramesWaitingWhenItBegan) {
  LoopbackServer server(AF_INET);
  Connect(server);
  socket_testing::SetPumpBudget(60s);  // the count alone limits this pump
  server.write(NumberedBurst(50));
  WaitPasses(3);  // all 50 are in the ring
  socket_testing::HoldWorker();
  const auto record = SocketManager::onRecv;
  SocketManager::onRecv = [&](int length) {
    record(length);
    if (received_.size() != 1) return;
    // While the first frame is handed over, 50 more reach the ring.
    server.write(NumberedBurst(50, 50));
    socket_testing::ReleaseWorker();
    WaitPasses(3);
    socket_testing::HoldWorker();
  };
  SocketManager::update();
  EXPECT_EQ(received_.size(), 50u);
  socket_testing::ReleaseWorker();
  SocketManager::update();
  EXPECT_EQ(received_.size(), 100u) << "the frames that came meanwhile wait for the next update";
  socket_testing::SetPumpBudget({});
  EXPECT_EQ(FirstOutOfOrder(received_, 100), -1);
}

// Guards against slow callbacks holding one update past its time budget (the
// budget is a few milliseconds; each callback here takes 3).
TEST_F(SocketClient, SlowCallbacksSpreadFramesOverUpdates) {
  LoopbackServer server(AF_INET);
  Connect(server);
  server.write(NumberedBurst(40));
  WaitPasses(3);
  const auto record = SocketManager::onRecv;
  SocketManager::onRecv = [&](int length) {
    record(length);
    std::this_thread::sleep_for(3ms);
  };
  SocketManager::update();
  EXPECT_GE(received_.size(), 1u);
  EXPECT_LE(received_.size(), 2u);
  ASSERT_TRUE(Pump([&] { return received_.size() == 40; }));
  EXPECT_EQ(FirstOutOfOrder(received_, 40), -1);
}

// Guards against a frame longer than a receive slot being copied past it.
TEST_F(SocketClient, OversizedFrameClosesTheConnectionCleanly) {
  LoopbackServer server(AF_INET);
  Connect(server);
  Bytes oversized(32769, 0x33);  // L = 32766: a 32769-byte frame
  oversized[0] = 0xfe;
  oversized[1] = 0x7f;
  server.write(Concat({ServerFrame(1, 1), oversized}));
  ASSERT_TRUE(Pump([&] { return Count("disconnect") == 1; }));
  EXPECT_EQ(events_, (std::vector<std::string>{"connect", "recv 2", "disconnect"}));
  EXPECT_TRUE(server.waitClientClosed());
  EXPECT_TRUE(Logged("SocketManager frame too long"));
}

// Guards against a failed connect being silent or announced as a connect.
TEST_F(SocketClient, ConnectFailureIsReportedAsDisconnect) {
  const testsupport::ClosedPort closed;
  SocketManager::connect("127.0.0.1", closed.port());
  ASSERT_TRUE(Pump([&] { return Count("disconnect") == 1; }));
  EXPECT_EQ(Count("connect"), 0);
  EXPECT_TRUE(Logged("SocketManager connect fail 127.0.0.1 "));
  EXPECT_THROW(SocketManager::connect("127.0.0.1", 0), SocketError);
  EXPECT_THROW(SocketManager::connect("127.0.0.1", 65536), SocketError);
}

// Guards against a second connect replacing a live connection unnoticed, and
// against a lost-but-unannounced connection accepting a new connect.
TEST_F(SocketClient, ConnectWhileConnectedRaises) {
  LoopbackServer server(AF_INET);
  Connect(server, "localhost");
  EXPECT_THROW(SocketManager::connect("127.0.0.1", server.port()), SocketError);
  // The close request it posted still closes the socket, silently.
  EXPECT_TRUE(server.waitClientClosed());
  PumpPasses(3);
  EXPECT_EQ(Count("disconnect"), 0);

  Connect(server);
  server.closeClient();
  ASSERT_TRUE(WaitStep(3));
  EXPECT_THROW(SocketManager::connect("127.0.0.1", server.port()), SocketError);
  ASSERT_TRUE(Pump([&] { return Count("disconnect") == 1; }));
}

// Guards against state left over from a lost connection breaking the next one
// (stale bytes in the receive buffer, stale frames in the send queue).
TEST_F(SocketClient, ReconnectsAfterLoss) {
  LoopbackServer server(AF_INET);
  Connect(server);
  server.write(Bytes{0x05, 0x00, 0x01});  // a partial frame the loss cuts off
  WaitPasses(2);
  server.closeClient();
  ASSERT_TRUE(Pump([&] { return Count("disconnect") == 1; }));
  Connect(server);
  server.write(ServerFrame(0, 8));
  ASSERT_TRUE(Pump([&] { return received_.size() == 1; }));
  EXPECT_EQ(received_[0], Bytes{8});
  FillBufSend();
  SocketManager::send(2);
  EXPECT_EQ(server.read(2), (Bytes{0x00, 4}));
}

// Guards against the probe host not choosing the socket family for names,
// against it overruling the family of an address literal, and against IPv6
// sockets that cannot reach IPv4 servers.
TEST_F(SocketClient, ProbeHostChoosesTheAddressFamily) {
  if (!net::testing::HaveIpv6Loopback()) GTEST_SKIP() << "no ::1 on this machine";
  struct Case {
    const char* probe;
    int serverFamily;
    const char* host;
    const char* familyLog;
  };
  const Case cases[] = {
      // Names: the probe decides ("localhost" is reached through its v4-mapped address).
      {"::1", AF_INET, "localhost", "AddressFamily.InterNetworkV6"},
      {"127.0.0.1", AF_INET, "localhost", "AddressFamily.InterNetwork"},
      // Literals carry their own family, whatever the probe resolves to.
      {"localhost", AF_INET6, "::1", "AddressFamily.InterNetworkV6"},
      {"127.0.0.1", AF_INET6, "::1", "AddressFamily.InterNetworkV6"},
      {"::1", AF_INET, "127.0.0.1", "AddressFamily.InterNetwork"},
      {"::1", AF_INET6, "::1", "AddressFamily.InterNetworkV6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.probe) + " -> " + c.host);
    SocketManager::close();
    SocketManager::destroy();
    SocketManager::SetProbeHost(c.probe);
    SocketManager::init();
    events_.clear();
    log_.Clear();
    LoopbackServer server(c.serverFamily);
    Connect(server, c.host);
    EXPECT_TRUE(Logged(c.familyLog));
    EXPECT_FALSE(std::string(c.familyLog) == "AddressFamily.InterNetwork" && Logged("AddressFamily.InterNetworkV6"));
    server.write(ServerFrame(0, 6));
    ASSERT_TRUE(Pump([&] { return Count("recv 1") == 1; }));
    FillBufSend();
    SocketManager::send(2);
    EXPECT_EQ(server.read(2), (Bytes{0x00, 4}));
  }
}

// Guards against a close or destroy that arrives while the connect is still
// waiting for the server being ignored: the connection must never be
// announced, and destroy must not wait for the connect to time out.
TEST_F(SocketClient, CloseAndDestroyDuringAConnectWithdrawIt) {
  LoopbackServer server(AF_INET, /*backlog=*/0);
  // Fill the accept queue so that the server drops the next handshake.
  int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(std::uint16_t(server.port()));
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

  SocketManager::connect("127.0.0.1", server.port());
  ASSERT_TRUE(testsupport::WaitFor(socket_testing::HoldsSocket)) << "the worker does not dial";
  SocketManager::close();
  WaitLogged("SocketManager connect withdrawn");
  ASSERT_TRUE(server.accept());  // frees the queue: a late handshake could now complete
  PumpPasses(5);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(socket_testing::Step(), 0);

  ::close(filler);
  log_.Clear();
  int filler2 = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(::connect(filler2, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  SocketManager::connect("127.0.0.1", server.port());
  ASSERT_TRUE(testsupport::WaitFor(socket_testing::HoldsSocket)) << "the worker does not dial";
  SocketManager::destroy();  // returns without waiting for the handshake
  EXPECT_TRUE(Logged("SocketManager connect withdrawn"));
  ::close(filler2);
  SocketManager::init();
}

// Guards against a close and a new connect, or a second connect, that come
// while the worker takes up the first connect being swallowed (the worker must
// never announce the first host under the second request, and must dial the
// second host), and against a close withdrawing a connect the worker has not
// taken up yet.
TEST_F(SocketClient, ConnectRequestsThatRaceTheWorkerAreNotSwallowed) {
  struct Case {
    const char* what;
    bool workerTookA;  // the worker holds A's request when the calls below come
    bool close;
    bool connectB;
  };
  const Case cases[] = {
      {"taken A, then close and connect B", true, true, true},
      {"taken A, then connect B", true, false, true},
      {"waiting A, then close", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events_.clear();
    received_.clear();
    LoopbackServer a(AF_INET), b(AF_INET);
    socket_testing::HoldWorker();
    SocketManager::connect("127.0.0.1", a.port());
    if (c.workerTookA) socket_testing::HoldWorker(socket_testing::HoldPoint::AfterTakingConnect);
    if (c.close) SocketManager::close();
    if (c.connectB) SocketManager::connect("127.0.0.1", b.port());
    socket_testing::ReleaseWorker();
    LoopbackServer& dialled = c.connectB ? b : a;
    LoopbackServer& other = c.connectB ? a : b;
    ASSERT_TRUE(dialled.accept()) << "the wanted host was never dialled";
    ASSERT_TRUE(Pump([&] { return Count("connect") == 1; }));
    dialled.write(ServerFrame(0, 0x42));
    ASSERT_TRUE(Pump([&] { return received_.size() == 1; }));
    EXPECT_EQ(received_[0], Bytes{0x42});
    EXPECT_FALSE(other.accept(100ms)) << "the other host was dialled";
    EXPECT_EQ(Count("disconnect"), 0);
    SocketManager::close();
    PumpPasses(2);
  }
}

// Guards against scripts running the worker's loop on their own thread.
TEST_F(SocketClient, ThreadRunOffTheWorkerRaises) { EXPECT_THROW(SocketManager::threadRun(), SocketError); }

// Guards against init or a second destroy leaking the old worker or its socket.
TEST_F(SocketClient, InitAndDestroyCanBeRepeated) {
  LoopbackServer server(AF_INET);
  Connect(server);
  SocketManager::init();  // replaces the running worker; its socket closes
  EXPECT_TRUE(server.waitClientClosed());
  PumpPasses(2);
  EXPECT_EQ(Count("disconnect"), 0);
  Connect(server);
  SocketManager::destroy();
  EXPECT_TRUE(server.waitClientClosed());
  SocketManager::destroy();
  SocketManager::update();
  EXPECT_EQ(Count("disconnect"), 0);
  SocketManager::init();
}

// Guards against partial non-blocking sends dropping or repeating bytes when
// the server reads slower than the client writes.
TEST_F(SocketClient, BackpressureKeepsTheSentStreamWhole) {
  // Small buffers on both ends and an odd frame length, so that the kernel
  // takes frames in part.
  constexpr int kFrames = 1500, kLength = 251;
  LoopbackServer server(AF_INET, 8, /*receiveBuffer=*/4096);
  socket_testing::SetSendBuffer(2048);
  Connect(server);
  socket_testing::SetSendBuffer(0);
  std::atomic<bool> startReading{false};
  Bytes got;
  std::thread reader([&] {
    testsupport::WaitFor([&] { return startReading.load(); });
    got = server.read(std::size_t(kFrames) * kLength, 20s);
  });
  auto buf = SocketManager::getBufSend();
  int fullHits = 0;
  for (int i = 0; i < kFrames;) {
    buf[1] = std::uint8_t(i);
    buf[2] = std::uint8_t(i >> 8);
    try {
      SocketManager::send(kLength);
      ++i;
    } catch (const SocketError&) {
      if (++fullHits == 20) startReading.store(true);
      std::this_thread::sleep_for(2ms);
      SocketManager::update();
    }
  }
  startReading.store(true);
  reader.join();
  ASSERT_EQ(got.size(), std::size_t(kFrames) * kLength);
  int broken = -1;
  for (int i = 0; i < kFrames && broken < 0; ++i) {
    const std::uint8_t* f = got.data() + std::size_t(i) * kLength;
    if (f[0] != kLength - 2 || f[1] != std::uint8_t(i) || f[2] != std::uint8_t(i >> 8) ||
        f[kLength - 1] != buf[kLength - 1])
      broken = i;
  }
  EXPECT_EQ(broken, -1);
  EXPECT_EQ(Count("disconnect"), 0);
}

// Guards against frames with no table set crashing, and against a throwing
// onRecv stopping the delivery of the frames after it.
TEST_F(SocketClient, DeliveryGoesOnPastMissingTableAndFailingHandler) {
  LoopbackServer server(AF_INET);
  Connect(server);
  SocketManager::setup({});
  server.write(ServerFrame(0, 1));
  EXPECT_TRUE(Pump([&] { return Logged("SocketManager.update frame dropped"); }));
  std::vector<int> lengths;
  SocketManager::setup([](const std::uint8_t*, int) {});
  SocketManager::onRecv = [&](int length) {
    lengths.push_back(length);
    if (lengths.size() == 1) throw std::runtime_error("handler failed");
  };
  server.write(Concat({ServerFrame(1), ServerFrame(2)}));
  ASSERT_TRUE(Pump([&] { return lengths.size() == 2; }));
  EXPECT_EQ(lengths, (std::vector<int>{2, 3}));
  EXPECT_TRUE(Logged("SocketManager.update onRecv error=handler failed"));
}

}  // namespace
}  // namespace net
