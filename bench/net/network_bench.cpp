// The installer's download phase on a simulated network, next to the curl tool from
// the same run: 2,000 files of 16 KiB from nginx on loopback behind a delaying proxy
// (bench/net/delay_proxy.py) with round trips of 0, 20 and 50 ms.
//   - HTTPS with HTTP/2 (a self-signed certificate made with the openssl tool and
//     trusted through the CA file setting): conch's download queue next to
//     `curl --parallel --parallel-max 64 --http2` (goal: at most 1.5x, at most 8
//     TCP connections, counted from nginx's log);
//   - plain HTTP/1.1: the same queue next to `curl --parallel --parallel-max 8` with
//     keep-alive (goal: at most 1.1x);
//   - with no added latency (straight to nginx), on 1 core and on every core the
//     process may use (the taskset tool pins conch's process and the curl tool):
//     HTTPS against plain HTTP for conch, in wall time and CPU seconds (goal: within
//     2x), and more cores never slower; curl `--parallel-max 64 --http2` over HTTPS
//     and `--parallel-max 8` over HTTP beside it.
// Each figure is the median of RUNS interleaved runs (argument 1, default 3). A smoke
// run (bench/smoke.h) fetches 20 files once at 0 ms, and once per core count.
// The files live in a temporary folder removed at exit.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/smoke.h"
#include "boot/file_hash.h"
#include "engine/http/http_settings.h"
#include "installer/download_context.h"
#include "installer/download_queue.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/nginx_server.h"
#include "support/run_quietly.h"
#include "util/digest.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const int kFiles = bench::Sized(2000, 20);
constexpr std::size_t kFileBytes = 16 << 10;

// The delaying proxy in front of one port, for its life.
class DelayProxy {
 public:
  DelayProxy(int targetPort, int roundTripMs) {
    const std::string script = std::string(CONCH_BENCH_DIR) + "/delay_proxy.py";
    const std::string command =
        "python3 '" + script + "' " + std::to_string(targetPort) + " " + std::to_string(roundTripMs);
    pipe_ = popen(command.c_str(), "r");
    if (pipe_ == nullptr || std::fscanf(pipe_, "%d %d", &pid_, &port_) != 2)
      throw std::runtime_error("the delaying proxy did not start");
  }
  ~DelayProxy() {
    kill(pid_, SIGTERM);
    pclose(pipe_);
  }
  int port() const { return port_; }

 private:
  std::FILE* pipe_ = nullptr;
  int pid_ = 0;
  int port_ = 0;
};

struct Figure {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds
  int connections = 0;
};

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

struct Site {
  fs::path root = fs::temp_directory_path() / ("conch_network_bench." + std::to_string(getpid()));
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();
  std::deque<std::string> names;
  testsupport::CertFiles cert;

  Site() {
    fs::remove_all(root);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = std::string("f").append(std::to_string(i)).append(".ab");
      const std::string body = testsupport::Pattern(kFileBytes, i);
      testsupport::WriteFile(root / "www" / "ABWorld" / name, body);
      (*manifest)[name] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, body), static_cast<std::int64_t>(kFileBytes)});
      names.push_back(name);
    }
    cert = testsupport::MakeSelfSignedCert(root / "cert");
  }
  ~Site() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A fresh, empty output folder.
  std::string Out(const std::string& tag) const {
    const fs::path out = root / "out" / tag;
    fs::remove_all(out);
    fs::create_directories(out);
    return out.string();
  }
};

// The download queue of the installer fetching every file into a fresh folder.
Figure Conch(const Site& site, const testsupport::NginxServer& nginx, const std::string& base) {
  const int before = nginx.RequestsSeen();
  auto context = std::make_shared<installer::DownloadContext>();
  context->Publish(base, site.Out("conch"));
  auto queue = std::make_shared<installer::DownloadQueue>(context, site.manifest);
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  const auto start = Clock::now();
  queue->Begin(site.names);
  while (queue->downloadFinishedCount() < kFiles) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Figure f;
  f.wall = std::chrono::duration<double>(Clock::now() - start).count();
  f.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  context->Exit();
  if (queue->failures() > 0) std::printf("  (conch: %d failed attempts)\n", queue->failures());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nginx logs a response after sending it
  f.connections = nginx.ConnectionsSeen(before);
  return f;
}

