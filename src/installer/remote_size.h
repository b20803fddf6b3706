// GetRemoteFileSize: the announced length of a resource on a server, asked with a
// HEAD request (10000 ms for the response head, 10000 ms of silence at most).
//
// Thread safety: safe from any thread; blocks the caller until the answer.
#pragma once

#include <cstdint>
#include <string>

namespace installer {

// The Content-Length of the HEAD response, or -1 when it announces none, or after
// logging "message=" and the reason on any failure (no connection, time-out, an
// HTTP error status).
std::int64_t GetRemoteFileSize(const std::string& url);

}  // namespace installer
