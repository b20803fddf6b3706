// `conch serve` end to end: the real binary on a free loopback port, asked with
// requests written byte for byte.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "installer_fixture.h"
#include "run_conch.h"
#include "support/nginx_server.h"
#include "support/raw_http_client.h"
#include "support/serve_process.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using e2e::installer::Bytes;
using testsupport::RawResponse;
using testsupport::Request;
using testsupport::ServeProcess;

// A served folder with a 1,000-byte file, an empty file, a file in a subfolder and a
// link to a file outside it.
struct Site {
  std::string dir =
      e2e::ScratchDir("serve_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
  std::string www = dir + "/www";
  std::string data = Bytes("a.bin", 1000);

  Site() {
    e2e::WriteFile(www + "/a.bin", data);
    e2e::WriteFile(www + "/empty", "");
    e2e::WriteFile(www + "/sub/x", "x");
    e2e::WriteFile(dir + "/secret", "secret");
    fs::create_symlink("../secret", www + "/link");
  }
  ServeProcess Serve(const std::vector<std::string>& extra = {}, const std::vector<std::string>& launcher = {}) {
    return ServeProcess(CONCH_BIN, www, dir + "/serve.log", extra, launcher);
  }
};

// Every byte but the unreserved ones as %XX of its UTF-8, as the downloaders send a name.
std::string Escape(const std::string& name) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

struct Case {
  std::string method;
  std::string target;
  std::string headers;
  int status;
  std::string contentRange;  // expected Content-Range ("" when none)
  std::string body;          // expected body of a GET
};

// Guards against ranges that underflow or run past the file (a 206 announcing more
// bytes than it sends, no 416 ever), paths that climb out of the folder however they
// are spelled, an encoded NUL that cuts the name short, and answers without a length.
TEST(ServeTest, AnswersRangesAndRefusesPathsThatLeaveTheFolder) {
  Site site;
  ServeProcess server = site.Serve();
  const std::string& a = site.data;
  const std::vector<Case> cases = {
      {"GET", "/a.bin", "", 200, "", a},
      {"HEAD", "/a.bin", "", 200, "", ""},
      {"GET", "/a.bin", "Range: bytes=5000-\r\n", 416, "bytes */1000", ""},
      {"GET", "/a.bin", "Range: bytes=1000-\r\n", 416, "bytes */1000", ""},
      {"HEAD", "/a.bin", "Range: bytes=5000-\r\n", 416, "bytes */1000", ""},
      {"GET", "/a.bin", "Range: bytes=900-5000\r\n", 206, "bytes 900-999/1000", a.substr(900)},
      {"HEAD", "/a.bin", "Range: bytes=900-5000\r\n", 206, "bytes 900-999/1000", ""},
      {"GET", "/a.bin", "Range: bytes=10-19\r\n", 206, "bytes 10-19/1000", a.substr(10, 10)},
      {"GET", "/a.bin", "Range: bytes=-10\r\n", 206, "bytes 990-999/1000", a.substr(990)},
      {"GET", "/a.bin", "Range: bytes=-5000\r\n", 206, "bytes 0-999/1000", a},
      {"GET", "/a.bin", "Range: bytes=9-3\r\n", 200, "", a},
      {"GET", "/empty", "", 200, "", ""},
      {"GET", "/empty", "Range: bytes=0-\r\n", 416, "bytes */0", ""},
      {"GET", "/sub/x", "", 200, "", "x"},
      {"GET", "/sub%2Fx", "", 200, "", "x"},
      {"GET", "/./sub//x", "", 200, "", "x"},
      {"GET", "/sub/../a.bin", "", 200, "", a},
      {"GET", "/sub/%2E%2E/a.bin", "", 200, "", a},
      {"GET", "/a.bin%00.txt", "", 400, "", ""},
      {"GET", "/a.bin%", "", 400, "", ""},
      {"GET", "/../secret", "", 400, "", ""},
      {"GET", "/%2e%2e/secret", "", 400, "", ""},
      {"GET", "/sub/%2E%2E/%2E%2E/secret", "", 400, "", ""},
      {"GET", "/sub/..%2F..%2Fsecret", "", 400, "", ""},
      {"GET", "/link", "", 404, "", ""},
      {"GET", "/missing", "", 404, "", ""},
      {"GET", "/sub", "", 404, "", ""},
      {"POST", "/a.bin", "Content-Length: 0\r\n", 405, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.headers);
    const RawResponse r = Request(server.port(), c.method, c.target, c.headers);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.Header("content-range"), c.contentRange);
    ASSERT_FALSE(r.Header("content-length").empty());
    if (c.method == "HEAD") {
      EXPECT_EQ(r.body, "");
      if (c.status == 206) {
        EXPECT_EQ(r.Header("content-length"), "100");
      }
      if (c.status == 200) {
        EXPECT_EQ(r.Header("content-length"), "1000");
      }
    } else {
      EXPECT_EQ(r.Header("content-length"), std::to_string(r.body.size()));
      if (c.status / 100 == 2) {
        EXPECT_TRUE(r.body == c.body);
      }
    }
  }
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.Output().find("127.0.0.1 GET /a.bin 206 100\n"), std::string::npos) << server.Output();
  EXPECT_NE(server.Output().find("127.0.0.1 GET /a.bin 416 "), std::string::npos);
  EXPECT_NE(server.Output().find("127.0.0.1 HEAD /a.bin 200 0\n"), std::string::npos);
  EXPECT_EQ(server.Output().find("127.0.0.1 HEAD /a.bin 200 1000\n"), std::string::npos);
}

