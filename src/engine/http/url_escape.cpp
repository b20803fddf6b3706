#include "engine/http/url_escape.h"

#include <climits>
#include <memory>
#include <new>

#include <curl/curl.h>

namespace engine {

std::string EscapePathSegment(std::string_view name) {
  if (name.empty()) return {};
  if (name.size() > static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc();
  // libcurl keeps exactly the unreserved characters and ignores the handle.
  std::unique_ptr<char, void (*)(void*)> escaped(curl_easy_escape(nullptr, name.data(), static_cast<int>(name.size())),
                                                 curl_free);
  if (!escaped) throw std::bad_alloc();
  return escaped.get();
}

}  // namespace engine
