// The resource diff: every entry of the server's manifest against the data
// directory and the package, building the list of files to download.
//
// It runs on the main thread between frames, paced by the time it spends hashing:
// once the frame's share is spent it waits for the next frame, so the installer
// screen keeps drawing. Absent files and table look-ups cost next to nothing and
// are not counted.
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
#include "installer/display.h"
#include "installer/installer.h"
#include "util/file_utils.h"

namespace installer {
namespace {

using Clock = std::chrono::steady_clock;

// Hashing time spent since the last frame wait, against the frame's share.
class HashPacer {
 public:
  explicit HashPacer(double share)
      : budget_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(share / engine::Application::targetFrameRate()))) {}

  // Times `hash()` and returns what it answers.
  template <class F>
  bool Charge(F&& hash) {
    Clock::time_point start = Clock::now();
    bool answer = hash();
    spent_ += Clock::now() - start;
    charged_ = true;
    return answer;
  }

  // True when this frame's share is spent; the count starts again for the next frame.
  bool Spent() {
    if (!charged_ || spent_ < budget_) return false;
    spent_ = {};
    charged_ = false;
    return true;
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
  HashPacer pacer(diffHashShare);
  std::shared_ptr<boot::FileHashMap> table = boot::Manifests().webserverHash;
  const std::string& root = boot::GameManager::externalStorage;
  for (const std::string& name : DiffOrder(*table, serverOrder)) {
    if (pacer.Spent()) co_await engine::NextFrame{};
    ++diffMd5Counter;
    std::string path = root + "/" + name;
    auto it = table->find(name);
    if (it == table->end() || !it->second) continue;
    const std::string& md5 = it->second->md5;
    bool exists = util::FileUtils::fileExists(path);
    auto stale = [&] {
      return pacer.Charge([&] {
        try {
          std::string have = util::FileUtils::md5file(path);
          bases_[name] = {path, have};
          return have != md5;
        } catch (const std::exception& e) {
          engine::LogWarning(std::string("InstallerDiffMd5 md5file e=") + e.what());
          return true;
        }
      });
    };
    if (boot::Manifests().downloadHash->count(name)) {
      if (exists && stale()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) engine::LogError("InstallerDiffMd5 failed to delete '" + path + "': " + ec.message());
      }
      continue;
    }
    if (exists) {
      if (stale()) requests.push_back(name);
      continue;
    }
    auto pkg = boot::Manifests().packageHash->find(name);
    if (pkg != boot::Manifests().packageHash->end() && pkg->second) {
      if (pkg->second->md5 != md5) {
        requests.push_back(name);
        bases_[name] = {boot::AppConst::InternalStorage() + "/" + name, pkg->second->md5};
      }
      continue;
    }
    requests.push_back(name);
  }
  for (const std::string& name : requests) downloadSize += (*table)[name]->size;
  engine::LogInfo(fmt::format("downloadCount={}", requests.size()));
  engine::LogInfo("downloadSize=" + Byte2MB(downloadSize));
  downloadQueue = std::deque<std::string>(requests.begin(), requests.end());
}

}  // namespace installer