// Guards against names that need escaping arriving as another file or none: each
// published name, percent-encoded as one path segment, comes back byte for byte from
// conch serve, as from nginx.
TEST(ServeTest, DecodesPublishedNamesThatNeedEscaping) {
  Site site;
  const e2e::installer::Files files = {
      {"a b.ab", Bytes("1", 3000)}, {"a#b.ab", Bytes("2", 100)},
      {"q?x.ab", Bytes("3", 200)},  {"p%20q.ab", Bytes("4", 300)},
      {"p q.ab", Bytes("5", 50)},   {"\xE8\xB5\x84\xE6\xBA\x90 \xE5\x8C\x85.ab", Bytes("6", 400)},
      {"a?b.ab", Bytes("7", 70)},   {"100%.ab", Bytes("8", 80)},
  };
  e2e::installer::Publish(site.dir + "/src", files, site.www, "1.0", "1");
  ServeProcess conch = site.Serve();
  testsupport::NginxServer nginx(site.www, site.dir + "/nginx");
  for (const auto& [name, bytes] : files) {
    for (const std::string query : {"", "?md5=0123456789abcdef0123456789abcdef", "?v=1.0.0.2%20b", "?"}) {
      SCOPED_TRACE(name + query);
      for (int port : {conch.port(), nginx.port()}) {
        const RawResponse r = Request(port, "GET", "/ABWorld/" + Escape(name) + query);
        EXPECT_EQ(r.status, 200) << "port " << port;
        EXPECT_TRUE(r.body == bytes) << "port " << port;
      }
    }
  }
  const std::string log = conch.Output();
  EXPECT_NE(log.find("GET /ABWorld/a%20b.ab 200 3000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /ABWorld/a%3Fb.ab?md5=0123456789abcdef0123456789abcdef 200 70\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /ABWorld/100%25.ab?v=1.0.0.2%20b 200 80\n"), std::string::npos) << log;
}

// A connection that has sent `head` and waits.
int Open(int port, const std::string& head) {
  const int fd = testsupport::ConnectLoopback(port);
  if (fd < 0) ADD_FAILURE() << "connect failed";
  if (!head.empty()) (void)!send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  return fd;
}

