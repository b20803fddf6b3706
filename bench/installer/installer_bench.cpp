// The installer's two heavy steps on loopback, each next to the tool doing the same:
//   - a full resource update, 500 files of 64 KiB and 20 of 4 MiB from nginx through
//     the installer's download queue (8 at a time, each file's digest checked), the
//     main thread polling it every millisecond as frames would, next to
//     `curl --parallel --parallel-max 8 -H "Connection: close"` of the same files
//     (goal: at most 1.10 times curl's time);
//   - the diff over 5,000 current files of 16 KiB (InstallerDiffMd5 run by the frame
//     loop with frames of 1/30 s, the virtual clock's way), next to one `md5sum` of
//     them (goal: at most 1.10 times md5sum's time); the counter "frames" is the
//     number of frames the diff took.
// The files are generated in a temporary folder when the benchmark starts and removed
// at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "boot/file_hash.h"
#include "boot/game_manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/http/http_settings.h"
#include "installer/download_queue.h"
#include "installer/installer.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"
#include "support/run_quietly.h"
#include "util/digest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kSmall = 500, kLarge = 20, kDiffFiles = 5000;
constexpr std::size_t kSmallBytes = 64 << 10, kLargeBytes = 4 << 20, kDiffBytes = 16 << 10;

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Site {
  fs::path root;
  std::unique_ptr<testsupport::NginxServer> nginx;
  std::vector<std::string> names;
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();
  std::vector<std::string> diffPaths;
  std::shared_ptr<boot::FileHashMap> diffManifest = std::make_shared<boot::FileHashMap>();

  Site() : root(fs::temp_directory_path() / ("conch_installer_bench." + std::to_string(getpid()))) {
    fs::remove_all(root);
    fs::create_directories(root / "www/ABWorld");
    fs::create_directories(root / "data");
    fs::create_directories(root / "current");
    for (int i = 0; i < kSmall + kLarge; ++i) {
      std::string name = "r" + std::to_string(i) + ".ab";
      std::string bytes =
          testsupport::RandomBytes(i < kSmall ? kSmallBytes : kLargeBytes, static_cast<std::uint64_t>(i) + 1);
      Write(root / "www/ABWorld" / name, bytes);
      (*manifest)[name] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, bytes), static_cast<std::int64_t>(bytes.size())});
      names.push_back(name);
    }
    for (int i = 0; i < kDiffFiles; ++i) {
      std::string name = "c" + std::to_string(i) + ".ab";
      std::string bytes = testsupport::RandomBytes(kDiffBytes, static_cast<std::uint64_t>(i) + 7777);
      Write(root / "current" / name, bytes);
      (*diffManifest)[name] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, bytes), static_cast<std::int64_t>(bytes.size())});
      diffPaths.push_back((root / "current" / name).string());
    }
    nginx = std::make_unique<testsupport::NginxServer>(root / "www", root / "nginx");
    engine::http::SetDefaultConnectionLimit(INT_MAX);  // as the application does at start
  }
  ~Site() {
    nginx.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Site& TheSite() {
  static Site site;
  return site;
}


std::int64_t UpdateBytes() {
  return static_cast<std::int64_t>(kSmall) * kSmallBytes + static_cast<std::int64_t>(kLarge) * kLargeBytes;
}

void BM_InstallerDownload(benchmark::State& state) {
  Site& site = TheSite();
  for (auto _ : state) {
    auto context = std::make_shared<installer::DownloadContext>();
    context->Publish(site.nginx->Url(""), (site.root / "data").string());
    auto queue = std::make_shared<installer::DownloadQueue>(context, site.manifest);
    queue->Begin(std::deque<std::string>(site.names.begin(), site.names.end()));
    while (queue->downloadFinishedCount() != queue->downloadRequestCount())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (queue->failures() > 0) state.SkipWithError("a download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * UpdateBytes());
}
BENCHMARK(BM_InstallerDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlParallelUpdate(benchmark::State& state) {
  Site& site = TheSite();
  std::vector<std::string> args = {"curl", "-s", "-f", "--parallel", "--parallel-max", "8", "-H", "Connection: close"};
  for (const std::string& name : site.names) {
    args.push_back("-o");
    args.push_back((site.root / "data" / name).string());
    args.push_back(site.nginx->Url("/ABWorld/" + name));
  }
  for (auto _ : state) testsupport::RunQuietly(args);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * UpdateBytes());
}
BENCHMARK(BM_CurlParallelUpdate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_InstallerDiffMd5(benchmark::State& state) {
  Site& site = TheSite();
  boot::GameManager::externalStorage = (site.root / "current").string();
  boot::Manifests().webserverHash = site.diffManifest;
  double frames = 0;
  for (auto _ : state) {
    engine::GameObject* go = engine::GameObject::Create("bench");
    auto* inst = go->AddComponent<installer::Installer>();
    inst->StartTask(inst->InstallerDiffMd5());
    int n = 0;
    while (!inst->downloadQueue) {
      engine::Application::RunFrame(1.0 / 30);
      ++n;
    }
    if (!inst->downloadQueue->empty()) state.SkipWithError("the diff found stale files");
    frames = n;
    engine::GameObject::DestroyImmediate(go);
    engine::Application::RunFrame(1.0 / 30);
  }
  state.counters["frames"] = frames;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDiffFiles);
}
BENCHMARK(BM_InstallerDiffMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Md5sum(benchmark::State& state) {
  Site& site = TheSite();
  std::vector<std::string> args = {"md5sum"};
  args.insert(args.end(), site.diffPaths.begin(), site.diffPaths.end());
  for (auto _ : state) testsupport::RunQuietly(args);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kDiffFiles);
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
