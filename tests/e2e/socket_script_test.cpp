#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <vector>

#include "run_conch.h"

namespace {

// A one-connection server on 127.0.0.1 whose client `serve` talks to on a
// thread of its own; the client is closed when `serve` returns.
class OneClientServer {
 public:
  explicit OneClientServer(std::function<void(int client)> serve) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, serve = std::move(serve)] {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      serve(c);
      close(c);
    });
  }
  ~OneClientServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int fd_, port_;
  std::thread thread_;
};

bool ReadAll(int c, unsigned char* p, size_t n) {
  while (n) {
    ssize_t got = recv(c, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Echoes each client frame's bytes after its 2-byte header as one server frame.
void ServeEcho(int c) {
  unsigned char head[2], body[256];
  while (ReadAll(c, head, 2) && ReadAll(c, body, head[0])) {
    unsigned char out[260];
    int n = head[0];
    out[0] = static_cast<unsigned char>(n - 1);
    out[1] = 0;
    std::copy(body, body + n, out + 2);
    send(c, out, static_cast<size_t>(n + 2), MSG_NOSIGNAL);
  }
}

// Once the client's first 2-byte frame came, writes `frames` 13-byte frames in
// one write (payload bytes 1 and 2: the frame's index), then waits for the
// client to close.
void ServeBurst(int c, int frames) {
  unsigned char sink[64];
  if (!ReadAll(c, sink, 2)) return;
  std::vector<unsigned char> burst;
  for (int i = 0; i < frames; ++i) {
    const unsigned char frame[13] = {10, 0, static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8)};
    burst.insert(burst.end(), frame, frame + 13);
  }
  for (std::size_t sent = 0; sent < burst.size();) {
    ssize_t n = send(c, burst.data() + sent, burst.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
  while (recv(c, sink, sizeof sink, 0) > 0) {
  }
}

// Guards against a burst of frames beyond the receive ring dropping the
// connection or losing frames when scripts take them at the frame rate.
TEST(SocketScript, BurstBeyondTheReceiveRingReachesTheScriptInOrder) {
  OneClientServer server([](int c) { ServeBurst(c, 3000); });
  std::string dir = e2e::ScratchDir("socket_burst");
  e2e::WriteFile(dir + "/main.lua", R"(
local got, n = {}, 0
SocketManager.setup(got)
SocketManager.onConnect = function() SocketManager.send(2) end  -- frames sent before it would be dropped
SocketManager.onRecv = function(length)
  if length ~= 11 or got[1] ~= n % 256 or got[2] ~= math.floor(n / 256) then
    print("frame " .. n .. " out of order") Application.Quit(5)
  end
  n = n + 1
  if n == 3000 then print("all " .. n) SocketManager.close() Application.Quit(0) end
end
SocketManager.onDisconnect = function() print("lost after " .. n) Application.Quit(3) end
SocketManager.connect("127.0.0.1", tonumber(arg[1]))
Timer.After(30, function() print("timeout after " .. n) Application.Quit(4) end)
)");
  auto r =
      e2e::RunConch({"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", std::to_string(server.port())});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "all 3000\n") << r.err;
}

// Guards against the script surface of the socket client not reaching the wire:
// a frame built in getBufSend goes out, and its echo comes back through onRecv.
TEST(SocketScript, EchoThroughConchExec) {
  OneClientServer server(ServeEcho);
  std::string dir = e2e::ScratchDir("socket_script");
  e2e::WriteFile(dir + "/main.lua", R"(
local got = {}
SocketManager.setup(got)
SocketManager.onConnect = function()
  local b = SocketManager.getBufSend()
  b[1] = 9
  b[2], b[3], b[4] = 97, 98, 99
  SocketManager.send(5)
end
SocketManager.onRecv = function(n)
  print("recv " .. n .. " " .. got[1] .. " " .. got[2] .. " " .. got[3])
  SocketManager.close()
  Application.Quit(0)
end
SocketManager.onDisconnect = function() print("lost") Application.Quit(3) end
SocketManager.connect("127.0.0.1", tonumber(arg[1]))
Timer.After(10, function() print("timeout") Application.Quit(4) end)
)");
  auto r =
      e2e::RunConch({"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", std::to_string(server.port())});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "recv 3 97 98 99\n") << r.err;
}

}  // namespace
