// The version text ("package|asset") and the line splitting shared by the three
// installer files: fields are cut at every "|", trimmed of white space and
// lower-cased; versions are compared for equality only.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// Cuts at every carriage return and every line feed, each a separator on its own;
// empty entries are kept (so "a\r\nb" gives "a", "", "b").
std::vector<std::string> ToStringArray(std::string_view s);

// `s` without surrounding white space (space, tab, CR, LF, VT, FF).
std::string Trim(std::string_view s);

// Field `index` (0: package, 1: asset) of a version text, trimmed and lower-cased;
// nullopt when the text is missing or has no such field.
std::optional<std::string> VersionField(const std::optional<std::string>& text, int index);

// True when the text has both a package and an asset field.
bool HasBothVersions(const std::optional<std::string>& text);

// True when a package version can name a file: not empty, and without "/", "\",
// ".." or control characters (DEL included).
bool IsSafePackageVersion(std::string_view version);

}  // namespace installer
