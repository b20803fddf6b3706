// Reading the length of a RIFF/WAVE audio file, for the stand-in voice SDK's
// recordings and playback.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

namespace sdk {

// Bytes of a file of at most `limit` bytes; false with `error` set when it cannot
// be read or is larger.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string* bytes, std::string* error);

// The playing time in seconds of WAVE bytes (data chunk size over byte rate);
// false with `error` set when they are not a well-formed WAVE file. Never reads
// past the bytes.
bool WavSeconds(std::string_view bytes, double* seconds, std::string* error);

}  // namespace sdk
