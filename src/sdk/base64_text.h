// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the voice
// bridge's text form.
//
// Thread safety: any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sdk {

// The Base64 text of the bytes.
std::string EncodeBase64(std::string_view bytes);

// The bytes of a Base64 text, or nothing when it is not valid Base64. Spaces,
// tabs, carriage returns and line feeds are skipped; what remains must be whole
// groups of four characters of the alphabet, with "=" only as the last one or two.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace sdk