// Guards against workers held by idle keep-alive connections and by clients that send
// their request slowly: with 200 of the first after one answer each and 16 of the
// second half-way through their head, a fresh request is still answered.
TEST(ServeTest, IdleAndSlowClientsDoNotHoldOffAFreshRequest) {
  Site site;
  ServeProcess server = site.Serve();
  std::vector<int> held;
  for (int i = 0; i < 200; ++i) held.push_back(Open(server.port(), "GET /sub/x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int answered = 0;
  for (int fd : held) {  // each answer comes, and each connection stays open
    pollfd p{fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    char buf[512];
    if (poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) == 1 && recv(fd, buf, sizeof buf, 0) > 0)
      ++answered;
  }
  EXPECT_EQ(answered, 200);
  for (int i = 0; i < 16; ++i) held.push_back(Open(server.port(), "GET /a.bin HTTP/1.1\r\nHo"));
  const RawResponse r = testsupport::Exchange(
      server.port(), "GET /a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", std::chrono::seconds(10));
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body == site.data);
  for (int fd : held) close(fd);
}

// Guards against --rate losing its pace: 48 KiB at 16 KiB/s go out as three blocks a
// second apart, and a second paced download in parallel is not held up by the first.
TEST(ServeTest, RatePacesEachResponse) {
  Site site;
  const std::string big = Bytes("big", 48 * 1024);
  e2e::WriteFile(site.www + "/big", big);
  ServeProcess server = site.Serve({"--rate", "16"});
  const auto started = std::chrono::steady_clock::now();
  RawResponse first;
  std::thread other([&] { first = Request(server.port(), "GET", "/big"); });
  const RawResponse second = Request(server.port(), "GET", "/big", "Range: bytes=16384-\r\n");
  other.join();
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(first.body == big);
  EXPECT_EQ(second.status, 206);
  EXPECT_TRUE(second.body == big.substr(16384));
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
  EXPECT_EQ(server.Stop(), 0);
}

// Writes `request` in pieces of 8 KiB 20 milliseconds apart, as a client on a real
// line does, then reads the answer until the server closes or 10 seconds pass. A
// reset while it writes (which makes a client such as curl give up before reading
// the answer) gives status 0.
RawResponse ExchangeInPieces(int port, const std::string& request) {
  const int fd = testsupport::ConnectLoopback(port);
  std::string raw;
  bool failed = false;
  for (std::size_t at = 0; at < request.size() && !failed; at += 8192) {
    const std::string piece = request.substr(at, 8192);
    failed = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char buf[16384];
  for (ssize_t n = 1; n > 0 && std::chrono::steady_clock::now() < deadline;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    n = recv(fd, buf, sizeof buf, 0);
    if (n > 0) raw.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  RawResponse r;
  if (!failed && raw.rfind("HTTP/1.1 ", 0) == 0) r.status = std::atoi(raw.c_str() + 9);
  return r;
}

// Guards against requests that RFC 9112 forbids being served (smuggling and cache
// poisoning ride on a doubled Host or Content-Length, a NUL cuts a name short), a
// request in absolute form or with a dot segment that stays inside the folder being
// refused, and an over-long request line or header getting a reset instead of its
// answer.
TEST(ServeTest, HoldsRequestsToTheMessageSyntax) {
  Site site;
  ServeProcess server = site.Serve();
  struct Head {
    std::string name;
    std::string request;
    int status;
  };
  const std::string end = "Connection: close\r\n\r\n";
  const std::vector<Head> heads = {
      {"raw NUL", std::string("GET /a.bin\0.txt HTTP/1.1\r\nHost: a\r\n", 35) + end, 400},
      {"raw NUL in the query", std::string("GET /a.bin?v=\0 HTTP/1.1\r\nHost: a\r\n", 34) + end, 400},
      {"no Host", "GET /a.bin HTTP/1.1\r\n" + end, 400},
      {"two Hosts", "GET /a.bin HTTP/1.1\r\nHost: a\r\nHost: b\r\n" + end, 400},
      {"space before colon", "GET /a.bin HTTP/1.1\r\nHost: a\r\nX-A : b\r\n" + end, 400},
      {"tab before colon", "GET /a.bin HTTP/1.1\r\nHost: a\r\nX-A\t: b\r\n" + end, 400},
      {"two lengths", "GET /a.bin HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: 5\r\n" + end, 400},
      {"HTTP/1.0 without Host", "GET /a.bin HTTP/1.0\r\n\r\n", 200},
      {"absolute form", "GET http://127.0.0.1/a.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n" + end, 200},
      {"absolute form, query", "GET HTTP://a:80/sub/x?v=1 HTTP/1.1\r\nHost: a\r\n" + end, 200},
      {"dot segment inside", "GET /sub/../a.bin HTTP/1.1\r\nHost: a\r\n" + end, 200},
      {"same length twice", "GET /a.bin HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: 0\r\n" + end, 200},
  };
  for (const Head& h : heads) {
    SCOPED_TRACE(h.name);
    EXPECT_EQ(testsupport::Exchange(server.port(), h.request).status, h.status);
  }
  const std::string longName = "/" + std::string(64 * 1024, 'a');
  const std::string longValue(64 * 1024, 'b');
  EXPECT_EQ(ExchangeInPieces(server.port(), "GET " + longName + " HTTP/1.1\r\nHost: a\r\n" + end).status, 414);
  EXPECT_EQ(
      ExchangeInPieces(server.port(), "GET /a.bin HTTP/1.1\r\nHost: a\r\nX-A: " + longValue + "\r\n" + end).status,
      431);
  EXPECT_EQ(Request(server.port(), "GET", "/a.bin").status, 200);  // still serving
}

// Sends SIGTERM and waits up to `limit` for the server to end; kills it otherwise.
bool StopsWithin(ServeProcess& server, std::chrono::milliseconds limit) {
  kill(server.pid(), SIGTERM);
  const bool ended =
      testsupport::WaitFor([&] { return waitpid(server.pid(), nullptr, WNOHANG) == server.pid(); }, limit);
  if (!ended) kill(server.pid(), SIGKILL);
  return ended;
}

// Guards against a named pipe in the folder wedging the worker that opens it (and
// with it every later request and the stop on SIGTERM): only regular files are
// served; a pipe or a socket is not found.
TEST(ServeTest, ServesRegularFilesOnlyAndStopsOnASignal) {
  Site site;
  ASSERT_EQ(mkfifo((site.www + "/pipe").c_str(), 0644), 0);
  ServeProcess server = site.Serve();
  for (int i = 0; i < 4; ++i) {  // more than once per worker
    EXPECT_EQ(testsupport::Exchange(server.port(), "GET /pipe HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n",
                                    std::chrono::seconds(3))
                  .status,
              404);
  }
  EXPECT_EQ(Request(server.port(), "GET", "/a.bin").status, 200);
  EXPECT_TRUE(StopsWithin(server, std::chrono::seconds(3)));
}

// Reads from `fd` until the server closes it or `limit` passes; true when it closed.
bool ClosedWithin(int fd, std::chrono::milliseconds limit, std::size_t* got = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return true;
    if (got != nullptr) *got += static_cast<std::size_t>(n);
  }
  return false;
}

// Guards against a file cut short during its answer holding the connection until
// the idle timeout: the server closes it as soon as the bytes run out.
TEST(ServeTest, ClosesAtOnceWhenTheFileShrinksDuringTheAnswer) {
  Site site;
  e2e::WriteFile(site.www + "/big", std::string(64 << 20, 'z'));
  ServeProcess server = site.Serve();
  const int fd = Open(server.port(), "GET /big HTTP/1.1\r\nHost: a\r\n\r\n");
  char buf[65536];
  ASSERT_GT(recv(fd, buf, sizeof buf, 0), 0);
  ASSERT_EQ(truncate((site.www + "/big").c_str(), 1 << 20), 0);
  std::size_t got = 0;
  EXPECT_TRUE(ClosedWithin(fd, std::chrono::seconds(10), &got));
  EXPECT_LT(got, std::size_t{64} << 20);
  close(fd);
}

// Guards against every answer closing its connection: requests on one connection are
// answered one after another on it, without "Connection: close", until the client
// asks for the close.
TEST(ServeTest, KeepsConnectionsAlive) {
  Site site;
  ServeProcess server = site.Serve();
  const int fd = testsupport::ConnectLoopback(server.port());
  const std::string get = "GET /a.bin HTTP/1.1\r\nHost: a\r\n\r\n";
  std::string pending;
  char buf[65536];
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), static_cast<ssize_t>(get.size()));
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos || pending.size() < end + 4 + 1000) {
      pollfd p{fd, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, 5000), 1) << "answer " << i;
      const ssize_t n = recv(fd, buf, sizeof buf, 0);
      ASSERT_GT(n, 0) << "answer " << i << " after " << pending;
      pending.append(buf, static_cast<std::size_t>(n));
    }
    const std::string head = pending.substr(0, end);
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(head.find("close"), std::string::npos) << head;
    EXPECT_TRUE(pending.substr(end + 4, 1000) == site.data);
    pending.erase(0, end + 4 + 1000);
  }
  const std::string last = "GET /sub/x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(send(fd, last.data(), last.size(), MSG_NOSIGNAL), static_cast<ssize_t>(last.size()));
  EXPECT_TRUE(ClosedWithin(fd, std::chrono::seconds(5)));
  close(fd);
}

