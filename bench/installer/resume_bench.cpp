// An interrupted update resumed: 10 files of 10 MiB from nginx (paced, so the run can
// be cut in the middle) through the installer's download queue in a child process,
// killed once half of the bytes are on disk; the next run (in this process, on the
// same data directory) fetches what is missing. It prints the bytes the second run
// fetched (nginx's log) next to the update's size (goal: at most 55 MB for 100 MB),
// and whether every file came out whole. A smoke run (bench/smoke.h) uses files of
// 1 MiB at 1 MiB/s a connection.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/smoke.h"
#include "boot/file_hash.h"
#include "boot/game_manager.h"
#include "engine/http/http_settings.h"
#include "installer/download_context.h"
#include "installer/download_queue.h"
#include "installer/storage.h"
#include "support/files.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"
#include "util/digest.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 10;
const std::size_t kFileBytes = bench::Sized<std::size_t>(10 << 20, 1 << 20);

// Runs the queue over every file into `data` until all are in place.
bool Update(const std::string& base, const std::string& data, const std::shared_ptr<boot::FileHashMap>& manifest,
            const std::deque<std::string>& names) {
  auto context = std::make_shared<installer::DownloadContext>();
  context->Publish(base, data);
  auto queue = std::make_shared<installer::DownloadQueue>(context, manifest);
  queue->Begin(names);
  while (queue->downloadFinishedCount() < static_cast<int>(names.size()))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  context->Exit();
  return queue->failures() == 0;
}

// Bytes under `dir`, partial files included.
std::int64_t BytesOnDisk(const fs::path& dir) {
  std::int64_t sum = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file(ec)) sum += static_cast<std::int64_t>(e.file_size(ec));
  return sum;
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("conch_resume_bench." + std::to_string(getpid()));
  fs::remove_all(root);
  auto manifest = std::make_shared<boot::FileHashMap>();
  std::deque<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "big" + std::to_string(i) + ".ab";
    const std::string bytes = testsupport::RandomBytes(kFileBytes, static_cast<std::uint64_t>(i) + 31);
    testsupport::WriteFile(root / "www/ABWorld" / name, bytes);
    (*manifest)[name] = std::make_shared<boot::FileHash>(
        boot::FileHash{util::HexDigest(util::DigestKind::Md5, bytes), static_cast<std::int64_t>(bytes.size())});
    names.push_back(name);
  }
  fs::create_directories(root / "data");
  // 10 MiB/s per connection (a file a second): the whole update takes a few seconds.
  testsupport::NginxServer nginx(root / "www", root / "nginx", bench::Smoke() ? "limit_rate 1m;" : "limit_rate 10m;");
  const std::string base = nginx.Url("");
  const std::string data = (root / "data").string();
  const std::int64_t total = static_cast<std::int64_t>(kFiles) * kFileBytes;

  const pid_t child = fork();  // before this process starts any download thread
  if (child == 0) {
    engine::http::SetDefaultConnectionLimit(INT_MAX);
    _exit(Update(base, data, manifest, names) ? 0 : 1);
  }
  while (BytesOnDisk(root / "data") < total / 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const std::int64_t left = BytesOnDisk(root / "data");
  // nginx logs the cut requests once it notices their connections closed.
  int before = -1;
  for (int seen = nginx.RequestsSeen(); seen != before; seen = nginx.RequestsSeen()) {
    before = seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  engine::http::SetDefaultConnectionLimit(INT_MAX);
  // What the installer does at start: partials with a validator stay.
  boot::GameManager::externalStorage = data;
  installer::ClearDownloadingFile(true);
  std::deque<std::string> missing;  // what the diff would queue: the files not in place
  for (const std::string& n : names) {
    std::error_code ec;
    if (!fs::exists(data + "/" + n, ec) ||
        util::HexDigestOfFile(util::DigestKind::Md5, data + "/" + n) != (*manifest)[n]->md5)
      missing.push_back(n);
  }
  const bool ok = Update(base, data, manifest, missing);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::int64_t fetched = nginx.BytesSent(before);
  bool whole = ok;
  for (const std::string& n : names)
    whole = whole && util::HexDigestOfFile(util::DigestKind::Md5, data + "/" + n) == (*manifest)[n]->md5;
  std::printf("update %.1f MB, on disk when killed %.1f MB, fetched by the next run %.1f MB (goal <= %.1f MB); %s\n",
              total / 1e6, left / 1e6, fetched / 1e6, 0.55 * total / 1e6,
              whole ? "every file whole" : "A FILE IS WRONG");
  fs::remove_all(root);
  return whole ? 0 : 1;
}
