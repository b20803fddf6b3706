// The installer's two heavy steps on loopback, each next to the tool doing the same:
//   - a full resource update, 500 files of 64 KiB and 20 of 4 MiB from nginx through
//     the installer's download queue (over the transfer pool's kept connections,
//     each file's digest checked while it is written), the main thread polling it
//     every millisecond as frames would, next to `curl --parallel --parallel-max 8`
//     (keep-alive) of the same files in the same iteration (goal: at most 1.10 times
//     curl's time); the same pair again with `conch serve` as the server (argument 1);
//     the counters give both times, their ratio and the goal;
//   - the same for 5,000 files of 16 KiB from nginx, the queue in a child process,
//     next to curl as above (goal: 1.1x) and to the limit, `md5sum` of the served
//     tree plus `cp -r` of it (goal: 1.3x), all three on two cores (`taskset -c 0,1`)
//     and on all cores; medians of interleaved runs, with the spread of the ratio;
//   - the diff over 5,000 and 50,000 files of 16 KiB, 10 of them stale (InstallerDiffMd5
//     run by the real frame loop at 30 frames/s, sleeping to each frame's deadline),
//     next to one `md5sum` of the same files in the same iteration (goal: at most 1.5
//     times md5sum's time, and no frame longer than 50 ms); the counters give both
//     times, their ratio, the frames and the longest frame.
//   - the 5,000-file update again, run by the real frame loop at 30 frames/s in a
//     child process on one core (`taskset -c 0`) and on all cores, next to curl as
//     above on the same cores (goals: no frame longer than 50 ms, and all cores never
//     slower than one); the counters give both times, the frames and the longest
//     frame (the time is the frame's that saw the last file, so up to a frame late);
//   - the whole `conch run` of a first install of those 5,000 files, process start to
//     exit, next to curl on the same cores (two, and all), with the time of the
//     installer flow and of its download phase from the run's trace.
// The files are generated in a temporary folder when the benchmark starts and removed
// at exit.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/world.h"
#include "bench/smoke.h"
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/http/http_settings.h"
#include "installer/download_queue.h"
#include "installer/installer.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"
#include "support/run_quietly.h"
#include "support/serve_process.h"
#include "util/digest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
const int kSmall = bench::Sized(500, 10), kLarge = bench::Sized(20, 1), kStale = 10;
const std::size_t kSmallBytes = 64 << 10, kLargeBytes = bench::Sized<std::size_t>(4 << 20, 256 << 10),
                  kDiffBytes = 16 << 10;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Site {
  fs::path root;
  std::unique_ptr<testsupport::NginxServer> nginx;
  std::unique_ptr<testsupport::ServeProcess> serve;
  std::vector<std::string> names;
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();

  Site() : root(fs::temp_directory_path() / ("conch_installer_bench." + std::to_string(getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root / "www/ABWorld");
    fs::create_directories(root / "data");
    for (int i = 0; i < kSmall + kLarge; ++i) {
      std::string name = fmt::format("r{}.ab", i);
      std::string bytes =
          testsupport::RandomBytes(i < kSmall ? kSmallBytes : kLargeBytes, static_cast<std::uint64_t>(i) + 1);
      Write(root / "www/ABWorld" / name, bytes);
      (*manifest)[name] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, bytes), static_cast<std::int64_t>(bytes.size())});
      names.push_back(name);
    }
    nginx = std::make_unique<testsupport::NginxServer>(root / "www", root / "nginx");
    serve = std::make_unique<testsupport::ServeProcess>(CONCH_BIN, root / "www", root / "serve.txt");
    engine::http::SetDefaultConnectionLimit(INT_MAX);  // as the application does at start
  }
  // The address of nginx (server 0) or of conch serve (server 1).
  std::string Url(std::int64_t server, const std::string& path) const {
    return server == 0 ? nginx->Url(path) : serve->Url(path);
  }
  ~Site() {
    nginx.reset();
    serve.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

// `count` files of 16 KiB and their manifest, the last kStale of them stale.
struct DiffSet {
  fs::path dir;
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();

  explicit DiffSet(int count)
      : dir(fs::temp_directory_path() /
            ("conch_diff_bench." + std::to_string(getpid()) + "." + std::to_string(count))) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int i = 0; i < count; ++i) {
      std::string name = fmt::format("c{}.ab", i);
      std::string bytes = testsupport::RandomBytes(kDiffBytes, static_cast<std::uint64_t>(i) + 7777);
      Write(dir / name, bytes);
      if (i >= count - kStale) bytes[0] ^= 1;
      (*manifest)[name] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, bytes), static_cast<std::int64_t>(bytes.size())});
    }
  }
  ~DiffSet() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const DiffSet& TheDiffSet(int count) {
  static std::map<int, std::unique_ptr<DiffSet>> sets;
  auto& set = sets[count];
  if (!set) set = std::make_unique<DiffSet>(count);
  return *set;
}

