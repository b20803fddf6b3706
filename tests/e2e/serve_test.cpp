// `conch serve` end to end: the real binary on a free loopback port, asked with
// requests written byte for byte.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "installer_fixture.h"
#include "run_conch.h"
#include "support/nginx_server.h"
#include "support/raw_http_client.h"
#include "support/serve_process.h"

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
  ServeProcess Serve(const std::vector<std::string>& extra = {}) {
    return ServeProcess(CONCH_BIN, www, dir + "/serve.log", extra);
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
  };
  e2e::installer::Publish(site.dir + "/src", files, site.www, "1.0", "1");
  ServeProcess conch = site.Serve();
  testsupport::NginxServer nginx(site.www, site.dir + "/nginx");
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    for (int port : {conch.port(), nginx.port()}) {
      const RawResponse r = Request(port, "GET", "/ABWorld/" + Escape(name));
      EXPECT_EQ(r.status, 200) << "port " << port;
      EXPECT_TRUE(r.body == bytes) << "port " << port;
    }
  }
  EXPECT_NE(conch.Output().find("GET /ABWorld/a%20b.ab 200 3000\n"), std::string::npos) << conch.Output();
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

}  // namespace
