// The resource diff: every entry of the server's manifest against the data
// directory and the package, building the list of files to download.
//
// The data directory's copies are looked up and hashed on worker threads
// (installer/diff_hasher.h); the main thread takes the results in manifest order
// between frames and keeps the deletions, the package comparison, the progress and
// the request list. It is paced by the time it spends on them, waiting for a result
// included, and every entry costs at least kEntryCost, so a long run of absent files
// also leaves the frames their share: once the frame's share is spent it waits for
// the next frame, and the installer screen keeps drawing.
#include <chrono>
#include <filesystem>
#include <set>

#include <fmt/format.h>

#include "boot/app_const.h"
#include "boot/file_hash.h"
#include "boot/game_manager.h"
#include "boot/manifest_tables.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "installer/diff_hasher.h"
#include "installer/display.h"
#include "installer/installer.h"

namespace installer {
namespace {

using Clock = std::chrono::steady_clock;

// What an entry is charged at least, hashed elsewhere or absent.
constexpr Clock::duration kEntryCost = std::chrono::microseconds(Installer::kDiffEntryCostMicros);

// Main-thread time spent since the last frame wait, against the frame's share.
class Pacer {
 public:
  explicit Pacer(double share)
      : budget_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(share / engine::Application::targetFrameRate()))) {}

  // The time until this frame's share is spent (the least a wait may take).
  Clock::time_point Deadline() const { return Clock::now() + std::max(Clock::duration{}, budget_ - spent_); }

  // Counts the time since `start`, at least kEntryCost.
  void Charge(Clock::time_point start) {
    spent_ += std::max(Clock::now() - start, kEntryCost);
    charged_ = true;
  }

  // True when this frame's share is spent; the count starts again for the next frame.
  bool Spent() {
    if (!charged_ || spent_ < budget_) return false;
    NewFrame();
    return true;
  }

  // The count starts again for a new frame.
  void NewFrame() {
    spent_ = {};
    charged_ = false;
  }

 private:
  Clock::duration budget_;
  Clock::duration spent_{};
  bool charged_ = false;
};

// The manifest's names: first those of the server's files.txt in its order, then
// any others the table holds.
std::vector<std::string> DiffOrder(const boot::FileHashMap& table, const std::vector<std::string>& serverOrder) {
  std::vector<std::string> names;
  std::set<std::string> listed;
  for (const std::string& n : serverOrder)
    if (table.count(n) && listed.insert(n).second) names.push_back(n);
  for (const auto& [n, h] : table)
    if (!listed.count(n)) names.push_back(n);
  return names;
}

}  // namespace

engine::Task Installer::InstallerDiffMd5() {
  engine::LogInfo("InstallerDiffMd5");
  std::vector<std::string> requests;
  Pacer pacer(diffHashShare);
  std::shared_ptr<boot::FileHashMap> table = boot::Manifests().webserverHash;
  const std::string& root = boot::GameManager::externalStorage;
  const std::vector<std::string> names = DiffOrder(*table, serverOrder);
  std::vector<std::string> paths;  // empty: no hash listed, nothing to compare
  paths.reserve(names.size());
  for (const std::string& name : names) {
    auto it = table->find(name);
    paths.push_back(it != table->end() && it->second ? root + "/" + name : std::string());
  }
  DiffHasher hasher(paths);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (pacer.Spent()) co_await engine::NextFrame{};
    Clock::time_point start = Clock::now();
    const DiffHasher::Result* found;
    while ((found = hasher.WaitFor(i, pacer.Deadline())) == nullptr) {  // the workers are behind
      co_await engine::NextFrame{};
      pacer.NewFrame();
      start = Clock::now();
    }
    const DiffHasher::Result& local = *found;
    const std::string& name = names[i];
    const std::string& path = paths[i];
    ++diffMd5Counter;
    if (path.empty()) {
      pacer.Charge(start);
      continue;
    }
    const std::string& md5 = (*table)[name]->md5;
    auto stale = [&] {
      if (!local.hashed) {
        engine::LogWarning("InstallerDiffMd5 md5file e=" + local.error);
        return true;
      }
      bases_[name] = {path, local.md5};
      return local.md5 != md5;
    };
    if (boot::Manifests().downloadHash->count(name)) {
      if (local.exists && stale()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) engine::LogError("InstallerDiffMd5 failed to delete '" + path + "': " + ec.message());
      }
    } else if (local.exists) {
      if (stale()) requests.push_back(name);
    } else if (auto pkg = boot::Manifests().packageHash->find(name);
               pkg != boot::Manifests().packageHash->end() && pkg->second) {
      if (pkg->second->md5 != md5) {
        requests.push_back(name);
        bases_[name] = {boot::AppConst::InternalStorage() + "/" + name, pkg->second->md5};
      }
    } else {
      requests.push_back(name);
    }
    pacer.Charge(start);
  }
  for (const std::string& name : requests) downloadSize += (*table)[name]->size;
  engine::LogInfo(fmt::format("downloadCount={}", requests.size()));
  engine::LogInfo("downloadSize=" + Byte2MB(downloadSize));
  downloadQueue = std::deque<std::string>(requests.begin(), requests.end());
}

}  // namespace installer
