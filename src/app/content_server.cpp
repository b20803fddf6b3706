#include "app/content_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/connection_pacer.h"
#include "app/connection_shedder.h"
#include "app/lingering_closer.h"
#include "app/serve_request.h"
#include "engine/core/status.h"

namespace app {

namespace fs = std::filesystem;

struct ContentServer::Impl {
  ~Impl() {
    if (rootFd >= 0) close(rootFd);
  }
  int rootFd = -1;  // the served folder
  double bytesPerSecond = 0;
  std::FILE* accessLog = nullptr;
  std::unique_ptr<ConnectionPacer> pacer;  // only when paced
  std::unique_ptr<ConnectionShedder> shedder;
  std::unique_ptr<LingeringCloser> lingering;  // outlives the daemons
  std::vector<MHD_Daemon*> daemons;
};

namespace {

constexpr int kBacklog = 1024;
constexpr std::size_t kBlock = 16 * 1024;             // a paced send
constexpr std::size_t kUnpacedBlock = 64 * 1024;      // an unpaced send
constexpr std::size_t kHeldInMemory = 64 * 1024;      // a body read whole before it is sent
constexpr std::size_t kConnectionMemory = 32 * 1024;  // MHD's default: a larger pool is mapped

// Opens the file that `relative` names below the served folder (`rootFd`), or
// returns -1 with errno set: the kernel refuses any step out of the folder, by ".."
// or by a link, and the open never waits (a named pipe opens at once and is then
// refused for its type, as is anything that is not a regular file).
int OpenBelow(int rootFd, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(syscall(SYS_openat2, rootFd, relative.empty() ? "." : relative.c_str(), &how, sizeof how));
}

// One request, from its first line to its last byte sent. Made by the URI log
// callback, which sees the target as sent.
struct Request {
  std::string target;           // as sent, up to any NUL in it
  const char* raw = nullptr;    // the target in the server's buffer, for its length
  std::string method;           // once the head is in
  unsigned status = 0;          // once answered
  std::uint64_t sent = 0;       // body bytes handed to the connection
  std::uint64_t heldBytes = 0;  // length of an answer held in memory, counted once it is sent
  bool refused = false;         // its head was refused
};

// One connection, from its accept to its close.
struct Socket {
  int fd;
  ConnectionShedder::Slot* slot;
  bool clean = false;  // its last request was answered in full and not refused
};

// One response body: the bytes [first, first + length) of an open file, read as the
// connection can take them, and paced when a pacer is given.
struct FileBody {
  int fd;
  std::uint64_t first;
  std::uint64_t* sent;
  ConnectionPacer* pacer;
  MHD_Connection* connection;
  double bytesPerSecond;
  ConnectionPacer::Clock::time_point started = ConnectionPacer::Clock::now();
};

// Hands the next bytes to the connection. A paced body sends a block once `pos`
// bytes are due (pos / rate seconds after the start) and suspends the connection
// until then otherwise. A file that ends early (cut short while it is sent) or
// fails to read ends the connection at once.
ssize_t ReadBody(void* cls, std::uint64_t pos, char* buf, std::size_t max) {
  auto* body = static_cast<FileBody*>(cls);
  if (body->pacer != nullptr) {
    const auto due =
        body->started + std::chrono::duration_cast<ConnectionPacer::Clock::duration>(
                            std::chrono::duration<double>(static_cast<double>(pos) / body->bytesPerSecond));
    if (ConnectionPacer::Clock::now() < due) {
      return body->pacer->Suspend(body->connection, due) ? 0 : MHD_CONTENT_READER_END_WITH_ERROR;
    }
    max = std::min(max, kBlock);
  }
  const ssize_t n = pread(body->fd, buf, max, static_cast<off_t>(body->first + pos));
  if (n <= 0) return MHD_CONTENT_READER_END_WITH_ERROR;
  *body->sent += static_cast<std::uint64_t>(n);
  return n;
}

void FreeBody(void* cls) {
  auto* body = static_cast<FileBody*>(cls);
  close(body->fd);
  delete body;
}

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  char host[INET6_ADDRSTRLEN] = "-";
  const sockaddr* addr = info != nullptr ? info->client_addr : nullptr;
  if (addr != nullptr && addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, host, sizeof host);
  } else if (addr != nullptr && addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, host, sizeof host);
  }
  return host;
}

