/*
 * Runs an HTTP server on a loopback port that answers from a table of routes and records what it
 * was asked. The constructor binds the port and starts a listener thread; httplib's pool threads
 * then pass each request to the answering function, which records it, copies the route and sets
 * either a fixed body or a provider. httplib calls the providers after that function has returned,
 * to write the body piece by piece. All these threads share one state object and its mutex, and
 * its stop flag cuts their sleeps short at shutdown.
 */
#include "support/http_test_server.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <zlib.h>

#include "support/wait.h"

namespace testsupport {

struct TestHttpServer::State {
  httplib::Server server;
  int port = 0;
  std::thread listener;

  // Guards the fields below it. The port needs no lock, since it is set before the listener thread
  // starts.
  mutable std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  std::map<std::string, Route> routes;
  std::vector<RecordedRequest> requests;
  std::function<void(const RecordedRequest&)> hook;
  int active = 0;
  int peak = 0;

  // Sleeps unless the server stops first; returns false when it stops.
  bool Sleep(std::chrono::milliseconds ms) {
    // The wait releases the lock while it sleeps, so other requests go on. The predicate is tested
    // first, so a sleep begun after the stop returns false at once.
    std::unique_lock l(lock);
    return !wake.wait_for(l, ms, [&] { return stopping; });
  }
};

namespace {

using State = TestHttpServer::State;

// Counts a request as being answered while it lives.
struct ActiveGuard {
  std::shared_ptr<State> s;
  explicit ActiveGuard(std::shared_ptr<State> state) : s(std::move(state)) {
    std::lock_guard l(s->lock);
    // The count and its peak change under one lock, so no overlap is missed: two requests at once
    // give a peak of 2, which stays when the count falls back to 1.
    s->peak = std::max(s->peak, ++s->active);
  }
  ~ActiveGuard() {
    std::lock_guard l(s->lock);
    --s->active;
  }
};

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Compress(std::string_view data, int windowBits) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("failed to compress test data: deflateInit2");
  }
  // deflateBound gives the worst-case output size, so the single Z_FINISH call below has room to
  // complete.
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Checked only after deflateEnd, so that the throw does not leak the stream's memory.
  if (rc != Z_STREAM_END) throw std::runtime_error("failed to compress test data: deflate");
  return out;
}

// A single "bytes=N-" or "bytes=N-M" range, or nullopt for anything else.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> ParseRange(const std::string& header) {
  // "bytes=5-9" gives 5 and 9, and "bytes=5-" gives 5 with no end. The suffix form "bytes=-5" has
  // its dash at 0 and is refused, as is a list with a comma.
  if (header.rfind("bytes=", 0) != 0) return std::nullopt;
  const std::string bytes = header.substr(6);
  const std::size_t dash = bytes.find('-');
  if (dash == std::string::npos || dash == 0 || bytes.find(',') != std::string::npos) return std::nullopt;
  try {
    const std::size_t first = std::stoull(bytes.substr(0, dash));
    if (dash + 1 == bytes.size()) return std::make_pair(first, std::optional<std::size_t>());
    return std::make_pair(first, std::optional<std::size_t>(std::stoull(bytes.substr(dash + 1))));
  } catch (const std::exception&) {
    // stoull throws when there are no digits or the number overflows; both count as no range.
    return std::nullopt;
  }
}

// Writes body[start, start+length) with the route's pacing, stall and cut.
struct BodyWriter {
  std::shared_ptr<State> s;
  std::shared_ptr<const std::string> body;
  std::size_t start = 0;
  std::size_t length = 0;
  Route route;
  bool stalled = false;
  // Counts the request as answered until its last bytes go out, so that a client
  // that has its whole body never sees the server still busy with it.
  std::shared_ptr<ActiveGuard> guard{};

  // Writes the next piece after `sent` bytes; false ends the connection.
  bool Next(std::size_t sent, httplib::DataSink& sink) {
    // Tested before the stall, so a route that cuts and stalls at the same byte only cuts.
    if (sent >= route.cutAfter) return false;
    if (sent >= route.stallAfter && !stalled) {
      stalled = true;
      if (!s->Sleep(route.stallFor)) return false;
    }
    // Pieces are trimmed to end exactly at the stall and cut points. With a length of 10,
    // chunkSize 4, stallAfter 6 and a cut past the end, the pieces are 4 and 2 bytes, then the
    // stall, then 4.
    std::size_t n = std::min(route.chunkSize, length - sent);
    if (route.cutAfter > sent) n = std::min(n, route.cutAfter - sent);
    if (!stalled && route.stallAfter > sent) n = std::min(n, route.stallAfter - sent);
    // Released before the write, because the client can act on the last bytes before write returns
    // here.
    if (sent + n >= length) guard.reset();
    // `sent` counts from the start of this answer, not of the body: for a range beginning at 5,
    // the piece at 2 reads body byte 7.
    if (n > 0 && !sink.write(body->data() + start + sent, n)) return false;
    if (route.chunkInterval.count() > 0 && !s->Sleep(route.chunkInterval)) return false;
    return true;
  }
};