std::int64_t UpdateBytes() {
  return static_cast<std::int64_t>(kSmall) * kSmallBytes + static_cast<std::int64_t>(kLarge) * kLargeBytes;
}

double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the installer's download queue over `names` into `dataDir` from `server`;
// its seconds, or a negative value when a download failed.
double QueueSeconds(const std::string& server, const fs::path& dataDir, const std::vector<std::string>& names,
                    const std::shared_ptr<boot::FileHashMap>& manifest) {
  auto context = std::make_shared<installer::DownloadContext>();
  context->Publish(server, dataDir.string());
  auto queue = std::make_shared<installer::DownloadQueue>(context, manifest);
  double took = Seconds([&] {
    queue->Begin(std::deque<std::string>(names.begin(), names.end()));
    while (queue->downloadFinishedCount() != queue->downloadRequestCount())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  return queue->failures() > 0 ? -1 : took;
}

// One iteration downloads the update through the installer's queue, then the same
// files with curl; the iteration's time is the queue's, the counters give both
// averages and their ratio.
void BM_InstallerDownload(benchmark::State& state) {
  Site& site = TheSite();
  const std::int64_t server = state.range(0);
  std::vector<std::string> curl = {"curl", "-s", "-f", "--parallel", "--parallel-max", "8"};
  for (const std::string& name : site.names) {
    curl.push_back("-o");
    curl.push_back((site.root / "data" / name).string());
    curl.push_back(site.Url(server, "/ABWorld/" + name));
  }
  double queueSeconds = 0, curlSeconds = 0;
  for (auto _ : state) {
    const double took = QueueSeconds(site.Url(server, ""), site.root / "data", site.names, site.manifest);
    if (took < 0) {
      state.SkipWithError("a download failed");
      break;
    }
    state.SetIterationTime(took);
    queueSeconds += took;
    curlSeconds += Seconds([&] { testsupport::RunQuietly(curl); });
  }
  double n = static_cast<double>(state.iterations());
  state.SetLabel(server == 0 ? "nginx" : "conch serve");
  state.counters["installer_s"] = queueSeconds / n;
  state.counters["curl_s"] = curlSeconds / n;
  state.counters["ratio"] = queueSeconds / curlSeconds;
  state.counters["goal_s"] = 1.10 * curlSeconds / n;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * UpdateBytes());
}
BENCHMARK(BM_InstallerDownload)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(bench::Iterations<5>);

// 5,000 files of 16 KiB served by nginx, with their manifest and a curl config
// fetching them all into `out`.
struct SmallSite {
  fs::path root = fs::temp_directory_path() / ("conch_installer_small." + std::to_string(getpid()));
  std::unique_ptr<testsupport::NginxServer> nginx;
  std::vector<std::string> names;
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();

  SmallSite() {
    fs::remove_all(root);
    fs::create_directories(root / "www/ABWorld");
    for (int i = 0; i < bench::Sized(5000, 20); ++i) {
      std::string name = std::string("s").append(std::to_string(i)).append(".ab");
      std::string bytes = testsupport::RandomBytes(kDiffBytes, static_cast<std::uint64_t>(i) + 4242);
      Write(root / "www/ABWorld" / name, bytes);
      (*manifest)[name] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, bytes), static_cast<std::int64_t>(bytes.size())});
      names.push_back(name);
    }
    nginx = std::make_unique<testsupport::NginxServer>(root / "www", root / "nginx", "keepalive_requests 100000;");
    std::ofstream list(root / "list.txt");  // for the child processes: name md5 size
    for (const std::string& n : names) list << n << ' ' << (*manifest)[n]->md5 << ' ' << (*manifest)[n]->size << '\n';
    std::ofstream config(root / "curl.cfg");
    for (const std::string& n : names)
      config << "url = \"" << nginx->Url("/ABWorld/" + n) << "\"\noutput = \"" << (root / "out" / n).string() << "\"\n";
  }
  ~SmallSite() {
    nginx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void FreshOut() const {
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
  }
};

const SmallSite& TheSmallSite() {
  static SmallSite site;
  return site;
}