// Pins every thread of this process, where conch's download queue runs, to `cpus`
// (a taskset list); the threads it starts later inherit that.
void PinConch(const std::string& cpus) {
  testsupport::RunQuietly({"taskset", "-a", "-p", "-c", cpus, std::to_string(getpid())});
}

// The CPUs this process may use, as a taskset list, and how many.
std::pair<std::string, int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("sched_getaffinity failed");
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) {
      if (!list.empty()) list += ',';
      list += std::to_string(cpu);
    }
  return {list, CPU_COUNT(&set)};
}

// `cpus` (a taskset list) pins the tool; empty leaves it free.
Figure Curl(const Site& site, const testsupport::NginxServer& nginx, const std::string& base, int parallel, bool tls,
            const std::string& cpus = {}) {
  const int before = nginx.RequestsSeen();
  const std::string out = site.Out("curl");
  // curl's config: each file's address and output name.
  const fs::path config = site.root / "curl-run.cfg";
  {
    std::ofstream c(config);
    for (const std::string& n : site.names)
      c << "url = \"" << base << "/ABWorld/" << n << "\"\noutput = \"" << out << "/" << n << "\"\n";
  }
  std::vector<std::string> args = {
      "curl", "-s", "-f", "--parallel", "--parallel-max", std::to_string(parallel), "-K", config.string()};
  if (tls) {
    args.insert(args.end(), {"--http2", "--cacert", site.cert.cert.string()});
  }
  if (!cpus.empty()) args.insert(args.begin(), {"taskset", "-c", cpus});
  const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  testsupport::RunQuietly(args);
  Figure f;
  f.wall = std::chrono::duration<double>(Clock::now() - start).count();
  f.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  f.connections = nginx.ConnectionsSeen(before);
  return f;
}