Socket* SocketOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<Socket*>(info->socket_context) : nullptr;
}

// What one request is answered with.
struct Answer {
  unsigned status = MHD_HTTP_OK;
  MHD_Response* response = nullptr;
};

Answer TextAnswer(Request& request, unsigned status, const char* text) {
  Answer a;
  a.status = status;
  request.heldBytes = std::strlen(text);
  a.response = MHD_create_response_from_buffer(request.heldBytes, const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(a.response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
  return a;
}

std::string_view Header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value != nullptr ? value : "";
}

Answer FileAnswer(ContentServer::Impl& server, MHD_Connection* connection, Request& request) {
  const std::optional<std::string> relative = DecodeRequestPath(request.target);
  if (!relative) return TextAnswer(request, MHD_HTTP_BAD_REQUEST, "bad request path\n");
  struct stat st {};
  int fd = OpenBelow(server.rootFd, *relative);
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    fd = -1;
    errno = ENOENT;
  }
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE) return TextAnswer(request, MHD_HTTP_SERVICE_UNAVAILABLE, "busy\n");
    return TextAnswer(request, MHD_HTTP_NOT_FOUND, "not found\n");
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const FileVersion version =
      VersionOf(st.st_ino, size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, static_cast<std::int64_t>(std::time(nullptr)));
  RangeRequest range;
  if (IfRangeHolds(Header(connection, MHD_HTTP_HEADER_IF_RANGE), version)) {
    range = ParseRange(Header(connection, MHD_HTTP_HEADER_RANGE), size);
  }
  if (range.kind == RangeRequest::Kind::kWhole) range.length = size;

  Answer a;
  if (range.kind == RangeRequest::Kind::kUnsatisfiable) {
    close(fd);
    a = TextAnswer(request, MHD_HTTP_RANGE_NOT_SATISFIABLE, "range not satisfiable\n");
  } else {
    a.status = range.kind == RangeRequest::Kind::kPart ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK;
    const bool paced = server.bytesPerSecond > 0;
    if (!paced && range.length <= kHeldInMemory && request.method == MHD_HTTP_METHOD_GET) {
      // A small body is read at once and goes out with the head in one send; the
      // file is closed before it is sent.
      char* bytes = static_cast<char*>(std::malloc(std::max<std::size_t>(range.length, 1)));
      const ssize_t n = bytes != nullptr ? pread(fd, bytes, range.length, static_cast<off_t>(range.first)) : -1;
      close(fd);
      if (n != static_cast<ssize_t>(range.length)) {  // cut short since it was opened: end the connection
        std::free(bytes);
        return {};
      }
      request.heldBytes = range.length;
      a.response = MHD_create_response_from_buffer(range.length, bytes, MHD_RESPMEM_MUST_FREE);
    } else {
      auto* body = new FileBody{fd,         range.first,          &request.sent, paced ? server.pacer.get() : nullptr,
                                connection, server.bytesPerSecond};
      a.response =
          MHD_create_response_from_callback(range.length, paced ? kBlock : kUnpacedBlock, ReadBody, body, FreeBody);
    }
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_ETAG, version.etag.c_str());
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_LAST_MODIFIED, version.lastModified.c_str());
  }
  const std::string contentRange = ContentRange(range, size);
  if (!contentRange.empty()) MHD_add_response_header(a.response, MHD_HTTP_HEADER_CONTENT_RANGE, contentRange.c_str());
  return a;
}

MHD_Result CollectField(void* cls, MHD_ValueKind, const char* name, const char* value) {
  static_cast<std::vector<HeaderField>*>(cls)->push_back({name, value != nullptr ? value : ""});
  return MHD_YES;
}