// The median of `v` (not empty).
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// `args` run on the CPUs `cpus` (a taskset list such as "0,1"), or on all of them
// when `cpus` is empty.
std::vector<std::string> Pinned(const std::string& cpus, std::vector<std::string> args) {
  if (!cpus.empty()) args.insert(args.begin(), {"taskset", "-c", cpus});
  return args;
}

// Seconds curl takes to fetch the site's files into `out`, 8 at a time with
// keep-alive, on the CPUs `cpus` (as Pinned).
double CurlSeconds(const SmallSite& site, const std::string& cpus) {
  site.FreshOut();
  const std::vector<std::string> fetch =
      Pinned(cpus, {"curl", "-s", "-f", "--parallel", "--parallel-max", "8", "-K", (site.root / "curl.cfg").string()});
  return Seconds([&] { testsupport::RunQuietly(fetch); });
}

// The child process: the files of `list` (name md5 size a line) from `base` into
// `out` through the queue alone; writes "seconds failures" to `result`.
int UpdateChild(const std::string& base, const fs::path& list, const fs::path& out, const fs::path& result);

// Argument: 2 runs conch and the peers on two cores (`taskset -c 0,1`), 0 on all of
// them. Each iteration runs conch (a child process, timed from the queue's start to
// its last file), curl and md5sum + cp one after another; the counters are the
// medians of each and the ratios of the medians, with the smallest and largest
// ratio to curl of an iteration as the spread.
void BM_InstallerUpdate5000(benchmark::State& state) {
  const SmallSite& site = TheSmallSite();
  const bool twoCores = state.range(0) == 2;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string cpus = twoCores ? "0,1" : "";
  std::vector<double> conch, curl, limit, ratios;
  for (auto _ : state) {
    site.FreshOut();
    testsupport::RunQuietly(Pinned(cpus, {self, "--update", site.nginx->Url(""), (site.root / "list.txt").string(),
                                          (site.root / "out").string(), (site.root / "update.txt").string()}));
    double seconds = -1;
    int failures = -1;
    std::ifstream(site.root / "update.txt") >> seconds >> failures;
    if (failures != 0 || seconds <= 0) {
      state.SkipWithError("a download failed");
      break;
    }
    state.SetIterationTime(seconds);
    conch.push_back(seconds);
    curl.push_back(CurlSeconds(site, cpus));
    fs::remove_all(site.root / "out");
    limit.push_back(Seconds([&] {
      testsupport::RunQuietly(
          Pinned(cpus, {"sh", "-c", "cd \"$0\" && md5sum www/ABWorld/*.ab >/dev/null && cp -r www/ABWorld out",
                        site.root.string()}));
    }));
    ratios.push_back(conch.back() / curl.back());
  }
  if (conch.empty()) return;
  state.SetLabel(twoCores ? "2 cores" : "all cores");
  state.counters["installer_s"] = Median(conch);
  state.counters["curl_s"] = Median(curl);
  state.counters["limit_s"] = Median(limit);
  state.counters["ratio_curl"] = Median(conch) / Median(curl);
  state.counters["ratio_limit"] = Median(conch) / Median(limit);
  state.counters["ratio_curl_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_curl_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_InstallerUpdate5000)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(bench::Iterations<7>);

// What one update run by the frame loop measured.
struct FramedRun {
  double seconds = 0;
  double longest = 0;  // seconds between two frames
  int frames = 0;
  int failures = 0;
};

// Each frame, what the installer's download loop reads; quits once every file is in.
class DownloadWatch : public engine::Component {
 public:
  installer::DownloadQueue* queue = nullptr;
  FramedRun* run = nullptr;
  std::chrono::steady_clock::time_point start{}, last{};
  void Update() override {
    auto now = std::chrono::steady_clock::now();
    if (run->frames++ > 0) run->longest = std::max(run->longest, std::chrono::duration<double>(now - last).count());
    last = now;
    queue->TakeSpeed();
    if (queue->downloadFinishedCount() != queue->downloadRequestCount()) return;
    run->seconds = std::chrono::duration<double>(now - start).count();
    engine::Application::Quit(0);
  }
  const char* TypeName() const override { return "DownloadWatch"; }
};

// The child process: the files of `list` from `base` into `out` through the queue,
// the frame loop at 30 frames/s; writes "seconds longest frames failures" to `result`.
int FramedUpdateChild(const std::string& base, const fs::path& list, const fs::path& out, const fs::path& result) {
  engine::http::SetDefaultConnectionLimit(INT_MAX);
  auto manifest = std::make_shared<boot::FileHashMap>();
  std::deque<std::string> names;
  std::ifstream in(list);
  std::string name, md5;
  for (std::int64_t size; in >> name >> md5 >> size;) {
    (*manifest)[name] = std::make_shared<boot::FileHash>(boot::FileHash{md5, size});
    names.push_back(name);
  }
  app::World world;
  engine::Application::Reset();
  engine::Application::set_targetFrameRate(30);
  auto context = std::make_shared<installer::DownloadContext>();
  context->Publish(base, out.string());
  auto queue = std::make_shared<installer::DownloadQueue>(context, manifest);
  FramedRun run;
  auto* watch = engine::GameObject::Create("bench")->AddComponent<DownloadWatch>();
  watch->queue = queue.get();
  watch->run = &run;
  watch->start = std::chrono::steady_clock::now();
  queue->Begin(names);
  engine::Application::Run({});
  run.failures = queue->failures();
  context->Exit();
  std::ofstream(result) << run.seconds << ' ' << run.longest << ' ' << run.frames << ' ' << run.failures << '\n';
  return 0;
}

// Argument: 1 runs conch and curl on one core, 0 on all of them.
void BM_InstallerUpdate5000Framed(benchmark::State& state) {
  const SmallSite& site = TheSmallSite();
  const bool oneCore = state.range(0) == 1;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string cpus = oneCore ? "0" : "";
  double conchSeconds = 0, curlSeconds = 0, longest = 0, frames = 0;
  for (auto _ : state) {
    site.FreshOut();
    testsupport::RunQuietly(
        Pinned(cpus, {self, "--framed-update", site.nginx->Url(""), (site.root / "list.txt").string(),
                      (site.root / "out").string(), (site.root / "framed.txt").string()}));
    FramedRun run;
    std::ifstream(site.root / "framed.txt") >> run.seconds >> run.longest >> run.frames >> run.failures;
    if (run.failures > 0 || run.frames == 0) {
      state.SkipWithError("a download failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    conchSeconds += run.seconds;
    longest = std::max(longest, run.longest);
    frames = run.frames;
    curlSeconds += CurlSeconds(site, cpus);
  }
  double n = static_cast<double>(state.iterations());
  state.SetLabel(oneCore ? "1 core" : "all cores");
  state.counters["installer_s"] = conchSeconds / n;
  state.counters["curl_s"] = curlSeconds / n;
  state.counters["ratio_curl"] = conchSeconds / curlSeconds;
  state.counters["frames"] = frames;
  state.counters["longest_frame_ms"] = longest * 1000;
}
BENCHMARK(BM_InstallerUpdate5000Framed)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(bench::Iterations<3>);

// The whole `conch run` of a first install of the 5,000 files (an empty data
// directory; the package's Main quits at once), timed from the process's start to
// its exit, next to curl as above on the same cores. The run's trace gives the time
// of the installer flow and of its download phase; the rest of the flow is the
// steps' waits for the next frame (30 frames/s) and the reads of the manifests.
// Argument: 2 runs both on two cores, 0 on all of them.
void BM_ConchRunFirstInstall5000(benchmark::State& state) {
  const SmallSite& site = TheSmallSite();
  const fs::path package = site.root / "package", data = site.root / "run-data", trace = site.root / "trace.json";
  if (!fs::exists(site.root / "www/Windows/files.txt")) {
    fs::create_directories(package / "Lua");
    Write(package / "version.txt", "1.0|1");
    Write(package / "Lua/Main.lua", "function Main() Application.Quit(0) end\n");
    testsupport::RunQuietly({CONCH_BIN, "publish", (site.root / "www/ABWorld").string(),
                             (site.root / "www/Windows").string(), "--package-version", "1.0", "--asset-version", "2"});
  }
  const bool twoCores = state.range(0) == 2;
  const std::string cpus = twoCores ? "0,1" : "";
  const std::vector<std::string> run =
      Pinned(cpus, {CONCH_BIN, "run", package.string(), "--platform", "desktop", "--quiet", "--data", data.string(),
                    "--trace", trace.string(), "--set", "localAreaNetwork=" + site.nginx->Url("")});
  std::vector<double> conch, curl, flow, download;
  for (auto _ : state) {
    fs::remove_all(data);
    const double seconds = Seconds([&] { testsupport::RunQuietly(run); });
    if (!fs::exists(data / site.names.back())) {
      state.SkipWithError("the update did not land");
      break;
    }
    state.SetIterationTime(seconds);
    conch.push_back(seconds);
    std::map<std::string, double> took;
    std::ifstream traceFile(trace);
    const nlohmann::json events = nlohmann::json::parse(traceFile)["traceEvents"];
    for (const auto& event : events)
      if (event.contains("dur")) took[event["name"].get<std::string>()] += event["dur"].get<double>() / 1e6;
    flow.push_back(took["InstallerFlow"]);
    download.push_back(took["InstallerDownload"]);
    curl.push_back(CurlSeconds(site, cpus));
  }
  if (conch.empty()) return;
  state.SetLabel(twoCores ? "2 cores" : "all cores");
  state.counters["run_s"] = Median(conch);
  state.counters["flow_s"] = Median(flow);
  state.counters["download_s"] = Median(download);
  state.counters["curl_s"] = Median(curl);
  state.counters["ratio_curl"] = Median(conch) / Median(curl);
}
BENCHMARK(BM_ConchRunFirstInstall5000)
    ->Arg(2)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(bench::Iterations<5>);

// What one paced run of the diff measured.
struct DiffRun {
  std::size_t queued = 0;
  double longest = 0;  // seconds between two frames
  int frames = 0;
};

// Stops the frame loop once the diff has handed over its queue, and keeps the
// longest time between two frames (the loop destroys it at the end).
class DiffWatch : public engine::Component {
 public:
  installer::Installer* diff = nullptr;
  DiffRun* run = nullptr;
  std::chrono::steady_clock::time_point last{};
  void Update() override {
    auto now = std::chrono::steady_clock::now();
    if (run->frames++ > 0) run->longest = std::max(run->longest, std::chrono::duration<double>(now - last).count());
    last = now;
    if (!diff->downloadQueue) return;
    run->queued = diff->downloadQueue->size();
    engine::Application::Quit(0);
  }
  const char* TypeName() const override { return "DiffWatch"; }
};

void BM_InstallerDiffMd5(benchmark::State& state) {
  const DiffSet& set = TheDiffSet(bench::Sized(static_cast<int>(state.range(0)), 2 * kStale));
  app::World world;
  boot::GameManager::externalStorage = set.dir.string();
  boot::Manifests().webserverHash = set.manifest;
  double diffSeconds = 0, md5sumSeconds = 0, longest = 0, frames = 0;
  for (auto _ : state) {
    engine::Application::Reset();
    engine::Application::set_targetFrameRate(30);
    engine::GameObject* go = engine::GameObject::Create("bench");
    auto* inst = go->AddComponent<installer::Installer>();
    DiffRun run;
    auto* watch = go->AddComponent<DiffWatch>();
    watch->diff = inst;
    watch->run = &run;
    double took = Seconds([&] {
      inst->StartTask(inst->InstallerDiffMd5());
      engine::Application::Run({});
    });
    state.SetIterationTime(took);
    if (run.queued != static_cast<std::size_t>(kStale)) state.SkipWithError("the diff did not find the stale files");
    diffSeconds += took;
    longest = std::max(longest, run.longest);
    frames = run.frames;
    md5sumSeconds += Seconds([&] { testsupport::RunQuietly({"sh", "-c", "cd \"$0\" && md5sum *.ab", set.dir}); });
  }
  double n = static_cast<double>(state.iterations());
  state.counters["diff_s"] = diffSeconds / n;
  state.counters["md5sum_s"] = md5sumSeconds / n;
  state.counters["ratio"] = diffSeconds / md5sumSeconds;
  state.counters["goal_s"] = 1.5 * md5sumSeconds / n;
  state.counters["frames"] = frames;
  state.counters["longest_frame_ms"] = longest * 1000;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InstallerDiffMd5)
    ->Apply(bench::Args<5000, 50000>)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(bench::Iterations<3>);

int UpdateChild(const std::string& base, const fs::path& list, const fs::path& out, const fs::path& result) {
  engine::http::SetDefaultConnectionLimit(INT_MAX);
  auto manifest = std::make_shared<boot::FileHashMap>();
  std::vector<std::string> names;
  std::ifstream in(list);
  std::string name, md5;
  for (std::int64_t size; in >> name >> md5 >> size;) {
    (*manifest)[name] = std::make_shared<boot::FileHash>(boot::FileHash{md5, size});
    names.push_back(name);
  }
  const double seconds = QueueSeconds(base, out, names, manifest);
  std::ofstream(result) << seconds << ' ' << (seconds < 0 ? 1 : 0) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--update") == 0) return UpdateChild(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 6 && std::strcmp(argv[1], "--framed-update") == 0)
    return FramedUpdateChild(argv[2], argv[3], argv[4], argv[5]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
