// Readers of "files.txt" (name|md5|size per line) and "dlc.txt" (one name per line)
// into the manifest tables, and the test that a name from them can be a file of the
// data directory.
//
// A files.txt line with fewer than three fields, a size that is not a decimal
// 64-bit integer, or a name that is not a safe file name makes the whole text
// malformed, and so do sizes whose sum does not fit a signed 64-bit integer: the
// table is then left exactly as it was.
//
// Thread safety: pure functions over the tables given; safe from any thread as long
// as no other thread touches those tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boot/file_hash.h"
#include "engine/core/status.h"

namespace installer {

// The data directory's record that an update is replacing files ("version.txt"
// is written only when it is done).
inline constexpr std::string_view kUpdateMarkerName = "update_in_progress.txt";

// The data directory's scratch folder of delta updates (patches and rebuilt files).
inline constexpr std::string_view kPatchFolderName = ".patches";

// The longest name the data directory can take: a file system stores 255 bytes in
// one path component, and a download is first written under its name followed by
// ".downloading".
inline constexpr std::size_t kMaxFileNameBytes = 255 - std::string_view(".downloading").size();

// True when `name` is a plain file name that stays directly inside the data
// directory and can be stored there: 1 to kMaxFileNameBytes bytes, not "." or "..",
// no "/", "\" or control characters, none of the data directory's own files
// ("version.txt", the update marker, the launch record) or folders ("log",
// "android", ".previous", the patch folder), and not a
// partial download (".downloading").
bool IsSafeFileName(std::string_view name);

struct ManifestResult {
  engine::Status status;    // ok, or what was wrong with the text
  std::size_t badLine = 0;  // 1-based line (as ToStringArray numbers entries) of a failure
  // Names in the order in which they first appear (only when ok).
  std::vector<std::string> order;
};

// Parses a files.txt text into `table`: each entry set (a later line of the same
// name wins). A missing text adds nothing. On a malformed text `table` is unchanged.
ManifestResult ParseFilesTxt(const std::optional<std::string>& text, boot::FileHashMap& table);

// Adds every trimmed, non-empty line of a dlc.txt text to `names`; returns the lines
// that were refused because they are no safe file name.
std::vector<std::string> ParseDlcTxt(const std::optional<std::string>& text, boot::NameSet& names);

// Parses a size field: optional surrounding white space, an optional sign, decimal
// digits that fit a signed 64-bit integer. nullopt otherwise.
std::optional<std::int64_t> ParseSize(std::string_view field);

// The first `count` fields of a line of '|'-separated fields (views into `line`);
// fewer when the line has fewer, and whatever follows the count-th field ignored.
std::vector<std::string_view> SplitFields(std::string_view line, std::size_t count);

}  // namespace installer
