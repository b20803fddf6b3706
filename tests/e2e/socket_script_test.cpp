#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "run_conch.h"

namespace {

// A one-connection echo server: each client frame's bytes after its 2-byte header
// come back as one server frame.
class EchoServer {
 public:
  EchoServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 1);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~EchoServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  static bool ReadAll(int c, unsigned char* p, size_t n) {
    while (n) {
      ssize_t got = recv(c, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  void Serve() {
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    unsigned char head[2], body[256];
    while (ReadAll(c, head, 2) && ReadAll(c, body, head[0])) {
      unsigned char out[260];
      int n = head[0];
      out[0] = static_cast<unsigned char>(n - 1);
      out[1] = 0;
      std::copy(body, body + n, out + 2);
      send(c, out, static_cast<size_t>(n + 2), MSG_NOSIGNAL);
    }
    close(c);
  }
  int fd_, port_;
  std::thread thread_;
};

// Guards against the script surface of the socket client not reaching the wire:
// a frame built in getBufSend goes out, and its echo comes back through onRecv.
TEST(SocketScript, EchoThroughConchExec) {
  EchoServer server;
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
  auto r = e2e::RunConch({"exec", "--data", dir + "/data", "--quiet", dir + "/main.lua", std::to_string(server.port())});
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "recv 3 97 98 99\n") << r.err;
}

}  // namespace
