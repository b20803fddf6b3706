/*
 * Publishes a folder of resource files as a content folder, and optionally refreshes and zips the
 * package folder. PublishCmd fills one options struct from the command line and RunPublish carries
 * it through the steps: check, hash, patch, copy, write the text lists, then the package. The map
 * of hashed files is the shared input of the patches, the count of changed files and files.txt.
 * The order matters, because an earlier tree may be the folder being written: patches and that
 * count need its old contents, and the zip needs the package's new text files.
 */
#include "app/publish_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zip.h>
#include <CLI/CLI.hpp>

#include "app/publish_patches.h"
#include "app/publish_progress.h"
#include "app/run_options.h"
#include "boot/file_hash.h"
#include "engine/core/status.h"
#include "installer/content_signature.h"
#include "installer/manifest.h"
#include "installer/storage.h"
#include "installer/version_text.h"
#include "util/digest.h"

namespace app {
namespace {

namespace fs = std::filesystem;

struct PublishOptions {
  std::string sourceDir, contentDir, packageVersion, assetVersion, dlcFile, packageDir, apkFile, apkDir, signKey;
  std::string identifier = "com.brinko.zt.vivo";
  std::vector<std::string> previous;
};

// Names of the package folder that are the shell's own files, not resources.
const std::set<std::string>& ShellFiles() {
  static const std::set<std::string> names = {"version.txt", "files.txt", "dlc.txt", "conch.json", "scene.json"};
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError{"cannot read '" + path + "'"};
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Regular files directly in `dir`, sorted by name, each a safe resource name.
std::vector<std::string> ResourceFiles(const std::string& dir, bool skipShellFiles) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    // Only the package scans pass skipShellFiles: there these names and the signatures sit among
    // the resources and must stay out of files.txt. In the source folder nothing is skipped, so
    // such a file goes on to the name check below.
    if (skipShellFiles && (ShellFiles().count(name) || name.ends_with(".sig"))) continue;
    if (!installer::IsSafeFileName(name))
      throw UsageError{"'" + (fs::path(dir) / name).string() +
                       "' cannot be a resource: its name is reserved or unsafe"};
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Builds the text of a files.txt, in name order because the map is sorted. The sizes are added to
// *total without clearing it, so the caller starts it at 0; null leaves the sum out.
std::string Manifest(const PublishedFiles& files, std::int64_t* total) {
  std::string text;
  for (const auto& [name, file] : files) {
    text += fmt::format("{}|{}|{}\n", name, file.md5, file.size);
    if (total) *total += file.size;
  }
  return text;
}

std::int64_t TotalSize(const std::string& dir, const std::vector<std::string>& names) {
  std::int64_t total = 0;
  for (const std::string& name : names) total += static_cast<std::int64_t>(fs::file_size(fs::path(dir) / name));
  return total;
}

// Writes patches.txt (and its signature) from the earlier trees and the package's
// copies, before the new files are copied in (an earlier tree may be this one).
// Without earlier trees, a patches.txt left by an earlier publish is removed.
std::optional<PatchOutcome> PublishPatches(const PublishOptions& o, const PublishedFiles& current,
                                           const std::string& key, PublishProgress& progress) {
  fs::path content = o.contentDir;
  std::error_code ec;
  if (o.previous.empty()) {
    // The signature goes first, so a stop between the two steps leaves a list without a signature,
    // not a signature without its list. The package's copies alone bring no patches, as this
    // branch returns before they are looked at.
    fs::remove(content / "patches.txt.sig", ec);
    fs::remove(content / "patches.txt", ec);
    return std::nullopt;
  }
  std::vector<PublishedFiles> bases;
  for (const std::string& dir : o.previous)
    bases.push_back(PreviousFiles(dir, ReadAll((fs::path(dir) / "files.txt").string()), current));
  // The package is hashed in full; BuildPatches then passes over copies whose MD5 equals the new
  // file's and names no longer published.
  if (!o.packageDir.empty()) bases.push_back(HashFiles(o.packageDir, ResourceFiles(o.packageDir, true), nullptr));
  PatchOutcome patches = BuildPatches(current, bases, (content / "ABWorld").string(), &progress);
  // Written after BuildPatches has put the patch files in ABWorld, so the list does not appear
  // before the files it names.
  installer::WriteTextAtomically((content / "patches.txt").string(), patches.patchesTxt);
  if (!key.empty())
    installer::WriteTextAtomically((content / "patches.txt.sig").string(),
                                   installer::SignContent(key, patches.patchesTxt, "patches.txt") + "\n");
  return patches;
}

// Leaves a target with equal bytes untouched, and otherwise replaces it by a rename, so a reader
// meets the old bytes or the new ones and not a half-written file. The target's folder must
// already exist.
void CopyIfChanged(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::exists(to, ec) && fs::file_size(to) == fs::file_size(from) &&
      util::HexDigestOfFile(util::DigestKind::Md5, to.string()) ==
          util::HexDigestOfFile(util::DigestKind::Md5, from.string()))
    return;
  fs::path temp = to;
  // The suffix is appended to the whole name ("a.ab" becomes "a.ab.publishing") and keeps the copy
  // in the target's folder, so the rename need not cross file systems. A leftover from a stopped
  // run is overwritten.
  temp += ".publishing";
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing);
  fs::rename(temp, to);
}

// A zip of every regular file below `packageDir` as "assets/<relative path>".
void BuildApk(const std::string& packageDir, const std::string& apkFile) {
  fs::path target = fs::absolute(apkFile);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  std::string temp = target.string() + ".publishing";
  std::error_code ec;
  // ZIP_EXCL makes zip_open fail on an existing file, so a leftover from a stopped run is cleared
  // first.
  fs::remove(temp, ec);
  int err = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!zip) engine::Fail("create", apkFile, "libzip error " + std::to_string(err));
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(packageDir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // For the folder "pkg", the file "pkg/ui/a.ab" becomes the entry "assets/ui/a.ab";
    // generic_string gives the forward slashes a zip uses.
    std::string name = "assets/" + file.lexically_relative(packageDir).generic_string();
    zip_source_t* source = zip_source_file(zip, file.c_str(), 0, -1);
    if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      // libzip owns the source only after a successful add, so on failure it is freed here. The
      // error text is copied before zip_discard frees the archive it belongs to.
      if (source) zip_source_free(source);
      std::string why = zip_strerror(zip);
      zip_discard(zip);
      throw engine::Error("failed to add '" + file.string() + "' to '" + apkFile + "': " + why);
    }
  }
  // zip_close does the real work: it reads the added files and writes the archive, so they must
  // stay in place until now. When it fails the archive is still open and has to be discarded.
  if (zip_close(zip) != 0) {
    std::string why = zip_strerror(zip);
    zip_discard(zip);
    fs::remove(temp, ec);
    engine::Fail("write", apkFile, why);
  }
  fs::rename(temp, target);
}