// What the head of `request` earns before any file is looked at (0: sound).
unsigned CheckHead(MHD_Connection* connection, const Request& request, const char* version) {
  std::vector<HeaderField> fields;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectField, &fields);
  // The target runs in the server's buffer up to the space before the version, which
  // the server has cut to a NUL; a NUL before that was sent as part of the target.
  std::size_t length = request.target.size();
  if (request.raw != nullptr && version > request.raw &&
      static_cast<std::size_t>(version - request.raw) <= kConnectionMemory) {
    length = static_cast<std::size_t>(version - 1 - request.raw);
  }
  return HeadFault(request.target, length, version, fields);
}

// Notes the request on the server's first call (once its head is in) and answers it
// on a later one, once any body is read and dropped: an answer queued on the first
// call would make the server close the connection after it.
MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url, const char* method, const char* version,
                  const char* uploadData, std::size_t* uploadDataSize, void** requestState) {
  auto& server = *static_cast<ContentServer::Impl*>(cls);
  auto* request = static_cast<Request*>(*requestState);
  if (request == nullptr) return MHD_NO;  // every request line passes NoteRequest first
  if (request->method.empty()) {
    request->method = method;
    if (Socket* socket = SocketOf(connection)) server.shedder->Busy(socket->slot);
    const unsigned fault = CheckHead(connection, *request, version);
    if (fault == 0) return MHD_YES;
    request->refused = true;
    Answer a = TextAnswer(*request, fault,
                          fault == MHD_HTTP_URI_TOO_LONG                      ? "request target too long\n"
                          : fault == MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE ? "header field too large\n"
                                                                              : "bad request\n");
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_CONNECTION, "close");
    request->status = a.status;
    const MHD_Result queued = MHD_queue_response(connection, a.status, a.response);
    MHD_destroy_response(a.response);
    return queued;
  }
  if (*uploadDataSize != 0) {
    *uploadDataSize = 0;
    return MHD_YES;
  }
  if (request->status != 0) return MHD_YES;  // answered
  Answer a;
  if (request->method == MHD_HTTP_METHOD_GET || request->method == MHD_HTTP_METHOD_HEAD) {
    a = FileAnswer(server, connection, *request);
  } else {
    a = TextAnswer(*request, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n");
    MHD_add_response_header(a.response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  }
  if (a.response == nullptr) return MHD_NO;
  request->status = a.status;
  const MHD_Result queued = MHD_queue_response(connection, a.status, a.response);
  MHD_destroy_response(a.response);
  return queued;
}

void* NoteRequest(void*, const char* uri, MHD_Connection*) {
  auto* request = new Request;
  request->target = uri;
  request->raw = uri;
  return request;
}

// Writes the access line of a finished request (the body bytes actually handed to the
// connection) and frees it.
void FinishRequest(void* cls, MHD_Connection* connection, void** requestState, MHD_RequestTerminationCode how) {
  auto& server = *static_cast<ContentServer::Impl*>(cls);
  auto* request = static_cast<Request*>(*requestState);
  if (request == nullptr) return;
  *requestState = nullptr;
  if (Socket* socket = SocketOf(connection)) {
    server.shedder->Idle(socket->slot);
    socket->clean = how == MHD_REQUEST_TERMINATED_COMPLETED_OK && !request->method.empty() && !request->refused;
  }
  if (server.accessLog != nullptr && request->status != 0) {
    std::uint64_t bytes = request->sent;
    if (request->method != MHD_HTTP_METHOD_HEAD && how == MHD_REQUEST_TERMINATED_COMPLETED_OK)
      bytes += request->heldBytes;
    std::fprintf(server.accessLog, "%s %s %s %u %llu\n", ClientAddress(connection).c_str(), request->method.c_str(),
                 request->target.c_str(), request->status, static_cast<unsigned long long>(bytes));
    std::fflush(server.accessLog);
  }
  delete request;
}

// Registers each connection with the shedder and, when the server gives one up
// while the client may still be sending (a head it refused or could not hold),
// hands a copy of its socket to the lingering closer, so the answer is read before
// the socket closes.
void TrackConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
  auto& server = *static_cast<ContentServer::Impl*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    *socketContext = new Socket{info->connect_fd, server.shedder->Opened(info->connect_fd)};
    return;
  }
  auto* socket = static_cast<Socket*>(*socketContext);
  if (socket == nullptr) return;
  *socketContext = nullptr;
  const bool shed = server.shedder->Closed(socket->slot);
  char byte;
  if (!shed && !socket->clean && recv(socket->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0) {
    const int copy = fcntl(socket->fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) server.lingering->Take(copy);
  }
  delete socket;
}

