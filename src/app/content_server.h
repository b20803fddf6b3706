// The embedded content server behind `conch serve`: serves the regular files below
// a folder over HTTP/1.1 with keep-alive, on one event loop per thread (each on a
// socket of its own on the port), so idle connections and slow clients hold no
// thread. It answers GET and HEAD (405 otherwise) with a Content-Length on every
// answer, "Accept-Ranges: bytes", a strong ETag and Last-Modified, one byte range
// per request (206; 416 with "bytes */N" when the range misses the file; the whole
// file when If-Range names another version), 400 for a head that breaks the message
// syntax (see HeadFault) and for a path that is malformed or climbs out of the
// folder, plain or percent-encoded, and 404 for anything that is not a regular file
// below it (a link that leads out of the folder, or an absolute one, included). A file that ends early while it is sent closes the connection. When the
// connections pass seven eighths of the open-file limit, the ones idle longest are
// shed; one given up while the client may still be sending is drained first
// (LingeringCloser). It listens with a backlog of 1024 and TCP_NODELAY, and writes one access
// line per finished request ("<client> <method> <target as sent> <status> <body
// bytes sent>") to the given stream.
//
// Thread safety: construct and destroy on one thread; port() may be called from
// any thread. The access lines are written from the server's threads.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace app {

class ConnectionPacer;

class ContentServer {
 public:
  struct Options {
    std::filesystem::path root;      // the folder served; must exist
    std::string host = "127.0.0.1";  // a numeric address or a host name
    int port = 0;                    // 0: a free port
    double bytesPerSecond = 0;       // pace of each response; 0: unpaced
    std::FILE* accessLog = stdout;   // where access lines go; nullptr: none
  };

  // Listens and serves. Throws std::runtime_error ("failed to listen on '<host>:<port>':
  // <reason>") when the address cannot be bound, and for a root that is not a folder.
  explicit ContentServer(Options options);
  // Stops listening, ends paced responses and closes every connection.
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  // The port it listens on.
  int port() const { return port_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace app
