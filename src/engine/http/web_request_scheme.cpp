/*
 * Keeps a process-wide map from lower-case scheme to reader, guarded by one mutex. Registration
 * and lookup both pass the scheme through Lower, so "JAR:" and "jar:" reach the same entry.
 */
#include "engine/http/web_request_scheme.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "engine/http/web_request_jar.h"

namespace engine {
namespace {

struct Readers {
  std::mutex lock;
  std::map<std::string, SchemeReader> byScheme{{"jar", OpenJarStream}};
};

Readers& State() {
  static Readers* readers = new Readers;  // used by the request thread until exit
  return *readers;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void RegisterSchemeReader(const std::string& scheme, SchemeReader reader) {
  Readers& r = State();
  std::lock_guard lock(r.lock);
  if (reader) {
    r.byScheme[Lower(scheme)] = std::move(reader);
  } else {
    r.byScheme.erase(Lower(scheme));
  }
}

SchemeReader FindSchemeReader(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return {};
  Readers& r = State();
  std::lock_guard lock(r.lock);
  auto it = r.byScheme.find(Lower(url.substr(0, colon)));
  // Returns a copy made under the lock, so the caller runs the reader without holding it, and
  // replacing or removing the entry meanwhile does not disturb that call.
  return it == r.byScheme.end() ? SchemeReader{} : it->second;
}

}  // namespace engine
