// Cache keys: the query a request to the content server carries so that every
// cache between the device and the origin (a CDN edge, a proxy) keeps one copy per
// content. A resource file or patch is asked for by the MD5 its list gives
// ("?md5=<digest>"), a manifest by the version text it belongs to ("?v=<text>"), so
// an edge's copy of an earlier release is never answered for the new one, and a
// manifest is never paired with another release's version. Static servers ignore
// the query. Keys can be switched off for a server that refuses queries.
//
// Thread safety: Enable on the main thread before downloads start; the rest from
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace boot {

class CacheKeys {
 public:
  // Turns the keys on (the default) or off for later requests.
  static void Enable(bool on);
  static bool enabled();

  // "?md5=<md5>", escaped; "" when keys are off or `md5` is empty.
  static std::string ForContent(std::string_view md5);
  // "?v=<versionText>" with the text trimmed of surrounding white space and
  // escaped; "" when keys are off or the text is empty.
  static std::string ForVersion(std::string_view versionText);
};

}  // namespace boot