Figure Median(std::vector<Figure> runs) {
  auto mid = [&](auto key) {
    std::vector<double> v;
    for (const Figure& f : runs) v.push_back(key(f));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  Figure m;
  m.wall = mid([](const Figure& f) { return f.wall; });
  m.cpu = mid([](const Figure& f) { return f.cpu; });
  m.connections = static_cast<int>(mid([](const Figure& f) { return static_cast<double>(f.connections); }));
  return m;
}

void Row(const char* what, int rtt, const Figure& conch, const Figure& curl, const char* peer, double goal) {
  std::printf(
      "%-7s %4d ms  conch %7.3f s %6.2f cpu-s %4d conn | %-30s %7.3f s %6.2f cpu-s %4d conn | ratio %5.2f (goal <= "
      "%.1f)\n",
      what, rtt, conch.wall, conch.cpu, conch.connections, peer, curl.wall, curl.cpu, curl.connections,
      conch.wall / curl.wall, goal);
  std::fflush(stdout);
}

// HTTPS against HTTP with no added latency, on 1 core and on all of them, each
// core count's four figures taken in turn within every run.
void CoresCase(const Site& site, const testsupport::NginxServer& https, const testsupport::NginxServer& http,
               int runs) {
  const auto [all, count] = AllowedCpus();
  const std::string one = all.substr(0, all.find(','));
  struct Cores {
    std::string cpus;
    int count;
    std::vector<Figure> conchTls, curlTls, conchPlain, curlPlain;
  };
  Cores cases[] = {{one, 1, {}, {}, {}, {}}, {all, count, {}, {}, {}, {}}};
  const std::string tlsBase = https.Url(""), plainBase = http.Url("");
  for (int r = 0; r < runs; ++r) {
    for (Cores& c : cases) {
      PinConch(c.cpus);
      c.conchTls.push_back(Conch(site, https, tlsBase));
      c.curlTls.push_back(Curl(site, https, tlsBase, 64, true, c.cpus));
      c.conchPlain.push_back(Conch(site, http, plainBase));
      c.curlPlain.push_back(Curl(site, http, plainBase, 8, false, c.cpus));
    }
  }
  PinConch(all);
  std::printf("no added latency (straight to nginx), conch and curl pinned with taskset:\n");
  std::printf("%5s | %-24s %-24s %-20s | %-24s %s\n", "cores", "conch HTTPS", "conch HTTP", "HTTPS / HTTP",
              "curl -Z 64 --http2 HTTPS", "curl -Z 8 HTTP");
  Figure tls[2], plain[2];
  for (int i = 0; i < 2; ++i) {
    tls[i] = Median(cases[i].conchTls);
    plain[i] = Median(cases[i].conchPlain);
    const Figure ct = Median(cases[i].curlTls), cp = Median(cases[i].curlPlain);
    std::printf(
        "%5d | %7.3f s %6.2f cpu-s   %7.3f s %6.2f cpu-s   wall %4.2fx cpu %4.2fx | %7.3f s %6.2f cpu-s   "
        "%7.3f s %6.2f cpu-s\n",
        cases[i].count, tls[i].wall, tls[i].cpu, plain[i].wall, plain[i].cpu, tls[i].wall / plain[i].wall,
        tls[i].cpu / std::max(1e-9, plain[i].cpu), ct.wall, ct.cpu, cp.wall, cp.cpu);
  }
  std::printf("conch HTTPS against HTTP: within 2x in wall time and CPU seconds (goal)\n");
  std::printf("conch on %d cores against 1: HTTPS wall %.2fx cpu %.2fx, HTTP wall %.2fx cpu %.2fx (goal: wall <= 1)\n",
              count, tls[1].wall / tls[0].wall, tls[1].cpu / std::max(1e-9, tls[0].cpu), plain[1].wall / plain[0].wall,
              plain[1].cpu / std::max(1e-9, plain[0].cpu));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = bench::Smoke() ? 1 : argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  Site site;
  engine::http::SetDefaultConnectionLimit(INT_MAX);  // as the application does at start
  engine::http::SetCaFile(site.cert.cert.string());
  // nginx's defaults, as a content server has them: a connection ends after 1,000
  // requests (HTTP/2 with GOAWAY), so the clients open a few.
  testsupport::NginxServer https(site.root / "www", site.root / "nginx-tls",
                                 testsupport::NginxServer::Tls{site.cert, true});
  testsupport::NginxServer http(site.root / "www", site.root / "nginx");
  std::printf("%d files of %zu KiB, median of %d interleaved runs\n", kFiles, kFileBytes >> 10, runs);
  for (int rtt : bench::Smoke() ? std::vector<int>{0} : std::vector<int>{0, 20, 50}) {
    DelayProxy tlsProxy(https.port(), rtt), plainProxy(http.port(), rtt);
    const std::string tlsBase = "https://127.0.0.1:" + std::to_string(tlsProxy.port());
    const std::string plainBase = "http://127.0.0.1:" + std::to_string(plainProxy.port());
    std::vector<Figure> c1, p1, c2, p2;
    for (int r = 0; r < runs; ++r) {
      c1.push_back(Conch(site, https, tlsBase));
      p1.push_back(Curl(site, https, tlsBase, 64, true));
      c2.push_back(Conch(site, http, plainBase));
      p2.push_back(Curl(site, http, plainBase, 8, false));
    }
    Row("https", rtt, Median(c1), Median(p1), "curl -Z --parallel-max 64 --http2", 1.5);
    Row("http", rtt, Median(c2), Median(p2), "curl -Z --parallel-max 8", 1.1);
  }
  CoresCase(site, https, http, runs);
  return 0;
}
