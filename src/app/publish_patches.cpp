/*
 * Hashes resource files and turns earlier copies of changed ones into delta patches, spreading the
 * work over the cores through ParallelFor. HashFiles and PreviousFiles yield the same kind of map,
 * from name to path, MD5 and size; BuildPatches pairs those maps by name, with one as the target
 * and the others as bases. Worker threads report results only in their own slot of a vector sized
 * beforehand, and the maps are built afterwards on the calling thread.
 */
#include "app/publish_patches.h"

#include <filesystem>
#include <mutex>
#include <set>

#include "app/parallel_for.h"
#include "app/run_options.h"
#include "installer/manifest.h"
#include "installer/patch_list.h"
#include "installer/patch_maker.h"
#include "installer/storage.h"
#include "util/digest.h"
#include "util/mapped_file.h"

namespace app {

namespace fs = std::filesystem;

PublishedFiles HashFiles(const std::string& dir, const std::vector<std::string>& names, PublishProgress* progress) {
  std::vector<PublishedFile> hashed(names.size());
  ParallelFor(names.size(), [&](std::size_t i) {
    PublishedFile& f = hashed[i];
    f.path = (fs::path(dir) / names[i]).string();
    f.md5 = util::HexDigestOfFile(util::DigestKind::Md5, f.path);
    f.size = static_cast<std::int64_t>(fs::file_size(f.path));
    if (progress) progress->FileHashed(f.size);
  });
  PublishedFiles files;
  for (std::size_t i = 0; i < names.size(); ++i) files[names[i]] = std::move(hashed[i]);
  return files;
}

PublishedFiles PreviousFiles(const std::string& contentDir, const std::string& filesTxt,
                             const PublishedFiles& current) {
  boot::FileHashMap listed;
  installer::ManifestResult parsed = installer::ParseFilesTxt(filesTxt, listed);
  if (!parsed.status.ok())
    throw UsageError{"--previous '" + contentDir + "': files.txt line " + std::to_string(parsed.badLine) + ": " +
                     parsed.status.message()};
  std::vector<std::string> names;
  std::string abworld = (fs::path(contentDir) / "ABWorld").string();
  for (const auto& [name, hash] : listed) {
    auto now = current.find(name);
    std::error_code ec;
    if (now != current.end() && hash && hash->md5 != now->second.md5 && fs::is_regular_file(abworld + "/" + name, ec))
      names.push_back(name);
  }
  // The copies are hashed afresh, so a patch is tied to the bytes found on disk and not to what
  // files.txt claims.
  return HashFiles(abworld, names, nullptr);
}

PatchOutcome BuildPatches(const PublishedFiles& current, const std::vector<PublishedFiles>& bases,
                          const std::string& abworldDir, PublishProgress* progress) {
  // base and target point into `bases` and `current`, which must therefore stay unchanged until
  // the function returns.
  struct Job {
    const PublishedFile* base;
    const PublishedFile* target;
    installer::PatchEntry entry;
    bool kept = false;
  };
  std::vector<Job> jobs;
  std::set<std::pair<std::string, std::string>> seen;
  for (const PublishedFiles& set : bases)
    for (const auto& [name, base] : set) {
      auto target = current.find(name);
      // seen is asked last, so only a real change is recorded; the same old copy in two trees
      // gives one job, from the first tree.
      if (target == current.end() || base.md5 == target->second.md5 || !seen.insert({name, base.md5}).second) continue;
      jobs.push_back({&base, &target->second, {name, base.md5, installer::PatchFileName(name, base.md5), "", 0}});
    }
  ParallelFor(jobs.size(), [&](std::size_t i) {
    Job& job = jobs[i];
    util::MappedFile base(job.base->path), target(job.target->path);
    std::string patch = installer::MakePatch(base.bytes(), target.bytes(), kPatchLevel);
    // For a new file of 1,000 bytes a patch of 600 is dropped and one of 599 is kept. For an empty
    // new file the limit is 0, so no patch is kept.
    if (static_cast<double>(patch.size()) >= kMaxPatchShare * static_cast<double>(job.target->size)) return;
    installer::WriteTextAtomically((fs::path(abworldDir) / job.entry.patchName).string(), patch);
    job.entry.patchMd5 = util::HexDigest(util::DigestKind::Md5, patch);
    job.entry.patchSize = static_cast<std::int64_t>(patch.size());
    job.kept = true;
    if (progress) progress->PatchWritten();
  });
  // Keyed by name and base MD5, so patches.txt has the same line order whatever order the trees
  // were given in.
  std::map<std::pair<std::string, std::string>, const Job*> kept;
  for (const Job& job : jobs)
    if (job.kept) kept[{job.entry.name, job.entry.baseMd5}] = &job;
  PatchOutcome out;
  for (const auto& [key, job] : kept) {
    out.patchesTxt += installer::PatchLine(job->entry);
    out.written += 1;
    out.patchBytes += job->entry.patchSize;
    out.savedBytes += job->target->size - job->entry.patchSize;
  }
  return out;
}

}  // namespace app
