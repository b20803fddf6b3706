/*
 * Turns the patches.txt text into a map keyed by resource name and base MD5, looks entries up in
 * it, and writes such lines and patch file names. Parsing and lookup both lower-case the base MD5,
 * so a key matches whatever case either side used. Parsing is all or nothing: one bad line
 * discards the entries gathered before it.
 */
#include "installer/patch_list.h"

#include <cctype>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "installer/manifest.h"
#include "installer/version_text.h"
#include "util/digest.h"

namespace installer {

namespace {

// Digests compare whatever the case of their letters: the table keeps them in lower case.
std::string LowerHex(std::string_view digest) {
  std::string out(digest);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const PatchEntry* PatchList::Find(const std::string& name, const std::string& baseMd5) const {
  auto it = patches.find({name, LowerHex(baseMd5)});
  return it == patches.end() ? nullptr : &it->second;
}

PatchList ParsePatchesTxt(const std::optional<std::string>& text) {
  // No text gives an empty list with its default status, so a server without patches is not a
  // failure.
  PatchList list;
  if (!text) return list;
  std::vector<std::string> lines = ToStringArray(*text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::vector<std::string_view> f = SplitFields(lines[i], 5);
    auto fail = [&](std::string why) {
      // A fresh list is returned so that no entry parsed earlier leaks out beside the failure.
      PatchList bad;
      bad.status = engine::Status::Failure(std::move(why));
      bad.badLine = i + 1;
      return bad;
    };
    if (f.size() < 5) return fail("fewer than five fields");
    // A patch this device cannot store under its name is skipped: its file comes whole.
    if (f[2].size() > kMaxFileNameBytes && f[2].find('/') == std::string_view::npos) continue;
    if (!IsSafeFileName(f[0])) return fail("name '" + std::string(f[0]) + "' is no plain file name");
    if (!IsSafeFileName(f[2])) return fail("patch name '" + std::string(f[2]) + "' is no plain file name");
    std::optional<std::int64_t> size = ParseSize(f[4]);
    if (!size || *size < 0) return fail("size '" + std::string(f[4]) + "' is no size");
    PatchEntry e{std::string(f[0]), LowerHex(f[1]), std::string(f[2]), std::string(f[3]), *size};
    // The key copies its strings before the assignment moves the entry, as std::move by itself
    // moves nothing.
    list.patches[{e.name, e.baseMd5}] = std::move(e);
  }
  return list;
}

std::string PatchLine(const PatchEntry& e) {
  return fmt::format("{}|{}|{}|{}|{}\n", e.name, e.baseMd5, e.patchName, e.patchMd5, e.patchSize);
}

std::string PatchFileName(const std::string& name, const std::string& baseMd5) {
  // With a 32-digit MD5 the tail takes 39 bytes, so the hashed form below is 71 bytes long
  // whatever the name's length.
  const std::string tail = "." + baseMd5 + ".patch";
  if (name.size() + tail.size() <= kMaxFileNameBytes) return name + tail;
  return util::HexDigest(util::DigestKind::Md5, name) + tail;
}

}  // namespace installer
