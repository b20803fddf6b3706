/*
 * Serves files through libmicrohttpd, whose worker threads call Handle for each request.
 * FileAnswer decodes the path, resolves it below the root, opens the file and applies the range;
 * Handle then logs and queues the response. An unpaced body is sent from the file descriptor,
 * while a paced one is pulled through ReadPaced, which suspends its connection in the shared
 * ConnectionPacer while it is ahead of the rate. On shutdown the pacer must be closed before the
 * daemon stops.
 */
#include "app/content_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/connection_pacer.h"
#include "app/serve_request.h"
#include "engine/core/status.h"

namespace app {

namespace fs = std::filesystem;

// Handle receives this as its closure pointer, so it must stay alive at the same address until the
// daemon has stopped.
struct ContentServer::Impl {
  fs::path root;
  double bytesPerSecond = 0;
  std::FILE* accessLog = nullptr;
  std::unique_ptr<ConnectionPacer> pacer;  // only when paced
};

namespace {

constexpr int kBacklog = 1024;
constexpr std::size_t kBlock = 16 * 1024;

// The file below `root` that a decoded request path names, or empty when it names
// none (a missing file, a folder, or a link that leads out of the root).
fs::path Resolve(const fs::path& root, const std::string& relative) {
  std::error_code ec;
  // Links are followed before the comparison, so one that leads outside shows up as a parent step:
  // with root /srv, a link to /etc/x gives ../etc/x. A missing file passes here and fails at open.
  fs::path file = fs::weakly_canonical(root / relative, ec);
  if (ec) return {};
  fs::path rel = file.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return {};
  return file;
}

// One paced response body: the bytes [first, first + length) of an open file.
struct PacedBody {
  ConnectionPacer* pacer;
  MHD_Connection* connection;
  int fd;
  std::uint64_t first;
  double bytesPerSecond;
  ConnectionPacer::Clock::time_point started = ConnectionPacer::Clock::now();
};

// Sends a block once `pos` bytes are due (pos / rate seconds after the start),
// and suspends the connection until then otherwise.
ssize_t ReadPaced(void* cls, std::uint64_t pos, char* buf, std::size_t max) {
  auto* body = static_cast<PacedBody*>(cls);
  // At 1000 bytes per second, position 0 is due at once and position 16384 is due 16.384 s after
  // the start.
  const auto due = body->started + std::chrono::duration_cast<ConnectionPacer::Clock::duration>(
                                       std::chrono::duration<double>(static_cast<double>(pos) / body->bytesPerSecond));
  if (ConnectionPacer::Clock::now() < due) {
    // Returning 0 without suspending would make the server call again in a busy loop. Once
    // resumed, it asks for the same position again. A closing pacer refuses, which ends the
    // response with an error.
    return body->pacer->Suspend(body->connection, due) ? 0 : MHD_CONTENT_READER_END_WITH_ERROR;
  }
  const ssize_t n = pread(body->fd, buf, std::min(max, kBlock), static_cast<off_t>(body->first + pos));
  // The length was already announced, so a file that shrank meanwhile must end in an error, not in
  // a short body.
  return n > 0 ? n : MHD_CONTENT_READER_END_WITH_ERROR;
}

void FreePaced(void* cls) {
  auto* body = static_cast<PacedBody*>(cls);
  // The server calls this when the response is released, whether it was sent in full or broken
  // off, so the descriptor lives as long as the body.
  close(body->fd);
  delete body;
}

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  char host[NI_MAXHOST] = "-";
  if (info != nullptr && info->client_addr != nullptr) {
    const socklen_t len = info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    // Numeric form only, so an access line never waits for a reverse name lookup.
    if (getnameinfo(info->client_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) std::strcpy(host, "-");
  }
  return host;
}

// What one request is answered with.
struct Answer {
  unsigned status = MHD_HTTP_OK;
  MHD_Response* response = nullptr;
  std::uint64_t bytes = 0;
};

Answer TextAnswer(unsigned status, const char* text) {
  Answer a;
  a.status = status;
  a.bytes = std::strlen(text);
  // The persistent mode neither copies nor frees the text, so callers must pass storage that
  // outlives the response, such as a string literal.
  a.response = MHD_create_response_from_buffer(a.bytes, const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(a.response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
  return a;
}

Answer FileAnswer(ContentServer::Impl& server, MHD_Connection* connection, const char* url) {
  const std::optional<std::string> relative = DecodeRequestPath(url);
  if (!relative) return TextAnswer(MHD_HTTP_BAD_REQUEST, "bad request path\n");
  const fs::path file = Resolve(server.root, *relative);
  const int fd = file.empty() ? -1 : open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // The open descriptor is examined, not the path, so type and size belong to the file that is
  // sent even if the path is replaced meanwhile.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) close(fd);
    return TextAnswer(MHD_HTTP_NOT_FOUND, "not found\n");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const char* rangeHeader = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE);
  RangeRequest range = ParseRange(rangeHeader != nullptr ? rangeHeader : "", size);
  if (range.kind == RangeRequest::Kind::kWhole) range.length = size;

  Answer a;
  if (range.kind == RangeRequest::Kind::kUnsatisfiable) {
    close(fd);
    a = TextAnswer(MHD_HTTP_RANGE_NOT_SATISFIABLE, "range not satisfiable\n");
  } else {
    a.status = range.kind == RangeRequest::Kind::kPart ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK;
    a.bytes = range.length;
    // From here the response owns the descriptor: FreePaced closes it on the paced path,
    // libmicrohttpd on the other. An empty body has nothing to pace.
    if (server.bytesPerSecond > 0 && range.length > 0) {
      auto* body = new PacedBody{server.pacer.get(), connection, fd, range.first, server.bytesPerSecond};
      a.response = MHD_create_response_from_callback(range.length, kBlock, ReadPaced, body, FreePaced);
    } else {
      a.response = MHD_create_response_from_fd_at_offset64(range.length, fd, range.first);
    }
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
  }
  // Done for the 416 answer too, which tells the client the file size; an empty string means no
  // header.
  const std::string contentRange = ContentRange(range, size);
  if (!contentRange.empty()) MHD_add_response_header(a.response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
  return a;
}

MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char* version,
                  const char* uploadData, std::size_t* uploadDataSize, void** requestState) {
  auto& server = *static_cast<ContentServer::Impl*>(cls);
  const bool known = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
  Answer a;
  if (known) {
    a = FileAnswer(server, connection, url);
  } else {
    a = TextAnswer(MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n");
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  }
  if (a.response == nullptr) return MHD_NO;
  if (server.accessLog != nullptr) {
    // The byte count is the announced body length, so a HEAD request logs the same figure as a
    // GET.
    std::fprintf(server.accessLog, "%s %s %s %u %llu\n", ClientAddress(connection).c_str(), method, url, a.status,
                 static_cast<unsigned long long>(a.bytes));
    std::fflush(server.accessLog);
  }
  const MHD_Result queued = MHD_queue_response(connection, a.status, a.response);
  // Queueing took its own reference; this drops only the handler's, and the body lives on until it
  // has been sent.
  MHD_destroy_response(a.response);
  return queued;
}

// Hands the request path over as sent: it is decoded by DecodeRequestPath, which
// refuses an encoded NUL instead of cutting the name at it.
std::size_t KeepEscaped(void* cls, MHD_Connection* connection, char* text) { return std::strlen(text); }

// A listening socket on host:port with TCP_NODELAY (inherited by every accepted
// connection) and a deep backlog.
int Listen(const std::string& host, int port) {
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
    throw engine::Error("failed to listen on '" + where + "': " + gai_strerror(rc));
  }
  int error = 0;
  int fd = -1;
  // Stops at the first address that can be bound, so a name with several addresses still yields
  // one socket. If none works, the last failure is reported.
  for (addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, kBacklog) != 0) {
      // Saved before close, which may overwrite errno.
      error = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) throw engine::Error("failed to listen on '" + where + "': " + std::strerror(error));
  return fd;
}

int BoundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  // With port 0 the system picks the port, so the real one is read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(addr).sin6_port
                                          : reinterpret_cast<sockaddr_in&>(addr).sin_port);
}