// How many of `current` the tree's last files.txt lists under the same name with
// another MD5: files an edge may hold with the earlier bytes under a plain path.
std::size_t ChangedInPlace(const fs::path& content, const PublishedFiles& current) {
  boot::FileHashMap earlier;
  std::ifstream in(content / "files.txt", std::ios::binary);
  if (!in) return 0;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A malformed old list counts as no earlier publish; the number is for the report only, so it
  // does not stop the run.
  if (!installer::ParseFilesTxt(text, earlier).status.ok()) return 0;
  std::size_t changed = 0;
  for (const auto& [name, file] : current) {
    auto it = earlier.find(name);
    if (it != earlier.end() && it->second && it->second->md5 != file.md5) ++changed;
  }
  return changed;
}

// The two versions are joined as "X|Y" on one line, so a bar inside either would shift the fields
// and a line break would split the text.
void CheckVersion(const std::string& option, const std::string& value) {
  if (value.empty() || value.find('|') != std::string::npos || value.find('\n') != std::string::npos ||
      value.find('\r') != std::string::npos)
    throw UsageError{option + " must be one line without '|', not '" + value + "'"};
}

// Refuses options that cannot publish, before anything is written.
void CheckOptions(const PublishOptions& o) {
  std::error_code ec;
  if (!fs::is_directory(o.sourceDir, ec)) throw UsageError{"source directory '" + o.sourceDir + "' does not exist"};
  CheckVersion("--package-version", o.packageVersion);
  CheckVersion("--asset-version", o.assetVersion);
  if (!o.apkDir.empty() || !o.apkFile.empty()) {
    if (o.packageDir.empty()) throw UsageError{"--apk and --apk-dir need --package"};
    // The version becomes part of the package's file name, hence this stricter test, made also
    // when only --apk is given.
    if (!installer::IsSafePackageVersion(installer::Trim(o.packageVersion)))
      throw UsageError{"--package-version '" + o.packageVersion + "' cannot name a package file"};
  }
  if (!o.packageDir.empty() && !fs::is_directory(o.packageDir, ec))
    throw UsageError{"package directory '" + o.packageDir + "' does not exist"};
  for (const std::string& dir : o.previous)
    if (!fs::is_directory(dir, ec)) throw UsageError{"--previous '" + dir + "' does not exist"};
}

