// Readers for address schemes that the web request serves without libcurl, such as
// "jar:file://PACKAGE!/ENTRY" (a file inside a zip, the way an Android application
// package is read). A reader opens a stream for an address; the engine's web request
// thread then reads it in blocks, like a response body.
//
// Thread safety: RegisterSchemeReader and FindSchemeReader may be called from any
// thread. A stream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// An open body to read, as a scheme reader hands it over.
class SchemeStream {
 public:
  virtual ~SchemeStream() = default;
  // The body's length in bytes, or -1 when unknown.
  virtual std::int64_t size() const = 0;
  // Reads up to `capacity` bytes into `out`; returns the count, 0 at the end.
  // Throws std::runtime_error ("failed to read '<address>': <reason>") on failure.
  virtual std::size_t Read(std::uint8_t* out, std::size_t capacity) = 0;
};

// Opens an address; throws std::runtime_error ("failed to open '<address>':
// <reason>") when it cannot. The caller owns the stream.
using SchemeReader = std::function<std::unique_ptr<SchemeStream>(const std::string& url)>;

// Serves addresses whose scheme (the text before the first ':', compared without
// case) is `scheme` with `reader`, replacing an earlier reader of that scheme; an
// empty reader removes it. "jar" is registered from the start with OpenJarStream.
void RegisterSchemeReader(const std::string& scheme, SchemeReader reader);

// The reader that serves `url`, or an empty function when its scheme has none.
SchemeReader FindSchemeReader(const std::string& url);

}  // namespace engine
