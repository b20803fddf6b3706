#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/raw_http_client.h"

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
constexpr char kNginx[] = "/usr/sbin/nginx";

// A port that was free a moment ago (nginx binds it next; a lost race is retried).
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

bool Connects(int port) {
  const int fd = ConnectLoopback(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

std::string Tail(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

NginxServer::NginxServer(const fs::path& root, const fs::path& workDir, const std::string& serverConfig)
    : work_(fs::absolute(workDir)) {
  fs::create_directories(work_ / "tmp");
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (TryStart(fs::absolute(root), serverConfig)) return;
  }
  throw std::runtime_error("failed to start nginx: " + Tail(work_ / "error.log"));
}

NginxServer::~NginxServer() { Stop(); }

std::string NginxServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool NginxServer::TryStart(const fs::path& root, const std::string& serverConfig) {
  port_ = FreePort();
  const std::string w = work_.string();
  const fs::path conf = work_ / "nginx.conf";
  {
    std::ofstream out(conf, std::ios::trunc);
    if (geteuid() == 0) out << "user root root;\n";  // workers must read the test's folders
    out << "worker_processes 2;\n"
           "events { worker_connections 1024; }\n"
           "http {\n"
           "  access_log off;\n"
           "  default_type application/octet-stream;\n"
           "  sendfile on;\n"
           "  keepalive_timeout 5;\n"
           "  client_body_temp_path " << w << "/tmp/body;\n"
           "  proxy_temp_path " << w << "/tmp/proxy;\n"
           "  fastcgi_temp_path " << w << "/tmp/fastcgi;\n"
           "  uwsgi_temp_path " << w << "/tmp/uwsgi;\n"
           "  scgi_temp_path " << w << "/tmp/scgi;\n"
           "  server {\n"
           "    listen 127.0.0.1:" << port_ << ";\n"
           "    root " << root.string() << ";\n"
           "    location / { }\n"
        << serverConfig << "\n"
           "  }\n"
           "}\n";
  }
  const std::string globals = "daemon off; master_process on; pid " + w + "/nginx.pid; error_log " + w + "/error.log;";
  std::vector<std::string> args = {kNginx, "-p", w + "/", "-c", conf.string(), "-e", w + "/error.log", "-g", globals};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = w + "/nginx.out";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int rc = posix_spawn(&pid_, kNginx, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error(std::string("failed to start nginx: ") + std::strerror(rc));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {  // it gave up, most likely on the port
      pid_ = -1;
      return false;
    }
    if (Connects(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Stop();
  return false;
}

void NginxServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace testsupport