void Answer(const std::shared_ptr<State>& s, const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.path = req.path;
  for (const auto& [k, v] : req.headers) rec.headers.emplace(k, v);
  rec.body = req.body;
  std::function<void(const RecordedRequest&)> hook;
  {
    std::lock_guard l(s->lock);
    s->requests.push_back(rec);
    // The hook is copied out and called without the lock, so it may itself call methods that take
    // the lock, such as Serve or Count.
    hook = s->hook;
  }
  if (hook) hook(rec);
  // Created after the hook returns, so time spent in the hook does not count as answering.
  auto guard = std::make_shared<ActiveGuard>(s);

  Route route;
  {
    std::lock_guard l(s->lock);
    auto it = s->routes.find(req.path);
    if (it == s->routes.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    // A copy, so a later Serve for the same path does not change an answer already under way.
    route = it->second;
  }
  if (route.delay.count() > 0 && !s->Sleep(route.delay)) {
    res.status = 503;
    return;
  }
  // Any status but 200 sends its body whole: pacing, stalls, cuts, encodings and ranges apply only
  // below this point.
  if (route.status != 200) {
    res.status = route.status;
    if (!route.location.empty()) res.set_header("Location", route.location);
    res.set_content(route.body, "application/octet-stream");
    return;
  }
  if (!route.etag.empty()) res.set_header("ETag", route.etag);
  if (!route.lastModified.empty()) res.set_header("Last-Modified", route.lastModified);

  // Shared, because the providers still read it after this function has returned.
  auto body = std::make_shared<std::string>(route.body);
  if ((route.endless || route.announcedLength > 0) && !body->empty()) {
    // The next piece of `body` repeated, at `offset` of the endless stream.
    auto piece = [s, body, route](std::size_t offset, std::size_t most, httplib::DataSink& sink) {
      // The empty body was excluded above, so the modulo is defined. A 10-byte body with chunkSize
      // 4 goes out as 4, 4 and 2 bytes, then offset 10 wraps to the start.
      const std::size_t at = offset % body->size();
      const std::size_t n = std::min({route.chunkSize, body->size() - at, most});
      if (!sink.write(body->data() + at, n)) return false;
      return route.chunkInterval.count() == 0 || s->Sleep(route.chunkInterval);
    };
    if (route.endless) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [piece](std::size_t offset, httplib::DataSink& sink) {
                                         // The largest size_t means no limit. The sink is never
                                         // marked done, so the stream ends only when a piece
                                         // returns false or the connection goes.
                                         return piece(offset, static_cast<std::size_t>(-1), sink);
                                       });
    } else {
      res.set_content_provider(static_cast<std::size_t>(route.announcedLength), "application/octet-stream",
                               [piece](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return piece(offset, length, sink);
                               });
    }
    return;
  }
  // A route's encoding is used only when the client offers it. The compressed bytes replace the
  // body, so lengths, stalls and cuts then count compressed bytes, and ranges are not looked at.
  const std::string accept = Lower(req.get_header_value("Accept-Encoding"));
  if (route.encoding == Encoding::Gzip && accept.find("gzip") != std::string::npos) {
    *body = GzipCompress(*body);
    res.set_header("Content-Encoding", "gzip");
  } else if (route.encoding == Encoding::Deflate && accept.find("deflate") != std::string::npos) {
    *body = ZlibCompress(*body);
    res.set_header("Content-Encoding", "deflate");
  } else {
    res.set_header("Accept-Ranges", "bytes");
    auto range = req.has_header("Range") ? ParseRange(req.get_header_value("Range")) : std::nullopt;
    if (range && req.has_header("If-Range")) {
      const std::string ifRange = req.get_header_value("If-Range");
      // A validator that matches either the ETag or the date keeps the range.
      if (ifRange != route.etag && ifRange != route.lastModified) range.reset();  // changed: whole body
    }
    if (range && route.rejectRanges) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
      return;
    }
    // With ranges off, the header is ignored and the whole body follows with status 200.
    if (range && route.ranges) {
      const std::size_t first = range->first;
      // This also catches an empty body, whose size() - 1 below would otherwise wrap around.
      if (first >= body->size()) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
        return;
      }
      // The end is clamped to the body: "bytes=4-99" of 10 bytes gives last 9, a length of 6 and
      // "bytes 4-9/10".
      const std::size_t last = std::min(range->second.value_or(body->size() - 1), body->size() - 1);
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                          std::to_string(body->size()));
      auto writer = std::make_shared<BodyWriter>(BodyWriter{s, body, first, last - first + 1, route});
      writer->guard = guard;
      res.set_content_provider(
          writer->length, "application/octet-stream",
          [writer](std::size_t offset, std::size_t, httplib::DataSink& sink) { return writer->Next(offset, sink); });
      return;
    }
  }
  res.status = 200;
  auto writer = std::make_shared<BodyWriter>(BodyWriter{s, body, 0, body->size(), route});
  writer->guard = guard;
  if (route.omitLength) {
    res.set_chunked_content_provider("application/octet-stream", [writer](std::size_t offset, httplib::DataSink& sink) {
      // A chunked answer has no announced end, so done() must close it. An empty body gets here on
      // the first call.
      if (offset >= writer->length) {
        sink.done();
        return true;
      }
      return writer->Next(offset, sink);
    });
  } else if (writer->length == 0) {
    res.set_content("", "application/octet-stream");  // httplib takes a 0-length provider for none
  } else {
    res.set_content_provider(
        writer->length, "application/octet-stream",
        [writer](std::size_t offset, std::size_t, httplib::DataSink& sink) { return writer->Next(offset, sink); });
  }
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    // The sizes are compared first, so that "Range" does not match a longer name that starts with
    // it.
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), name.size()) == 0) return v;
  }
  return {};
}

