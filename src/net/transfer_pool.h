// The process's one download engine: a thread that runs every pooled transfer in
// one libcurl multi handle, so that the threaded downloads (the installer's, the
// bundle manager's) share kept connections, multiplex over HTTP/2 where the server
// offers it over TLS, and load the trust store once (libcurl's CA cache lives in
// the multi handle). TLS sessions and name lookups are shared with every other
// transfer too (engine/http/shared_session.h).
//
// Per host ("scheme://host:port") at most ConnectionCap() connections are open, and
// as many transfers run at once: one per connection while the host speaks HTTP/1.x,
// up to engine::http::StreamLimit() once a transfer to it ended over HTTP/2. Further
// transfers wait in the order they were submitted; their deadlines (HttpTransfer's
// limits) start when they run.
//
// The head and body callbacks of a transfer run on the pool's thread and must not
// block; `done` runs on a callback thread (net/callback_threads.h), where it may.
//
// Thread safety: every member may be called from any thread, callbacks included.
#pragma once

#include <functional>
#include <string>

#include "engine/core/status.h"
#include "net/http_transfer.h"

namespace net {

// The most connections the pool keeps open to one host.
inline constexpr int kMaxPooledConnections = 8;

// min(kMaxPooledConnections, engine::http::DefaultConnectionLimit()).
int ConnectionCap();

// Runs `transfer` (its handle set up for `url`, HttpTransfer's callbacks in place) in
// the pool;
// once it ends, its handle is out of the pool and `done` gets what HttpTransfer::Run
// would have returned. `transfer` must live until then. Throws std::system_error
// when the pool's thread cannot start.
void RunPooled(HttpTransfer& transfer, const std::string& url, std::function<void(engine::Status)> done);

}  // namespace net
