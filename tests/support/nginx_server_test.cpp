#include "support/nginx_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/raw_http_client.h"

namespace {

namespace fs = std::filesystem;

// Guards against a worker that loses the race for a connection waiting in accept()
// until the next one comes, with the requests it already took unanswered: both
// workers watch the socket the fixture hands over, so it has to be non-blocking.
// Bursts of simultaneous requests, from the first moment on, are all answered.
TEST(NginxServer, EveryRequestOfABurstIsAnswered) {
  const fs::path dir = testsupport::ScratchDir();
  testsupport::WriteFile(dir / "www" / "f.txt", "served");
  testsupport::NginxServer nginx(dir / "www", dir / "nginx");
  constexpr int kRounds = 150, kBurst = 8;
  // A held request stays held while no new connection comes, so the long limit only
  // decides how soon the failure shows.
  constexpr std::chrono::seconds kLimit(20);
  for (int round = 0; round < kRounds; ++round) {
    std::vector<int> status(kBurst, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kBurst; ++i) {
      clients.emplace_back([&, i] {
        status[i] = testsupport::Exchange(nginx.port(),
                                          "GET /f.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", kLimit)
                        .status;
      });
    }
    for (std::thread& t : clients) t.join();
    for (int i = 0; i < kBurst; ++i) ASSERT_EQ(status[i], 200) << "round " << round << ", request " << i;
  }
}

}  // namespace
