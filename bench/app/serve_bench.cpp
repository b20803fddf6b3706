// conch serve next to nginx, both started here on loopback and serving the same tree
// of 1,000 files of 16 KiB. Each figure is printed for conch, for nginx from the same
// run, and as their ratio (conch / nginx):
//   - 64 parallel clients fetching every file with one connection per file (goal:
//     within 1.3x of nginx's time), with the kernel's TcpExtListenOverflows counter
//     read before and after (goal: no rise);
//   - 2,000 sequential GETs on one kept-alive connection (goal: within 1.3x), the
//     benchmark failing the figure when an answer closes the connection;
//   - wrk with 64 kept-alive connections (goal: within 1.3x of nginx's requests per
//     second), with the connections the kernel accepted during the run (all
//     servers on the machine: about 64 when they are really kept);
//   - the same with "Connection: close" on every request, and curl --parallel
//     --parallel-max 64 fetching the 1,000 files with "Connection: close" (goal:
//     within 1.3x of nginx with 2 workers);
//   - the slowest of 50 fresh requests while 200 keep-alive clients idle after one
//     answer each and 16 clients send their request head one byte a second (goal:
//     under 100 ms).
// The tree lives in a temporary folder that is removed at exit.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/smoke.h"
#include "support/nginx_server.h"
#include "support/raw_http_client.h"
#include "support/serve_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
const int kFiles = bench::Sized(1000, 200);  // the load phases fetch files 0..199
constexpr std::size_t kFileBytes = 16 * 1024;
constexpr int kClients = 64;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ListenOverflows() {
  std::ifstream in("/proc/net/netstat");
  std::string names, values;
  while (std::getline(in, names) && std::getline(in, values)) {
    if (names.rfind("TcpExt:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "ListenOverflows") return std::stol(value);
  }
  return -1;
}

void SendAll(int fd, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Reads one response (head and Content-Length bytes of body); false on a short read.
bool ReadResponse(int fd, std::string& pending) {
  char buf[65536];
  std::size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  std::string head = pending.substr(0, end);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = head.find("content-length:");
  const std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 15));
  const std::size_t total = end + 4 + length;
  while (pending.size() < total) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
  pending.erase(0, total);
  return true;
}

std::string Get(int i, bool close) {
  return "GET /f" + std::to_string(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (close ? "Connection: close\r\n" : "") +
         "\r\n";
}

// One fetch on a new connection; its duration, or a negative value when it failed.
double FreshFetch(int port, int i) {
  const auto start = Clock::now();
  const int fd = testsupport::ConnectLoopback(port);
  if (fd < 0) return -1;
  SendAll(fd, Get(i, true));
  std::string pending;
  const bool ok = ReadResponse(fd, pending);
  close(fd);
  return ok ? Ms(Clock::now() - start) : -1;
}

struct ParallelResult {
  double ms = 0;
  long overflows = 0;
  int failed = 0;
};

ParallelResult OneConnectionPerFile(int port) {
  ParallelResult r;
  const long before = ListenOverflows();
  std::atomic<int> next{0}, failed{0};
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      for (int i; (i = next.fetch_add(1)) < kFiles;)
        if (FreshFetch(port, i) < 0) ++failed;
    });
  }
  for (auto& t : clients) t.join();
  r.ms = Ms(Clock::now() - start);
  r.overflows = ListenOverflows() - before;
  r.failed = failed.load();
  return r;
}

// 2,000 GETs one after another on one connection: the total time, or a negative
// value when the connection did not last.
double SequentialOnOneConnection(int port) {
  const int fd = testsupport::ConnectLoopback(port);
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::string pending;
  const auto start = Clock::now();
  bool kept = true;
  for (int i = 0; i < 2000 && kept; ++i) {
    SendAll(fd, Get(i % kFiles, false));
    kept = ReadResponse(fd, pending);
  }
  const double ms = Ms(Clock::now() - start);
  close(fd);
  return kept ? ms : -1;
}

