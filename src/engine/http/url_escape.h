// Escaping of names that become part of an address: a file name asked of a server
// must reach it as exactly one path segment, whatever bytes it holds.
//
// Thread safety: pure function, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// `name` as one URL path segment (RFC 3986): letters, digits, "-", ".", "_" and "~"
// stay, every other byte (a "/" too) becomes "%XX" of its value, so a UTF-8 name is
// escaped byte by byte. Throws std::bad_alloc when out of memory.
std::string EscapePathSegment(std::string_view name);

}  // namespace engine
