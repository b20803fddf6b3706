// Reading "jar:file://PATH!/ENTRY" addresses: the entry ENTRY of the zip archive at
// PATH, as an Android application package's files are addressed
// ("jar:file:///data/app/x/base.apk!/assets/version.txt").
//
// Thread safety: every function may be called from any thread; a stream is used by
// one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "engine/http/web_request_scheme.h"

namespace engine {

// Opens the entry named by a jar address for reading; its size is the entry's
// uncompressed size. Throws std::runtime_error ("failed to open '<address>':
// <reason>") for a malformed address, a missing or unreadable archive, or a missing
// entry. The caller owns the stream.
std::unique_ptr<SchemeStream> OpenJarStream(const std::string& url);

}  // namespace engine
