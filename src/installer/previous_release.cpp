/*
 * Moves the files an update is about to replace into a side folder, and moves them back or deletes
 * them later. KeepReplaced first records each name in a list on disk and then moves the files;
 * RestorePrevious is driven by that list alone, and DiscardPrevious drops folder and list
 * together. A restore leaves the folder in place, so settling the update takes a later discard.
 */
#include "installer/previous_release.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/status.h"
#include "installer/manifest.h"
#include "installer/storage.h"
#include "installer/version_text.h"
#include "util/file_utils.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

constexpr const char* kListName = "replaced.txt";
constexpr const char* kVersionName = "version.txt";

// name -> whether a copy was kept, as the list says.
std::map<std::string, bool> ReadList(const std::string& folder) {
  std::map<std::string, bool> kept;
  std::optional<std::string> text = util::FileUtils::read(folder + "/" + kListName);
  for (const std::string& line : ToStringArray(text.value_or(""))) {
    // The last bar separates the flag, so a name may itself hold one: "a|b|1" gives the name "a|b"
    // and true. Lines without a bar are skipped.
    std::size_t bar = line.rfind('|');
    if (line.empty() || bar == std::string::npos) continue;
    kept[line.substr(0, bar)] = line.substr(bar + 1) == "1";
  }
  return kept;
}

void WriteList(const std::string& folder, const std::map<std::string, bool>& kept) {
  std::string text;
  for (const auto& [name, copy] : kept) text += name + (copy ? "|1\n" : "|0\n");
  WriteTextAtomically(folder + "/" + kListName, text);
}

void Rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) engine::Fail("move", from, engine::ErrnoText(errno));
}

}  // namespace

std::string PreviousFolder(const std::string& dataDir) { return dataDir + "/" + std::string(kPreviousFolderName); }

bool HasPrevious(const std::string& dataDir) {
  std::error_code ec;
  return fs::is_directory(PreviousFolder(dataDir), ec);
}

std::map<std::string, std::string> KeepReplaced(const std::string& dataDir, const std::vector<std::string>& names) {
  const std::string folder = PreviousFolder(dataDir);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) engine::Fail("create", folder, ec.message());
  std::map<std::string, bool> kept = ReadList(folder);
  const std::size_t listed = kept.size();
  // The version text is copied, not moved, so the data directory still has its version while the
  // update runs. The copy is written before the list mentions it; a kill in between just repeats
  // this step.
  if (!kept.count(kVersionName)) {
    std::optional<std::string> version = util::FileUtils::read(dataDir + "/" + kVersionName);
    if (version) WriteTextAtomically(folder + "/" + kVersionName, *version);
    kept[kVersionName] = version.has_value();
  }
  for (const std::string& name : names)
    if (!kept.count(name)) kept[name] = fs::is_regular_file(dataDir + "/" + name, ec);
  // Names are only added to the map, so a changed size means new ones. The list must be on disk
  // before the first move: otherwise a repeated run would find the moved file absent, list it as
  // new, and a restore would delete it.
  if (kept.size() != listed) WriteList(folder, kept);
  std::map<std::string, std::string> copies;
  for (const auto& [name, copy] : kept) {
    if (!copy) continue;
    const std::string from = dataDir + "/" + name, to = folder + "/" + name;
    // A copy already in the folder is the earlier release's and must not be overwritten by the
    // file a later update put in place.
    if (name != kVersionName && !fs::exists(to, ec) && fs::is_regular_file(from, ec)) Rename(from, to);
    if (fs::exists(to, ec)) copies[name] = to;
  }
  return copies;
}

void RestorePrevious(const std::string& dataDir) {
  const std::string folder = PreviousFolder(dataDir);
  std::error_code ec;
  for (const auto& [name, copy] : ReadList(folder)) {
    const std::string here = dataDir + "/" + name, kept = folder + "/" + name;
    if (!copy) {
      // Removing a file that is already gone sets no error, which lets a restore be repeated.
      fs::remove(here, ec);
      if (ec) engine::Fail("delete", here, ec.message());
    } else if (fs::exists(kept, ec)) {
      // A listed copy missing from the folder is passed over, as after an interrupted restore that
      // had already moved it back.
      Rename(kept, here);
    }
  }
  FlushFileSystem(dataDir);
}

void DiscardPrevious(const std::string& dataDir) {
  std::error_code ec;
  fs::remove_all(PreviousFolder(dataDir), ec);
  if (ec) engine::LogError("failed to delete '" + PreviousFolder(dataDir) + "': " + ec.message());
}

}  // namespace installer
