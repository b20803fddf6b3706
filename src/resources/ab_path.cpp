// Bundle names, asset names and bundle file names.
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "resources/resource_manager.h"
#include "util/helper_manager.h"

namespace resources {
namespace {

// Entries are not erased here, and an unordered_map keeps its elements in place when it rehashes,
// so the references GetABPath returns stay valid as more paths are added.
std::unordered_map<std::string, ABPath>& AbPathDict() {
  static auto* dict = new std::unordered_map<std::string, ABPath>;
  return *dict;
}

// Shared by ConcatString; created once with room for 256 characters.
std::string& StringBuilder() {
  // The buffer keeps its capacity between calls. ConcatString clears it before appending, so it
  // must never be handed out by reference: an argument that aliased it would be wiped first.
  static std::string* builder = [] {
    auto* s = new std::string;
    s->reserve(256);
    return s;
  }();
  return *builder;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Splits at the last slash and remembers the result: "UI/Icons/Main" gives the bundle "ui_icons"
// and the asset "Main", whose case is kept. The key is the path as given, so two spellings that
// differ in case get separate entries.
const ABPath& ResourceManager::GetABPath(const std::string& path) {
  auto& dict = AbPathDict();
  if (auto it = dict.find(path); it != dict.end()) return it->second;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    throw std::invalid_argument("failed to split path '" + path + "': it has no '/' between bundle and asset");
  ABPath p;
  p.abname = path.substr(0, slash);
  std::replace(p.abname.begin(), p.abname.end(), '/', '_');
  std::transform(p.abname.begin(), p.abname.end(), p.abname.begin(), Lower);
  p.assetname = path.substr(slash + 1);
  p.abnameHash = GetABNameHash(p.abname);
  return dict.emplace(path, std::move(p)).first->second;
}

// The digest depends on case, so callers that want the same file name must pass the same, normally
// lowercased, bundle name.
std::string ResourceManager::GetABNameHash(const std::string& abname) {
  return ConcatString(util::HelperManager::md5hexdigest(abname), ".ab");
}

std::string ResourceManager::ConcatString(const std::string& a, const std::string& b) {
  std::string& s = StringBuilder();
  s.clear();
  s.append(a).append(b);
  return s;
}

std::string ResourceManager::ConcatString(const std::string& a, const std::string& b, const std::string& c) {
  std::string& s = StringBuilder();
  s.clear();
  s.append(a).append(b).append(c);
  return s;
}

std::string ResourceManager::ConcatString(const std::string& a, const std::string& b, const std::string& c,
                                          const std::string& d) {
  std::string& s = StringBuilder();
  s.clear();
  s.append(a).append(b).append(c).append(d);
  return s;
}

bool ResourceManager::IsCacheAB(const std::string& abname) {
  // The prefix counts only at position 0, so "ui_effect_hit" is not matched by "effect_" and needs
  // its own entry.
  for (const char* prefix : {"model_", "effect_", "ui_effect_", "map_", "audio_"})
    if (abname.rfind(prefix, 0) == 0) return true;
  return false;
}

// Accepts a single path component only. Just the exact names "." and ".." are refused, so "a..b"
// passes; an embedded null is refused because it would cut the name short in C file calls.
bool ResourceManager::IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace resources
