// An interrupted update resumed: 10 files of 10 MiB from nginx (paced, so the run can
// be cut in the middle) through the installer's download queue in a child process,
// killed once half of the bytes are on disk; the next run (in this process, on the
// same data directory) fetches what is missing. It runs as a whole-file update and as
// a delta update (each file rebuilt from a base in the data directory by a patch of
// about its size, the patches kept in the patch folder while they arrive). For each
// it prints the bytes the second run fetched (nginx's log) next to the update's size
// (goal: at most 55 MB for 100 MB), and whether every file came out whole. A smoke
// run (bench/smoke.h) uses files of 1 MiB at 1 MiB/s a connection.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "bench/smoke.h"
#include "boot/file_hash.h"
#include "boot/game_manager.h"
#include "engine/http/http_settings.h"
#include "installer/download_context.h"
#include "installer/download_queue.h"
#include "installer/patch_download.h"
#include "installer/patch_list.h"
#include "installer/patch_maker.h"
#include "installer/storage.h"
#include "support/files.h"
#include "support/nginx_server.h"
#include "support/random_bytes.h"
#include "util/digest.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 10;
const std::size_t kFileBytes = bench::Sized<std::size_t>(10 << 20, 1 << 20);
// A base is shorter than its file, so a rebuilt file shows by its size.
constexpr std::size_t kBaseShorter = 4096;

std::string Name(int i) { return "big" + std::to_string(i) + ".ab"; }
std::string Target(int i) { return testsupport::RandomBytes(kFileBytes, static_cast<std::uint64_t>(i) + 31); }
std::string Base(int i) {
  return testsupport::RandomBytes(kFileBytes - kBaseShorter, static_cast<std::uint64_t>(i) + 71);
}

// One update's files: the manifest and, for a delta update, the patches that
// rebuild each file from its base in the data directory.
struct Site {
  bool delta = false;
  fs::path root;
  std::shared_ptr<boot::FileHashMap> manifest = std::make_shared<boot::FileHashMap>();
  std::map<std::string, installer::PatchEntry> patches;

  std::string data() const { return (root / "data").string(); }

  // Reads what Write left below `root`.
  Site(fs::path at, bool isDelta) : delta(isDelta), root(std::move(at)) {
    for (int i = 0; i < kFiles; ++i) {
      (*manifest)[Name(i)] = std::make_shared<boot::FileHash>(
          boot::FileHash{util::HexDigest(util::DigestKind::Md5, Target(i)), static_cast<std::int64_t>(kFileBytes)});
      if (!delta) continue;
      const std::string baseMd5 = util::HexDigest(util::DigestKind::Md5, Base(i));
      const std::string patchName = installer::PatchFileName(Name(i), baseMd5);
      const std::string patch = testsupport::ReadFile(root / "www/ABWorld" / patchName);
      patches[Name(i)] = {Name(i), baseMd5, patchName, util::HexDigest(util::DigestKind::Md5, patch),
                          static_cast<std::int64_t>(patch.size())};
    }
  }

  // The server's files and the data directory before the update.
  static void Write(const fs::path& root, bool delta) {
    fs::remove_all(root);
    fs::create_directories(root / "data");
    for (int i = 0; i < kFiles; ++i) {
      const std::string target = Target(i);
      testsupport::WriteFile(root / "www/ABWorld" / Name(i), target);
      if (!delta) continue;
      const std::string base = Base(i);
      testsupport::WriteFile(root / "data" / Name(i), base);
      const std::string patchName = installer::PatchFileName(Name(i), util::HexDigest(util::DigestKind::Md5, base));
      testsupport::WriteFile(root / "www/ABWorld" / patchName, installer::MakePatch(base, target, 3));
    }
  }

  // The update's bytes: the patches' or the files'.
  std::int64_t Total() const {
    std::int64_t sum = 0;
    for (int i = 0; i < kFiles; ++i)
      sum += delta ? patches.at(Name(i)).patchSize : static_cast<std::int64_t>(kFileBytes);
    return sum;
  }

  // The update's bytes on disk: whole and partial files, or partial patches and the
  // patches of the files already rebuilt.
  std::int64_t OnDisk() const {
    std::int64_t sum = 0;
    std::error_code ec;
    if (!delta) {
      for (const auto& e : fs::directory_iterator(data(), ec))
        if (e.is_regular_file(ec)) sum += static_cast<std::int64_t>(e.file_size(ec));
      return sum;
    }
    for (const auto& e : fs::recursive_directory_iterator(installer::PatchFolder(data()), ec))
      if (e.is_regular_file(ec)) sum += static_cast<std::int64_t>(e.file_size(ec));
    for (int i = 0; i < kFiles; ++i)
      if (fs::file_size(data() + "/" + Name(i), ec) == kFileBytes) sum += patches.at(Name(i)).patchSize;
    return sum;
  }