// 15 is zlib's largest window; adding 16 asks for a gzip wrapper instead of the zlib one.
std::string GzipCompress(std::string_view data) { return Compress(data, 15 + 16); }
std::string ZlibCompress(std::string_view data) { return Compress(data, 15); }

TestHttpServer::TestHttpServer() : state_(std::make_shared<State>()) {
  // The handlers are stored in the server, which the state owns; a strong pointer in them would
  // form a cycle and keep the state alive for good.
  std::weak_ptr<State> weak = state_;
  State& s = *state_;
  // A delayed or stalled answer blocks its pool thread, so the pool size bounds how many can wait
  // at once.
  s.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // One request per connection: a client's idle kept-alive connection would hold
  // the server's stop for its keep-alive time.
  s.server.set_keep_alive_max_count(1);
  // The server answers ranges itself (and may ignore them), so httplib must not
  // cut the body a second time: drop its parsed ranges before routing.
  s.server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    const_cast<httplib::Request&>(req).ranges.clear();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto handler = [weak](const httplib::Request& req, httplib::Response& res) {
    if (auto s = weak.lock()) Answer(s, req, res);
  };
  s.server.Get("/.*", handler);
  s.server.Post("/.*", handler);
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port <= 0) throw std::runtime_error("failed to start the test HTTP server: no free port");
  s.listener = std::thread([&s] { s.server.listen_after_bind(); });
  if (!WaitFor([&s] { return s.server.is_running(); })) {
    // The destructor does not run when the constructor throws, and destroying a joinable thread
    // ends the program, so the listener is stopped and joined here.
    s.server.stop();
    s.listener.join();
    throw std::runtime_error("failed to start the test HTTP server: it does not listen");
  }
}

TestHttpServer::~TestHttpServer() {
  {
    // Set under the lock, so a sleeper cannot test the flag and then miss the notify. It comes
    // before the stop, so that workers do not sit out their delays while the join waits.
    std::lock_guard l(state_->lock);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  state_->server.stop();
  state_->listener.join();
}

int TestHttpServer::port() const { return state_->port; }

std::string TestHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

void TestHttpServer::Serve(const std::string& path, Route route) {
  std::lock_guard l(state_->lock);
  // Replaces any route already set for the path.
  state_->routes[path] = std::move(route);
}

void TestHttpServer::OnRequest(std::function<void(const RecordedRequest&)> hook) {
  std::lock_guard l(state_->lock);
  state_->hook = std::move(hook);
}

int TestHttpServer::Count(std::string_view method, std::string_view path) const {
  std::lock_guard l(state_->lock);
  return static_cast<int>(
      std::count_if(state_->requests.begin(), state_->requests.end(),
                    [&](const RecordedRequest& r) { return r.method == method && r.path == path; }));
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
  std::lock_guard l(state_->lock);
  // Returns a copy, which the caller can read while further requests are being recorded.
  return state_->requests;
}

int TestHttpServer::PeakConcurrent() const {
  std::lock_guard l(state_->lock);
  return state_->peak;
}

}  // namespace testsupport
