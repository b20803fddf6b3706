// File-name wildcards as directory listings know them: '*' matches any run of
// characters (also none) and '?' exactly one character. Every other character,
// '[' and '\' included, matches only itself.
//
// Thread safety: pure function, safe from any thread.
#pragma once

#include <string_view>

namespace util {

// True when the whole of `name` matches `pattern`. Characters are compared as
// UTF-8 code points, so '?' matches one character whatever its length in bytes.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace util
