// Reading the length of a RIFF/WAVE audio file, for the stand-in voice SDK's
// recordings and playback.
//
// Thread safety: any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace engine::standin {

// Reads into `*bytes` a file of at most `limit` bytes; a failure with the reason
// alone when it cannot be read or is larger.
engine::Status ReadSmallFile(const std::string& path, std::size_t limit, std::string* bytes);

// Sets `*seconds` to the playing time of WAVE bytes (data chunk size over byte
// rate); a failure with the reason alone when they are not a well-formed WAVE file.
// Never reads past the bytes.
engine::Status WavSeconds(std::string_view bytes, double* seconds);

}  // namespace engine::standin
