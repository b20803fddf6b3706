/*
 * Turns the server's text lists into table entries and decides which names may become files in the
 * data directory. A files.txt line is split into views, its size and name are checked, and the
 * entry goes into a map local to the call; the caller's table changes only once the whole text and
 * the sum of sizes have passed. The dlc.txt reader is more lenient: it drops bad names one by one
 * and hands them back.
 */
#include "installer/manifest.h"

#include <charconv>

#include "installer/launch_state.h"
#include "installer/previous_release.h"
#include "installer/version_text.h"
#include "net/http_downloader.h"

namespace installer {

// The header spells out the extension to compute the limit, so the build stops if the downloader's
// extension has another length: 243 + 12 = 255.
static_assert(kMaxFileNameBytes + net::HttpDownloader::downloadingFileExt.size() == 255);

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes || name == "." || name == "..") return false;
  for (std::string_view own :
       {std::string_view("version.txt"), kUpdateMarkerName, kLaunchStateName, kPreviousFolderName,
        std::string_view("log"), std::string_view("android"), kPatchFolderName})
    if (name == own) return false;
  // Where char is signed, the bytes of UTF-8 names are negative and would count as control
  // characters without the cast.
  for (char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  std::string_view ext = net::HttpDownloader::downloadingFileExt;
  // The length is compared first, because for a shorter name the subtraction would wrap and substr
  // would throw.
  return !(name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext);
}

std::optional<std::int64_t> ParseSize(std::string_view field) {
  std::string t = Trim(field);
  std::string_view v(t);
  // std::from_chars accepts a minus sign but no plus sign.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // Both tests are needed: ec reports an overflow or a lack of digits, while "12a" parses as 12
  // and shows only in the end pointer.
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return out;
}

// With a count of 3, "a|b|c|d" gives a, b and c, and "a|" gives a and an empty field.
std::vector<std::string_view> SplitFields(std::string_view line, std::size_t count) {
  std::vector<std::string_view> fields;
  while (fields.size() < count) {
    std::size_t bar = line.find('|');
    fields.push_back(line.substr(0, bar));
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return fields;
}

ManifestResult ParseFilesTxt(const std::optional<std::string>& text, boot::FileHashMap& table) {
  ManifestResult result;
  if (!text) return result;
  auto fail = [&](std::size_t line, std::string why) {
    result.status = engine::Status::Failure(std::move(why));
    result.badLine = line;
    result.order.clear();
    return result;
  };
  boot::FileHashMap entries;  // this text's entries, a later line of a name winning
  std::size_t lastLine = 0;
  std::vector<std::string> lines = ToStringArray(*text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    lastLine = i + 1;
    std::vector<std::string_view> fields = SplitFields(line, 3);
    if (fields.size() < 3) return fail(i + 1, "fewer than three fields");
    std::optional<std::int64_t> size = ParseSize(fields[2]);
    if (!size) return fail(i + 1, "size '" + std::string(fields[2]) + "' is not a number");
    if (*size < 0) return fail(i + 1, "size '" + std::string(fields[2]) + "' is negative");
    if (!IsSafeFileName(fields[0])) return fail(i + 1, "name '" + std::string(fields[0]) + "' is no plain file name");
    std::string name(fields[0]);
    // A repeated name keeps its first place in the order but takes the digest and size of its last
    // line.
    if (!entries.count(name)) result.order.push_back(name);
    entries[name] = std::make_shared<boot::FileHash>(boot::FileHash{std::string(fields[1]), *size});
  }
  // The table's total must fit, so that any sum of its sizes does.
  std::int64_t total = 0;
  auto add = [&](const std::shared_ptr<boot::FileHash>& hash) {
    return !hash || !__builtin_add_overflow(total, hash->size, &total);
  };
  for (const auto& [name, hash] : entries)
    if (!add(hash)) return fail(lastLine, "the sizes add up to more than 2^63-1 bytes");
  // Entries that this text replaces are not counted twice: a table of a=10, b=5 and a text with
  // a=7 add up to 12.
  for (const auto& [name, hash] : table)
    if (!entries.count(name) && !add(hash)) return fail(lastLine, "the sizes add up to more than 2^63-1 bytes");
  for (auto& [name, hash] : entries) table[name] = std::move(hash);
  return result;
}

std::vector<std::string> ParseDlcTxt(const std::optional<std::string>& text, boot::NameSet& names) {
  std::vector<std::string> refused;
  if (!text) return refused;
  for (const std::string& line : ToStringArray(*text)) {
    std::string name = Trim(line);
    if (name.empty()) continue;
    if (IsSafeFileName(name))
      names.insert(name);
    else
      refused.push_back(name);
  }
  return refused;
}

}  // namespace installer