// The validators of a served file, read from a HEAD.
struct Validators {
  std::string etag;
  std::string lastModified;
};

Validators ValidatorsOf(int port, const std::string& path) {
  const RawResponse r = Request(port, "HEAD", path);
  return {r.Header("etag"), r.Header("last-modified")};
}

// Keeps the first 300,000 bytes and stops the transfer there.
size_t AppendUpToTheStop(char* data, size_t size, size_t count, void* to) {
  auto* out = static_cast<std::string*>(to);
  const std::size_t take = std::min(size * count, 300000 - out->size());
  out->append(data, take);
  return out->size() == 300000 ? 0 : take;
}

// Guards against a resume splicing two versions of a file: the server names each
// version with a strong ETag and its Last-Modified date, answers an If-Range that
// names the version it has with the range, and any other (another tag, a weak tag,
// another date, a date of the last second) with the whole file.
TEST(ServeTest, AnswersIfRangeOnlyForTheVersionItHas) {
  Site site;
  const std::string path = site.www + "/v.bin";
  const std::string oldBytes = Bytes("old", 1 << 20);
  const std::string newBytes = Bytes("new", 1 << 20);
  e2e::WriteFile(path, oldBytes);
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
  ServeProcess server = site.Serve();
  const Validators v = ValidatorsOf(server.port(), "/v.bin");
  ASSERT_EQ(v.etag.size() > 2 ? v.etag.front() : ' ', '"') << v.etag;
  ASSERT_FALSE(v.lastModified.empty());
  struct Case {
    std::string ifRange;
    int status;
  };
  const std::vector<Case> cases = {
      {v.etag, 206},
      {v.lastModified, 206},
      {"W/" + v.etag, 200},
      {"\"other\"", 200},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 200},
      {"not a validator", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ifRange);
    const RawResponse r =
        Request(server.port(), "GET", "/v.bin", "Range: bytes=10-\r\nIf-Range: " + c.ifRange + "\r\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.body == (c.status == 206 ? oldBytes.substr(10) : oldBytes));
  }

  // A download stopped at 300,000 bytes, the file replaced by one of the same size,
  // and a libcurl resume with the first answer's ETag: the result is the new file.
  CURL* curl = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/v.bin";
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendUpToTheStop);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_WRITE_ERROR);
  ASSERT_EQ(body.size(), 300000u);
  e2e::WriteFile(path + ".new", newBytes);
  fs::rename(path + ".new", path);
  const std::string ifRange = "If-Range: " + v.etag;
  curl_slist* headers = curl_slist_append(nullptr, ifRange.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* to) {
        static_cast<std::string*>(to)->append(data, size * count);
        return size * count;
      });
  long status = 0;
  std::string resumed;
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &resumed);
  const CURLcode resumeResult = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // A 206 is spliced onto what came first; on a 200 libcurl refuses the resume
  // (CURLE_RANGE_ERROR) and the client, as WebDownload does, fetches the whole file.
  EXPECT_EQ(status, 200);
  EXPECT_EQ(resumeResult, status == 206 ? CURLE_OK : CURLE_RANGE_ERROR);
  const std::string result = status == 206 ? body + resumed : Request(server.port(), "GET", "/v.bin").body;
  EXPECT_TRUE(result == newBytes);
}