  // The files not in place yet, as the diff would queue them.
  std::deque<std::string> Missing() const {
    std::deque<std::string> out;
    for (const auto& [n, hash] : *manifest) {
      std::error_code ec;
      if (!fs::exists(data() + "/" + n, ec) ||
          util::HexDigestOfFile(util::DigestKind::Md5, data() + "/" + n) != hash->md5)
        out.push_back(n);
    }
    return out;
  }

  // Runs the queue over `names` until all are in place; a delta update patches them.
  bool Update(const std::string& base, const std::deque<std::string>& names) const {
    auto context = std::make_shared<installer::DownloadContext>();
    context->Publish(base, data());
    auto queue = std::make_shared<installer::DownloadQueue>(context, manifest);
    if (delta) {
      auto plan = std::make_shared<installer::PatchPlan>();
      for (const std::string& n : names) plan->Add({patches.at(n), data() + "/" + n});
      queue->UsePatches(plan);
    }
    queue->Begin(names);
    while (queue->downloadFinishedCount() < static_cast<int>(names.size()))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    context->Exit();
    return queue->failures() == 0;
  }
};

// One case: the first run killed at half, the second run; false when a file is wrong.
bool RunCase(const char* self, const fs::path& root, bool delta) {
  Site::Write(root, delta);
  const Site site(root, delta);
  // 10 MiB/s per connection (a file a second): the whole update takes a few seconds.
  testsupport::NginxServer nginx(root / "www", root / "nginx", bench::Smoke() ? "limit_rate 1m;" : "limit_rate 10m;");
  const std::string base = nginx.Url("");
  const std::int64_t total = site.Total();

  const pid_t child = fork();
  if (child == 0) {  // a fresh process: no download thread of this one's in it
    execl(self, self, "child", delta ? "delta" : "whole", root.c_str(), base.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  while (site.OnDisk() < total / 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const std::int64_t left = site.OnDisk();
  // nginx logs the cut requests once it notices their connections closed.
  int before = -1;
  for (int seen = nginx.RequestsSeen(); seen != before; seen = nginx.RequestsSeen()) {
    before = seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  // What the installer does at start: partials with a validator stay.
  boot::GameManager::externalStorage = site.data();
  installer::ClearDownloadingFile(true);
  installer::ClearPatchFolder(site.data(), true);
  const bool ok = site.Update(base, site.Missing());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::int64_t fetched = nginx.BytesSent(before);
  const bool whole = ok && site.Missing().empty();
  int partial = 0, patched = 0;  // the next run's answers: 206s, and patches asked for
  std::istringstream log(testsupport::ReadFile(root / "nginx/access.log"));
  int line = 0;
  for (std::string conn, status, uri, bytes; log >> conn >> status >> uri >> bytes; ++line) {
    if (line < before) continue;
    partial += status == "206";
    patched += uri.find(".patch") != std::string::npos;
  }
  std::printf(
      "%s update %.1f MB, on disk when killed %.1f MB, fetched by the next run %.1f MB (goal <= %.1f MB) in %d "
      "requests, %d of them patches and %d answered with the rest alone; %s\n",
      delta ? "delta" : "whole-file", total / 1e6, left / 1e6, fetched / 1e6, 0.55 * total / 1e6,
      nginx.RequestsSeen() - before, patched, partial, whole ? "every file whole" : "A FILE IS WRONG");
  return whole;
}

}  // namespace

int main(int argc, char** argv) {
  engine::http::SetDefaultConnectionLimit(INT_MAX);
  if (argc == 5 && std::strcmp(argv[1], "child") == 0) {
    const Site site(argv[3], std::strcmp(argv[2], "delta") == 0);
    _exit(site.Update(argv[4], site.Missing()) ? 0 : 1);
  }
  const fs::path root = fs::temp_directory_path() / ("conch_resume_bench." + std::to_string(getpid()));
  bool good = true;
  for (bool delta : {false, true}) good = RunCase("/proc/self/exe", root, delta) && good;
  fs::remove_all(root);
  return good ? 0 : 1;
}