// Connections the open-file limit allows: each holds its socket and a file.
unsigned ConnectionLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 4096;
  // Sets 64 descriptors aside and counts two per connection: a limit of 1024 gives (1024 - 64) / 2
  // = 480.
  return static_cast<unsigned>(std::clamp<rlim_t>((limit.rlim_cur - 64) / 2, 64, 16384));
}

}  // namespace

ContentServer::ContentServer(Options options) : impl_(std::make_unique<Impl>()) {
  std::error_code ec;
  if (!fs::is_directory(options.root, ec)) {
    throw engine::Error("failed to serve '" + options.root.string() + "': not a folder");
  }
  // Resolve compares this with link-free paths, so a root that is itself reached through a link
  // would match no file unless resolved here.
  impl_->root = fs::canonical(options.root);
  impl_->bytesPerSecond = options.bytesPerSecond;
  impl_->accessLog = options.accessLog;
  if (options.bytesPerSecond > 0) impl_->pacer = std::make_unique<ConnectionPacer>();

  const int fd = Listen(options.host, options.port);
  port_ = BoundPort(fd);
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME,
                             0, nullptr, nullptr, &Handle, impl_.get(), MHD_OPTION_LISTEN_SOCKET, fd,
                             MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, ConnectionLimit(),
                             MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_UNESCAPE_CALLBACK, &KeepEscaped, nullptr,
                             MHD_OPTION_END);
  if (daemon_ == nullptr) {
    close(fd);
    throw engine::Error("failed to listen on '" + options.host + ":" + std::to_string(port_) +
                        "': the HTTP server did not start");
  }
}

ContentServer::~ContentServer() {
  // The daemon must not be stopped while connections are suspended. Close resumes them and refuses
  // new suspensions, but the pacer object is freed only after the workers have ended, since
  // ReadPaced may still call it.
  if (impl_->pacer) impl_->pacer->Close();
  MHD_stop_daemon(daemon_);
  impl_->pacer.reset();
}

}  // namespace app