// The dlc.txt text of the --dlc file: its trimmed, non-empty lines, each one of the
// `published` names ("" without --dlc).
std::string DlcText(const PublishOptions& o, const std::vector<std::string>& published) {
  std::string dlc;
  if (o.dlcFile.empty()) return dlc;
  std::set<std::string> known(published.begin(), published.end());
  for (const std::string& line : installer::ToStringArray(ReadAll(o.dlcFile))) {
    std::string name = installer::Trim(line);
    if (name.empty()) continue;
    // A misspelt name ends the run instead of listing a file the content folder lacks. A name
    // given twice is listed twice.
    if (!known.count(name)) throw UsageError{"--dlc names '" + name + "', which is not in '" + o.sourceDir + "'"};
    dlc += name + "\n";
  }
  return dlc;
}

// Writes the content folder's files.txt, dlc.txt and version.txt, and with a key
// the signatures of files.txt and version.txt.
void WriteContentTexts(const fs::path& content, const std::string& files, const std::string& dlc,
                       const std::string& version, const std::string& key) {
  installer::WriteTextAtomically((content / "files.txt").string(), files);
  installer::WriteTextAtomically((content / "dlc.txt").string(), dlc);
  // version.txt follows the lists, so whoever sees a new version there finds the new files.txt and
  // dlc.txt already written.
  installer::WriteTextAtomically((content / "version.txt").string(), version);
  if (key.empty()) return;
  installer::WriteTextAtomically((content / "files.txt.sig").string(),
                                 installer::SignContent(key, files, "files.txt") + "\n");
  installer::WriteTextAtomically((content / "version.txt.sig").string(),
                                 installer::SignContent(key, version, "version.txt") + "\n");
  std::printf("public key %s\n", installer::PublicKeyOf(key).c_str());
}

// Writes the package folder's files.txt (of its own resource files) and version.txt.
void WritePackageTexts(const std::string& packageDir, const std::string& version) {
  // The old files.txt and version.txt are among the skipped names, so the new list does not
  // describe the files it replaces.
  std::vector<std::string> own = ResourceFiles(packageDir, true);
  installer::WriteTextAtomically((fs::path(packageDir) / "files.txt").string(),
                                 Manifest(HashFiles(packageDir, own, nullptr), nullptr));
  installer::WriteTextAtomically((fs::path(packageDir) / "version.txt").string(), version);
  std::printf("package %s holds %zu resource files, version %s\n", packageDir.c_str(), own.size(), version.c_str());
}

// Builds the application package of the package folder at --apk, or in --apk-dir
// under the name the installer asks for (or both, copying the one to the other).
void PlaceApk(const PublishOptions& o, const std::string& version) {
  std::string lower = installer::VersionField(version, 0).value_or("");
  // With --apk-dir "out", identifier "org.demo" and package version "1.2", this is
  // "out/org.demo_1.2.apk".
  std::string placed = o.apkDir.empty() ? "" : (fs::path(o.apkDir) / (o.identifier + "_" + lower + ".apk")).string();
  // Only --apk: built there, and placed stays empty. Only --apk-dir: built straight in place.
  // Both: built at --apk, then copied below unless the two absolute paths are the same.
  std::string built = o.apkFile.empty() ? placed : o.apkFile;
  BuildApk(o.packageDir, built);
  if (!placed.empty() && fs::absolute(placed) != fs::absolute(built)) {
    fs::create_directories(o.apkDir);
    CopyIfChanged(built, placed);
  }
  std::printf("application package %s\n", (placed.empty() ? built : placed).c_str());
}