// Hands the request path over as sent: it is decoded by DecodeRequestPath, which
// refuses an encoded NUL instead of cutting the name at it.
std::size_t KeepEscaped(void* cls, MHD_Connection* connection, char* text) { return std::strlen(text); }

// A listening socket on `addr` with TCP_NODELAY (inherited by every accepted
// connection), a deep backlog and SO_REUSEPORT, so each event loop has a socket
// of its own on the same port; -1 with errno set when it cannot listen.
int ListenOn(const sockaddr* addr, socklen_t length) {
  const int fd = socket(addr->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (bind(fd, addr, length) != 0 || listen(fd, kBacklog) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The first listening socket on host:port.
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
  for (addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
    fd = ListenOn(ai->ai_addr, ai->ai_addrlen);
    if (fd < 0) error = errno;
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

// Connections the open-file limit allows: one descriptor each, with an eighth of the
// limit and a few more kept for the files being sent and the server's own.
std::size_t ConnectionCeiling() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 16384;
  const rlim_t spare = limit.rlim_cur / 8 + 32;
  return limit.rlim_cur > spare + 16 ? static_cast<std::size_t>(limit.rlim_cur - spare) : 16;
}

}  // namespace

ContentServer::ContentServer(Options options) : impl_(std::make_unique<Impl>()) {
  std::error_code ec;
  if (!fs::is_directory(options.root, ec)) {
    throw engine::Error("failed to serve '" + options.root.string() + "': not a folder");
  }
  impl_->rootFd = open(options.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (impl_->rootFd < 0) {
    throw engine::Error("failed to serve '" + options.root.string() + "': " + std::strerror(errno));
  }
  impl_->bytesPerSecond = options.bytesPerSecond;
  impl_->accessLog = options.accessLog;
  if (options.bytesPerSecond > 0) impl_->pacer = std::make_unique<ConnectionPacer>();
  const std::size_t ceiling = ConnectionCeiling();
  impl_->shedder = std::make_unique<ConnectionShedder>(ceiling);
  impl_->lingering = std::make_unique<LingeringCloser>();

  // One event loop per thread, each on its own socket of the port, so the kernel
  // spreads new connections over them and no two loops race for one accept.
  const int first = Listen(options.host, options.port);
  port_ = BoundPort(first);
  sockaddr_storage addr{};
  socklen_t addrLength = sizeof addr;
  getsockname(first, reinterpret_cast<sockaddr*>(&addr), &addrLength);
  const unsigned loops = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
  for (unsigned i = 0; i < loops; ++i) {
    const int fd = i == 0 ? first : ListenOn(reinterpret_cast<sockaddr*>(&addr), addrLength);
    MHD_Daemon* daemon =
        fd < 0 ? nullptr
               : MHD_start_daemon(
                     MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME, 0,
                     nullptr, nullptr, &Handle, impl_.get(), MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_LIMIT,
                     static_cast<unsigned>(ceiling + 64), MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
                     MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_UNESCAPE_CALLBACK,
                     &KeepEscaped, nullptr, MHD_OPTION_URI_LOG_CALLBACK, &NoteRequest, nullptr,
                     MHD_OPTION_NOTIFY_COMPLETED, &FinishRequest, impl_.get(), MHD_OPTION_NOTIFY_CONNECTION,
                     &TrackConnection, impl_.get(), MHD_OPTION_END);
    if (daemon == nullptr) {
      if (fd >= 0) close(fd);
      for (MHD_Daemon* d : impl_->daemons) MHD_stop_daemon(d);
      throw engine::Error("failed to listen on '" + options.host + ":" + std::to_string(port_) +
                          "': the HTTP server did not start");
    }
    impl_->daemons.push_back(daemon);
  }
}

ContentServer::~ContentServer() {
  if (impl_->pacer) impl_->pacer->Close();
  for (MHD_Daemon* d : impl_->daemons) MHD_stop_daemon(d);
  impl_->pacer.reset();
}

}  // namespace app
