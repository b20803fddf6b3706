// UTF-8 text as the voice bridge's byte form decodes it: every ill-formed sequence
// becomes U+FFFD, one replacement per maximal ill-formed subpart (the Unicode
// standard's recommended practice), so the result is always well-formed UTF-8.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

namespace sdk {

// The bytes with every ill-formed sequence replaced by U+FFFD (EF BF BD).
std::string WellFormedUtf8(std::string_view bytes);

}  // namespace sdk