// The kernel's count of accepted TCP connections (every server on the machine).
long PassiveOpens() {
  std::ifstream in("/proc/net/snmp");
  std::string names, values;
  while (std::getline(in, names) && std::getline(in, values)) {
    if (names.rfind("Tcp:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "PassiveOpens") return std::stol(value);
  }
  return -1;
}

// Runs a command, its output in `out`; its exit status.
int RunTo(const std::vector<std::string>& args, const fs::path& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::FILE* f = std::fopen(out.c_str(), "w");
    if (f != nullptr) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct WrkResult {
  double requestsPerSecond = 0;
  long connections = 0;  // accepted during the run, machine-wide
  std::string errors;    // wrk's error line, if any
};

WrkResult Wrk(int port, bool close, const fs::path& work) {
  std::vector<std::string> args = {"wrk", "-t2", "-c64", bench::Smoke() ? "-d1s" : "-d4s"};
  if (close) args.insert(args.end(), {"-H", "Connection: close"});
  args.push_back("http://127.0.0.1:" + std::to_string(port) + "/f1");
  WrkResult r;
  const long before = PassiveOpens();
  RunTo(args, work / "wrk.out");
  r.connections = PassiveOpens() - before;
  std::ifstream in(work / "wrk.out");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Requests/sec:", 0) == 0) r.requestsPerSecond = std::stod(line.substr(13));
    if (line.find("errors") != std::string::npos || line.find("Non-2xx") != std::string::npos) r.errors += line;
  }
  return r;
}

// curl fetching every file with 64 transfers at once, each on a connection of its own.
double CurlParallel(int port, const fs::path& work) {
  const fs::path config = work / "curl.conf";
  {
    std::ofstream out(config);
    for (int i = 0; i < kFiles; ++i)
      out << "url = \"http://127.0.0.1:" << port << "/f" << i << "\"\noutput = \"/dev/null\"\n";
  }
  const auto start = Clock::now();
  const int rc = RunTo(
      {"curl", "-sS", "--fail", "--parallel", "--parallel-max", "64", "-H", "Connection: close", "-K", config.string()},
      work / "curl.out");
  const double ms = Ms(Clock::now() - start);
  return rc == 0 ? ms : -1;
}

double SlowestFreshUnderLoad(int port) {
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    const int fd = testsupport::ConnectLoopback(port);
    if (fd < 0) continue;
    SendAll(fd, Get(i, false));
    std::string pending;
    ReadResponse(fd, pending);
    idle.push_back(fd);
  }
  std::atomic<bool> done{false};
  std::thread slow([&] {
    std::vector<int> fds;
    for (int i = 0; i < 16; ++i) fds.push_back(testsupport::ConnectLoopback(port));
    const std::string head = Get(0, true);
    for (std::size_t b = 0; b < head.size() && !done; ++b) {
      for (int fd : fds) (void)!send(fd, head.data() + b, 1, MSG_NOSIGNAL);
      for (int t = 0; t < 10 && !done; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int fd : fds) close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double slowest = 0;
  for (int i = 0; i < 50; ++i) {
    const double ms = FreshFetch(port, i);
    slowest = ms < 0 ? 1e9 : std::max(slowest, ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done = true;
  slow.join();
  for (int fd : idle) close(fd);
  return slowest;
}

void Print(const char* what, double conch, double nginx, const char* unit, const char* goal) {
  std::printf("%-44s conch %9.2f %s   nginx %9.2f %s   ratio %5.2f   %s\n", what, conch, unit, nginx, unit,
              nginx > 0 ? conch / nginx : 0.0, goal);
}

}  // namespace

int main() {
  const fs::path work = fs::temp_directory_path() / ("conch_serve_bench_" + std::to_string(getpid()));
  const fs::path www = work / "www";
  fs::create_directories(www);
  const std::string bytes(kFileBytes, 'x');
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "f";
    name += std::to_string(i);
    std::ofstream(www / name, std::ios::binary) << bytes;
  }
  {
    testsupport::ServeProcess conch(CONCH_BIN, www, work / "serve.log");
    testsupport::NginxServer nginx(www, work / "nginx", "keepalive_requests 100000;");
    ParallelResult bestConch, bestNginx;
    bestConch.ms = bestNginx.ms = 1e18;
    for (int round = 0; round < bench::Sized(3, 1); ++round) {
      for (auto [port, best] : {std::pair{conch.port(), &bestConch}, std::pair{nginx.port(), &bestNginx}}) {
        const ParallelResult r = OneConnectionPerFile(port);
        if (r.ms < best->ms) *best = r;
        best->overflows = std::max(best->overflows, r.overflows);
        best->failed += r.failed;
      }
    }
    Print("64 clients, one connection per file (best)", bestConch.ms, bestNginx.ms, "ms", "goal: ratio <= 1.30");
    std::printf("%-44s conch %9ld      nginx %9ld      (failed fetches: conch %d, nginx %d)  goal: 0\n",
                "listen overflows (worst round)", bestConch.overflows, bestNginx.overflows, bestConch.failed,
                bestNginx.failed);
    double seqConch = 1e18, seqNginx = 1e18;
    for (int round = 0; round < 3; ++round) {
      const double c = SequentialOnOneConnection(conch.port());
      const double n = SequentialOnOneConnection(nginx.port());
      seqConch = c < 0 || seqConch < 0 ? -1 : std::min(seqConch, c);
      seqNginx = n < 0 || seqNginx < 0 ? -1 : std::min(seqNginx, n);
    }
    Print("2,000 GETs on one connection (best of 3)", seqConch, seqNginx, "ms",
          "goal: ratio <= 1.30 (negative: connection not kept)");
    for (bool close : {false, true}) {
      WrkResult bestConch, bestNginx;
      for (int round = 0; round < 3; ++round) {
        for (auto [port, best] : {std::pair{conch.port(), &bestConch}, std::pair{nginx.port(), &bestNginx}}) {
          const WrkResult r = Wrk(port, close, work);
          if (r.requestsPerSecond > best->requestsPerSecond) *best = r;
        }
      }
      Print(close ? "wrk 64 connections, Connection: close (req/s)" : "wrk 64 kept connections (req/s, best of 3)",
            bestConch.requestsPerSecond, bestNginx.requestsPerSecond, "r/s", "goal: nginx / conch <= 1.30");
      std::printf("%-44s conch %9ld      nginx %9ld      %s%s\n", "  connections accepted during that run",
                  bestConch.connections, bestNginx.connections, bestConch.errors.c_str(), bestNginx.errors.c_str());
    }
    double curlConch = 1e18, curlNginx = 1e18;
    for (int round = 0; round < 3; ++round) {
      curlConch = std::min(curlConch, CurlParallel(conch.port(), work));
      curlNginx = std::min(curlNginx, CurlParallel(nginx.port(), work));
    }
    Print("curl --parallel-max 64, Connection: close", curlConch, curlNginx, "ms", "goal: ratio <= 1.30");
    Print("fresh request, 200 idle + 16 slow (slowest)", SlowestFreshUnderLoad(conch.port()),
          SlowestFreshUnderLoad(nginx.port()), "ms", "goal: conch < 100 ms");
  }
  fs::remove_all(work);
  return 0;
}
