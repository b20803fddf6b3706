// The files an update replaced, kept in the data directory's ".previous" folder until
// the update has proven itself, so that a failed update can be rolled back.
//
// ".previous/replaced.txt" lists every name the update replaces (its "version.txt"
// too), each with whether a copy was kept ("name|1": the earlier file is moved to
// ".previous/name") or there was none ("name|0": the file was new in the data
// directory, so the package's copy, if any, is the earlier one). The list is written
// by rename before any file moves, so Keep and Restore can be repeated after a kill
// at any point and converge. Files move by rename: the cost is that of the changed
// files' names, not their bytes.
//
// Thread safety: main thread only (plain file calls on the given folder).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

inline constexpr std::string_view kPreviousFolderName = ".previous";

// dataDir + "/.previous".
std::string PreviousFolder(const std::string& dataDir);
bool HasPrevious(const std::string& dataDir);

// Before files of `names` are replaced: lists each name not listed yet (with whether
// it exists in `dataDir`), then moves every listed existing file into the folder. A
// name listed by an earlier, unsettled update keeps its earlier copy. "version.txt"
// is kept too, by copy. Returns, for every name whose copy is now in the folder, its
// path there. Throws engine::Error when the folder cannot be written.
std::map<std::string, std::string> KeepReplaced(const std::string& dataDir, const std::vector<std::string>& names);

// Puts every kept file back and deletes the files that had no earlier copy, then
// flushes the file system. Throws engine::Error when a file cannot be moved back.
void RestorePrevious(const std::string& dataDir);

// Deletes the folder and what it holds; logs when it cannot.
void DiscardPrevious(const std::string& dataDir);

}  // namespace installer
