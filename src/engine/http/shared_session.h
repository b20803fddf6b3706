// The name-resolution and TLS-session cache every libcurl transfer of the process
// shares, so that a host is looked up once and a TLS connection to it after the
// first resumes its session (an abbreviated handshake) whichever client or thread
// makes it.
//
// Thread safety: SharedSession may be called from any thread; the handle locks
// itself around each use.
#pragma once

#include <curl/curl.h>

namespace engine::http {

// The process's share handle (DNS results and TLS sessions), made on first use and
// kept until the process ends.
CURLSH* SharedSession();

}  // namespace engine::http
