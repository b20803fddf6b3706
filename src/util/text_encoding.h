// Text decoding rules shared by the file and digest helpers: lenient UTF-8
// decoding, decoding after a Unicode byte-order mark, and the one-byte-per-UTF-16
// code unit ASCII form that digests of text are taken over.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace util {

// `bytes` decoded as UTF-8: valid sequences are kept, and each maximal invalid
// subsequence becomes U+FFFD. The result is valid UTF-8.
std::string DecodeUtf8(std::string_view bytes);

// `bytes` decoded as text: a leading byte-order mark of UTF-8, UTF-16 (LE, BE) or
// UTF-32 (LE, BE) selects that encoding and is dropped; anything else is UTF-8.
// Returns valid UTF-8 (unpaired surrogates and invalid units become U+FFFD).
std::string DecodeText(std::string_view bytes);

// The ASCII form of UTF-8 text: each UTF-16 code unit below 128 gives that byte
// and every other code unit gives '?', so a character beyond the Basic
// Multilingual Plane gives "??" and an invalid sequence (one U+FFFD) gives '?'.
std::string AsciiBytes(std::string_view text);

}  // namespace util
