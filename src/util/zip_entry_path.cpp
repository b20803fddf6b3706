/*
 * Replays the components of a name on a stack of string views to find where it ends up below a
 * target directory. Both public functions share Walk: ResolveEntryName starts from an empty stack
 * and joins what is left, while LinkStaysInside starts from the folder that holds the link. The
 * views point into the caller's strings, so the joined result is copied into its own string.
 */
#include "util/zip_entry_path.h"

#include <vector>

#include "engine/core/status.h"

namespace util {
namespace {

constexpr std::string_view kOperation = "extract";

bool HasDrivePrefix(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Applies the components of `path` ("/" or "\" separated) to `stack`; returns
// false if a ".." step would leave the root.
bool Walk(std::string_view path, std::vector<std::string_view>& stack) {
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      // The check is made at each step, not at the end: "a/../../b" is refused at its second ".."
      // although a later component follows.
      if (stack.empty()) return false;
      stack.pop_back();
    } else if (!part.empty() && part != ".") {
      stack.push_back(part);
    }
    pos = end + 1;
  }
  return true;
}

}  // namespace

EntryPath ResolveEntryName(std::string_view name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
    engine::Fail(kOperation, name, "the entry's path is absolute");
  if (HasDrivePrefix(name)) engine::Fail(kOperation, name, "the entry's path starts with a drive");
  std::vector<std::string_view> stack;
  if (!Walk(name, stack)) engine::Fail(kOperation, name, "the entry's path leads outside the target directory");
  EntryPath result;
  result.directory = !name.empty() && (name.back() == '/' || name.back() == '\\');
  for (std::string_view part : stack) {
    if (!result.relative.empty()) result.relative.push_back('/');
    result.relative.append(part);
  }
  if (!result.directory && result.relative.empty()) engine::Fail(kOperation, name, "the entry names no file");
  return result;
}

bool LinkStaysInside(std::string_view linkRelative, std::string_view target) {
  if (target.empty() || target.front() == '/' || target.front() == '\\' || HasDrivePrefix(target)) return false;
  std::vector<std::string_view> stack;
  // A resolved path holds no ".." step, so this walk cannot fail. For a link "a/b", the target
  // "../c" then ends at "c", while "../../c" climbs out.
  Walk(linkRelative, stack);
  if (!stack.empty()) stack.pop_back();  // the link's own name; its target is relative to its folder
  return Walk(target, stack);
}

}  // namespace util