int RunPublish(const PublishOptions& o) {
  CheckOptions(o);
  // Read before any write, so a missing key file ends the run with the content folder untouched.
  std::string key = o.signKey.empty() ? "" : ReadAll(o.signKey);

  std::vector<std::string> names = ResourceFiles(o.sourceDir, false);
  fs::path content = o.contentDir;
  fs::create_directories(content / "ABWorld");
  PublishedFiles current;
  std::optional<PatchOutcome> patches;
  {
    // Destroying progress at the end of this block finishes the line it draws on a terminal, so
    // the messages printed below start on a line of their own.
    PublishProgress progress(names.size(), TotalSize(o.sourceDir, names));
    current = HashFiles(o.sourceDir, names, &progress);
    patches = PublishPatches(o, current, key, progress);
  }
  if (patches)
    std::printf("wrote %zu patches (%lld bytes), saving %lld bytes against whole files\n", patches->written,
                static_cast<long long>(patches->patchBytes), static_cast<long long>(patches->savedBytes));
  // Must run before WriteContentTexts replaces files.txt, or the new list would be compared with
  // itself and the count would be 0.
  const std::size_t inPlace = ChangedInPlace(content, current);
  for (const std::string& name : names) CopyIfChanged(fs::path(o.sourceDir) / name, content / "ABWorld" / name);

  std::int64_t total = 0;
  std::string files = Manifest(current, &total);
  std::string version = o.packageVersion + "|" + o.assetVersion;
  WriteContentTexts(content, files, DlcText(o, names), version, key);
  std::printf("published %zu files (%lld bytes) to %s as %s\n", names.size(), static_cast<long long>(total),
              o.contentDir.c_str(), version.c_str());
  std::printf("%zu files keep their name with new bytes\n", inPlace);

  if (!o.packageDir.empty()) WritePackageTexts(o.packageDir, version);
  // Comes after WritePackageTexts, so that the zip takes in the new files.txt and version.txt.
  if (!o.apkFile.empty() || !o.apkDir.empty()) PlaceApk(o, version);
  return 0;
}

class PublishCmd : public Command {
 public:
  CLI::App* Add(CLI::App& root) override {
    CLI::App* cmd = root.add_subcommand("publish", "lay out a content server folder from a folder of resource files");
    cmd->add_option("source", o_.sourceDir, "folder of resource files")->required();
    cmd->add_option("content", o_.contentDir, "content server folder (the one WebServer addresses)")->required();
    cmd->add_option("--package-version", o_.packageVersion, "package version")->required();
    cmd->add_option("--asset-version", o_.assetVersion, "asset version")->required();
    cmd->add_option("--dlc", o_.dlcFile, "file of on-demand resource names, one a line");
    cmd->add_option("--package", o_.packageDir, "package folder whose files.txt and version.txt to write");
    cmd->add_option("--apk", o_.apkFile, "build an application package of the package folder");
    cmd->add_option("--apk-dir", o_.apkDir, "folder (the one WebServerApk addresses) to place the package in");
    cmd->add_option("--identifier", o_.identifier, "application identifier in the package's name");
    cmd->add_option("--sign-key", o_.signKey,
                    "Ed25519 private key (PEM) to sign version.txt, files.txt and patches.txt");
    cmd->add_option("--previous", o_.previous,
                    "an earlier published content folder to patch from (repeatable); writes patches.txt");
    return cmd;
  }
  int Run() override { return RunPublish(o_); }

 private:
  PublishOptions o_;
};

}  // namespace

std::unique_ptr<Command> MakePublishCommand() { return std::make_unique<PublishCmd>(); }

}  // namespace app
