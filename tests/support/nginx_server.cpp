/*
 * Starts a private nginx as a child process on a loopback socket that this process opens and
 * keeps, then answers questions about its traffic from the access log. Both constructors open the
 * socket, read back its port and go through Launch to Start, which writes the configuration,
 * spawns the master and waits for its pid file. The generated log format ties Start to the
 * counting methods: they split each line at its first or last space. The process id is shared by
 * Start and Stop, and -1 means there is no child to signal or reap.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/wait.h"

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;
constexpr char kNginx[] = "/usr/sbin/nginx";

// A listening socket on 127.0.0.1 with a port the kernel picked, so the port is never
// free for another program to take. It is non-blocking, as nginx's own sockets are:
// nginx takes an inherited socket as it is, and its workers all watch it, so on a
// blocking one the worker that loses the race for a connection sits in accept()
// until the next connection comes, with the requests it already took unanswered.
int ListenLoopback() {
  // Close-on-exec keeps other programs this process starts from inheriting the socket and holding
  // the port; Start lifts the flag for nginx alone.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 511) != 0) {
    // The text is taken before close(), which may overwrite errno.
    const std::string reason = std::strerror(errno);
    if (fd >= 0) close(fd);
    throw std::runtime_error("failed to start nginx: no loopback socket: " + reason);
  }
  return fd;
}

int PortOf(int fd) {
  // The bind asked for port 0, so the real number has to be read back, and it comes in network
  // byte order.
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// The last 2000 bytes of a file: for 2500 bytes the text starts at offset 500. A missing file
// gives "", so a start that failed before logging still gets its exception.
std::string Tail(const fs::path& file) {
  const std::string text = ReadFile(file);
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

}  // namespace

CertFiles MakeSelfSignedCert(const fs::path& dir) {
  fs::create_directories(dir);
  CertFiles files{dir / "cert.pem", dir / "key.pem"};
  // -nodes leaves the key without a passphrase, which nginx could not ask for here. The address is
  // also given as subjectAltName because clients match an IP host against that field. The
  // certificate expires after two days, so make it anew for each run.
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      files.key.string() + "' -out '" + files.cert.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
  return files;
}

NginxServer::NginxServer(const fs::path& root, const fs::path& workDir, const std::string& serverConfig,
                         const std::string& httpConfig)
    : work_(fs::absolute(workDir)), listenFd_(ListenLoopback()), port_(PortOf(listenFd_)) {
  Launch(root, serverConfig, httpConfig);
}

NginxServer::NginxServer(const fs::path& root, const fs::path& workDir, const Tls& tls, const std::string& serverConfig,
                         const std::string& httpConfig)
    : work_(fs::absolute(workDir)), listenFd_(ListenLoopback()), port_(PortOf(listenFd_)) {
  tlsConfig_ = std::string(" ssl") + (tls.http2 ? " http2" : "") + ";\n    ssl_certificate " +
               fs::absolute(tls.files.cert).string() + ";\n    ssl_certificate_key " +
               fs::absolute(tls.files.key).string() + ";\n    ssl_session_cache shared:tls:1m";
  Launch(root, serverConfig, httpConfig);
}

void NginxServer::Launch(const fs::path& root, const std::string& serverConfig, const std::string& httpConfig) {
  // nginx creates its temporary folders itself but not their parent, so the parent must exist
  // first.
  fs::create_directories(work_ / "tmp");
  if (!Start(fs::absolute(root), serverConfig, httpConfig)) {
    const std::string log = Tail(work_ / "error.log");
    // A constructor that throws does not get its destructor run, so the socket is closed here.
    close(listenFd_);
    throw std::runtime_error("failed to start nginx: " + log);
  }
}

NginxServer::~NginxServer() {
  Stop();
  close(listenFd_);
}

std::string NginxServer::Url(std::string_view path) const {
  return (tlsConfig_.empty() ? "http" : "https") + std::string("://127.0.0.1:") + std::to_string(port_) +
         std::string(path);
}

bool NginxServer::Start(const fs::path& root, const std::string& serverConfig, const std::string& httpConfig) {
  const std::string w = work_.string();
  const fs::path pidFile = work_ / "nginx.pid";
  // A pid file left by an earlier run in the same folder would make the wait below report
  // readiness too early.
  fs::remove(pidFile);
  const fs::path conf = work_ / "nginx.conf";
  {
    // The inner block closes the stream, so the whole configuration is on disk before nginx reads
    // it.
    std::ofstream out(conf, std::ios::trunc);
    if (geteuid() == 0) out << "user root root;\n";  // workers must read the test's folders
    out << "worker_processes 2;\n"
           "events { worker_connections 1024; }\n"
           "http {\n"
           "  log_format conn '$connection $status $request_uri $body_bytes_sent';\n"
           "  access_log "
        << w
        << "/access.log conn;\n"
           "  default_type application/octet-stream;\n"
           "  sendfile on;\n"
           "  keepalive_timeout 5;\n"
           "  client_body_temp_path "
        << w
        << "/tmp/body;\n"
           "  proxy_temp_path "
        << w
        << "/tmp/proxy;\n"
           "  fastcgi_temp_path "
        << w
        << "/tmp/fastcgi;\n"
           "  uwsgi_temp_path "
        << w
        << "/tmp/uwsgi;\n"
           "  scgi_temp_path "
        << w << "/tmp/scgi;\n"
        << httpConfig
        << "\n"
           "  server {\n"
           "    listen 127.0.0.1:"
        << port_ << (tlsConfig_.empty() ? "" : tlsConfig_)
        << ";\n"
           "    root "
        << root.string()
        << ";\n"
           "    location / { }\n"
        << serverConfig
        << "\n"
           "  }\n"
           "}\n";
  }
  // With the daemon off, the spawned process stays the master itself, so pid_ can be signalled and
  // waited for.
  const std::string globals =
      "daemon off; master_process on; pid " + pidFile.string() + "; error_log " + w + "/error.log;";
  std::vector<std::string> args = {kNginx, "-p", w + "/", "-c", conf.string(), "-e", w + "/error.log", "-g", globals};
  // These pointers refer into the strings of args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = w + "/nginx.out";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // nginx takes the listening sockets named in NGINX ("fd;") over instead of binding;
  // a dup2 onto itself keeps this one open across the exec.
  posix_spawn_file_actions_adddup2(&actions, listenFd_, listenFd_);
  // For descriptor 5 this is "NGINX=5;". An inherited NGINX entry is dropped, since its numbers
  // would refer to another process's sockets.
  std::vector<std::string> env = {"NGINX=" + std::to_string(listenFd_) + ";"};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "NGINX=", 6) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const int rc = posix_spawn(&pid_, kNginx, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code instead of setting errno.
  if (rc != 0) throw std::runtime_error(std::string("failed to start nginx: ") + std::strerror(rc));

  // The master writes its pid file once its configuration is read and the socket is
  // its own; connections made from then on wait in the socket's queue for a worker.
  bool exited = false;
  const bool ready = WaitFor([&] {
    int status = 0;
    exited = waitpid(pid_, &status, WNOHANG) == pid_;
    std::error_code ec;
    // For a missing file, file_size returns the largest value and sets ec, so the size test alone
    // would pass; !ec rejects it. An empty file means the pid is not written yet.
    return exited || (fs::file_size(pidFile, ec) > 0 && !ec);
  });
  // The child is already reaped, so its id may be reused and must not be signalled by Stop.
  if (exited) pid_ = -1;
  if (ready && !exited) return true;
  Stop();
  return false;
}

void NginxServer::Stop() {
  // Besides making a second call harmless, this keeps kill() from getting -1, which would address
  // every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // The wait also reaps the child. After five seconds without an exit, SIGKILL follows, and the
  // blocking waitpid then collects it.
  if (WaitFor([this] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
    pid_ = -1;
    return;
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

namespace {

// The connection serials of the access log's lines, one per request.
std::vector<std::string> LoggedConnections(const fs::path& log) {
  std::vector<std::string> serials;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) serials.push_back(line.substr(0, line.find(' ')));
  return serials;
}

}  // namespace

int NginxServer::ConnectionsSeen(int fromRequest) const {
  std::vector<std::string> serials = LoggedConnections(work_ / "access.log");
  // Clamping makes a start past the end give 0 and a negative one count from the first line.
  serials.erase(serials.begin(), serials.begin() + std::clamp<std::ptrdiff_t>(fromRequest, 0, serials.size()));
  // unique() merges only neighbours, so equal serials must be brought together first: 1, 2, 1
  // becomes 1, 1, 2 and counts as 2.
  std::sort(serials.begin(), serials.end());
  return static_cast<int>(std::unique(serials.begin(), serials.end()) - serials.begin());
}

std::int64_t NginxServer::BytesSent(int fromRequest) const {
  std::ifstream in(work_ / "access.log");
  std::int64_t sum = 0;
  int index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    if (index < fromRequest) continue;
    // The byte count is the last field, so the line "7 200 /f.txt 6" adds 6.
    const std::size_t space = line.rfind(' ');
    if (space != std::string::npos) sum += std::atoll(line.c_str() + space + 1);
  }
  return sum;
}

// A value taken before a step can be passed as fromRequest afterwards, to look at just the
// requests logged since.
int NginxServer::RequestsSeen() const { return static_cast<int>(LoggedConnections(work_ / "access.log").size()); }

}  // namespace testsupport