// Guards against a full connection table turning fresh clients away: under a low
// open-file limit the server raises its soft limit to the hard one, and with more
// clients trickling their request heads than it can hold it closes the ones idle
// longest, so each fresh GET is answered.
TEST(ServeTest, ShedsTheLongestIdleConnectionsWhenFull) {
  Site site;
  ServeProcess server = site.Serve({}, {"/usr/bin/prlimit", "--nofile=256:512", "--"});
  std::vector<int> slow;
  for (int i = 0; i < 600; ++i) {
    const int fd = Open(server.port(), "GET /a.bin HTTP/1.1\r\nHo");
    if (fd >= 0) slow.push_back(fd);
    if (i % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(slow.size(), 600u);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    const RawResponse r = testsupport::Exchange(
        server.port(), "GET /a.bin HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", std::chrono::seconds(10));
    answered += r.status == 200 && r.body == site.data;
  }
  EXPECT_EQ(answered, 20);
  // The oldest were shed; the newest still wait for the rest of their heads.
  EXPECT_TRUE(ClosedWithin(slow.front(), std::chrono::seconds(2)));
  EXPECT_FALSE(ClosedWithin(slow.back(), std::chrono::milliseconds(200)));
  for (int fd : slow) close(fd);
}

// Guards against an IPv6 address printed without its brackets (no client can use
// that URL) and a negative --rate answered with a 300-digit range.
TEST(ServeTest, PrintsUsableAddressesAndShortErrors) {
  Site site;
  ServeProcess server = site.Serve({"--host", "::1"});
  EXPECT_NE(server.Output().find("on http://[::1]:" + std::to_string(server.port()) + "\n"), std::string::npos)
      << server.Output();
  CURL* curl = curl_easy_init();
  const std::string url = "http://[::1]:" + std::to_string(server.port()) + "/sub/x";
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* to) {
        static_cast<std::string*>(to)->append(data, size * count);
        return size * count;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
  curl_easy_cleanup(curl);
  EXPECT_EQ(body, "x");

  const e2e::Result r = e2e::RunConch({"serve", site.www, "--rate", "-5"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--rate"), std::string::npos) << r.err;
  EXPECT_LT(r.err.size(), 200u) << r.err;
}

}  // namespace
